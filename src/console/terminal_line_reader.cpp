// The typed line of a prompt at a terminal: raw mode, keys decoded from the bytes the terminal
// sends, the line redrawn after every burst of keys in one write.
#include "console/terminal_line_reader.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/line_model.h"
#include "platform/host_console_output.h"
#include "platform/host_line_draw.h"
#include "platform/host_raw_terminal.h"

namespace ravlo {

namespace {

// How long the rest of an escape sequence may take before a lone Esc is taken as the Esc key.
constexpr int kSequenceWaitMs = 50;
// On a terminal that takes no escape sequences, a prompt that leaves fewer cells than this on its
// row has the line start on the next row.
constexpr int kLeastPlainRoom = 10;

// Where the line starts. A prompt that ended in the last column leaves the cursor there with
// the wrap still to come, which the terminal reports like a cursor before a free last cell; a
// space tells the two apart (it wraps in the first case only).
LineDrawArea FindLineStart(std::string& typedAhead) {
  LineDrawArea area;
  area.width = TerminalWidth();
  int column = 0;
  if (!QueryCursorColumn(column, typedAhead)) {
    // A terminal that does not tell: the column the console has counted.
    area.startColumn = (HostCursorColumn() - 1) % area.width;
    return area;
  }
  if (column < area.width - 1) {
    area.startColumn = column;
    return area;
  }
  WriteTerminalBytes(" ");
  int after = 0;
  if (QueryCursorColumn(after, typedAhead) && after <= 1) {
    area.startColumn = 0;  // the space went to the next row
  } else {
    area.startColumn = area.width - 1;
  }
  WriteTerminalBytes(RenderCursorMove(area, 0, 0));
  return area;
}

// Each character of `line` from `start` on, at most `room` of them, in the terminal's form.
std::vector<std::string> PlainCells(const Text& line, std::size_t start, std::size_t room) {
  std::vector<std::string> cells;
  for (std::size_t at = start; at < line.size() && cells.size() < room; ++at)
    cells.push_back(HostDisplayForm(line.substr(at, 1)));
  return cells;
}

class TerminalLine {
 public:
  explicit TerminalLine(const LineDrawArea& area)
      : area_(area), plain_(!HostTerminalTakesEscapes()) {
    if (plain_) StartPlainRow();
  }

  // Applies every complete key in `pending`; false once the line has ended.
  bool Apply(std::string& pending, bool stalled, TypedLineEnd& end) {
    while (!pending.empty()) {
      DecodedKey decoded = stalled ? DecodeStalledKey(pending) : DecodeKey(pending);
      if (decoded.status == DecodeStatus::Partial) break;
      pending.erase(0, decoded.used);
      if (decoded.status == DecodeStatus::NoMatch) {
        out_ += kTerminalBeep;
        continue;
      }
      if (decoded.key.code == KeyCode::Suspend) {
        // Back here once continued; the line is then drawn anew (TakeTerminalChange).
        WriteTerminalBytes(out_);
        out_.clear();
        StopLikeTheTerminal();
        continue;
      }
      switch (ApplyKey(state_, decoded.key)) {
        case EditResult::Continue:
          break;
        case EditResult::Beep:
          out_ += kTerminalBeep;
          break;
        case EditResult::Enter:
          end = TypedLineEnd::Enter;
          return false;
        case EditResult::Break:
          end = TypedLineEnd::Break;
          return false;
      }
    }
    return true;
  }

  // Shows the line as it now stands, with anything queued (beeps), in one write.
  void Show() {
    if (plain_) {
      ShowPlain();
    } else if (state_.line != shownLine_ || state_.cursor != shownCursor_) {
      out_ += RenderLineRedraw(area_, shownCursor_, HostDisplayForm(state_.line),
                               state_.line.size(), state_.cursor);
      shownLine_ = state_.line;
      shownCursor_ = state_.cursor;
    }
    WriteTerminalBytes(out_);
    out_.clear();
  }

  // After the job was continued or the terminal resized: the prompt and the line drawn anew, on
  // a row of their own (what stood before may have been moved or written over), at the width
  // the terminal now has. Keys typed meanwhile are added to `typedAhead`.
  void Redraw(std::string& typedAhead) {
    area_.width = TerminalWidth();
    int column = 0;
    const bool known = QueryCursorColumn(column, typedAhead);
    int promptCells = 0;
    const std::string prompt = HostCurrentRow(promptCells);
    out_ += known && column == 0 ? "" : "\r\n";
    out_ += prompt;
    area_.startColumn = promptCells % area_.width;
    if (plain_) {
      StartPlainRow();
      shownCells_.clear();
      shownCursor_ = 0;
      ShowPlain();
      return;
    }
    out_ +=
        RenderLineRedraw(area_, 0, HostDisplayForm(state_.line), state_.line.size(), state_.cursor);
    shownLine_ = state_.line;
    shownCursor_ = state_.cursor;
  }

  // The cursor goes behind the last character, where the line end will follow.
  void Finish(Text& line) {
    state_.cursor = state_.line.size();
    Show();
    line = state_.line;
  }

 private:
  // A terminal without escape sequences: the line on the rest of the prompt's row (or on a row
  // of its own), drawn with backspaces and spaces, as much of it as the row holds.
  void StartPlainRow() {
    if (area_.width - 1 - area_.startColumn < kLeastPlainRoom) {
      out_ += "\r\n";
      area_.startColumn = 0;
    }
    plainRoom_ = static_cast<std::size_t>(std::max(1, area_.width - 1 - area_.startColumn));
    plainStart_ = 0;
  }

  void ShowPlain() {
    plainStart_ = PlainLineStart(plainStart_, state_.line.size(), state_.cursor, plainRoom_);
    std::vector<std::string> cells = PlainCells(state_.line, plainStart_, plainRoom_);
    const std::size_t cursor = state_.cursor - plainStart_;
    out_ += RenderPlainLineChange(shownCells_, shownCursor_, cells, cursor);
    shownCells_ = std::move(cells);
    shownCursor_ = cursor;
  }

  LineDrawArea area_;
  bool plain_;
  std::size_t plainRoom_ = 1;
  std::size_t plainStart_ = 0;
  std::vector<std::string> shownCells_;  // plain: what the row shows, from plainStart_ on
  LineEditState state_;
  Text shownLine_;
  std::size_t shownCursor_ = 0;
  std::string out_;
};

// Bytes read after the Enter that ended a line: keys typed ahead, or the rest of a paste. They
// belong to the next line, as if they were still waiting in the terminal.
std::string& TypedAhead() {
  static std::string bytes;
  return bytes;
}

}  // namespace

TypedLineEnd ReadTerminalLine(Text& line) {
  line.clear();
  InstallTerminalRestore();
  RawTerminalMode raw;
  std::string pending;
  pending.swap(TypedAhead());
  TerminalLine editor(FindLineStart(pending));
  // A resize before the question was answered by drawing the prompt where it now stands.
  TakeTerminalChange();
  TypedLineEnd end = TypedLineEnd::EndOfInput;
  bool stalled = false;
  for (;;) {
    if (!editor.Apply(pending, stalled, end)) break;
    if (TakeTerminalChange()) editor.Redraw(pending);
    editor.Show();
    char buffer[256];
    int n = ReadTerminalBytes(buffer, sizeof buffer, pending.empty() ? -1 : kSequenceWaitMs);
    if (n == kTerminalChanged) {
      stalled = false;
      continue;
    }
    if (n < 0) {
      end = TypedLineEnd::EndOfInput;
      break;
    }
    stalled = n == 0;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  editor.Finish(line);
  if (end == TypedLineEnd::Enter) TypedAhead() = pending;
  // With standard output redirected the console's line end goes there; the terminal the line
  // was typed on needs its own, or the next answer would follow on the same row.
  if (end != TypedLineEnd::EndOfInput && !HostOutputIsTerminal()) WriteTerminalBytes("\r\n");
  return end;
}

}  // namespace ravlo
