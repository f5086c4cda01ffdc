#include "logsearch/line_tracker.h"

#include <cstring>

#include "base/text_bytes.h"
#include "logsearch/needle_scan.h"

namespace ravlo::logsearch {

bool LineTracker::EndsLineAt(std::size_t cr) const {
  // A CR ends a line unless the line's last byte is an LF. An LF right before it belongs to the
  // line unless it came right after a CR that ended the line before: then the CR two bytes back
  // decides, in the same way, back to the reading position, where the state is known.
  for (;;) {
    if (cr == frontier_) return line_.afterCr || !line_.lastIsLf;
    if (data_[cr - 1] != kLf) return true;
    if (cr - 1 == frontier_) return line_.afterCr;
    if (data_[cr - 2] != kCr) return false;
    cr -= 2;
  }
}

void LineTracker::MoveTo(std::size_t to, std::uint32_t lastCr) {
  if (to <= frontier_) return;
  std::size_t cr = lastCr != kNoCr && lastCr >= frontier_ ? lastCr : size_;
  while (cr != size_) {
    if (EndsLineAt(cr)) {
      line_.NewLine(cr + 1);
      ++lineEnds_;
      AdvanceWithoutCr(cr + 1, to);
      frontier_ = to;
      return;
    }
    // A CR of the line: the line began before it.
    const void* found = memrchr(data_ + frontier_, kCr, cr - frontier_);
    cr = found == nullptr ? size_
                          : static_cast<std::size_t>(static_cast<const char*>(found) - data_);
  }
  AdvanceWithoutCr(frontier_, to);
  frontier_ = to;
}

void LineTracker::CloseLineAt(std::size_t lineEnd) {
  if (lineEnd < size_) {
    line_.NewLine(lineEnd + 1);
    ++lineEnds_;
    frontier_ = lineEnd + 1;
  } else {
    frontier_ = size_;
    // The line goes on into the next block, where a CR first thing belongs to it after an LF.
    if (size_ > 0) line_.lastIsLf = data_[size_ - 1] == kLf;
  }
}

void LineTracker::AdvanceWithoutCr(std::size_t from, std::size_t to) {
  if (from >= to) return;
  if (line_.afterCr) {
    line_.afterCr = false;
    if (data_[from] == kLf) line_.lineStart = ++from;
  }
  if (from < to) line_.lastIsLf = data_[to - 1] == kLf;
}

std::size_t LineTracker::LineEnd(std::size_t from) const {
  std::size_t at = from;
  for (;;) {
    const void* found = std::memchr(data_ + at, kCr, size_ - at);
    if (found == nullptr) return size_;
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
    const bool afterLf = cr > 0 ? data_[cr - 1] == kLf : line_.lastIsLf;
    if (EndsLine(kCr, afterLf)) return cr;
    at = cr + 1;  // a CR right after an LF belongs to the line
  }
}

std::size_t LineTracker::CarryFrom(std::size_t carryMax) {
  if (line_.afterCr) {
    line_.lineStart = 0;  // the next line starts with the next block
    return size_;
  }
  std::size_t from = size_ > carryMax ? size_ - carryMax : 0;
  if (from < line_.lineStart) from = line_.lineStart;
  line_.lineStart = 0;
  return from;
}

}  // namespace ravlo::logsearch
