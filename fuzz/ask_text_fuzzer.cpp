// Typed answers: the value rules of AskText over any line, AskText itself over piped input of
// any bytes, and the terminal's key decoding and line editing over any bytes a terminal sends.
//
// A value is a piece of the line (a quoted one holds no quote, an unquoted one no comma and no
// trailing space and starts with no blank); a value without quotes typed again between quotes
// comes back the same. Piped input ends with "Input past end of file" after at most one answer
// per line, none longer than the typed-line buffer. Every key takes at least one byte, and the
// edited line never outgrows its buffer nor loses its cursor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_model.h"
#include "fuzz_support.h"

namespace {

using namespace ravlo;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

void CheckValueRules(const Text& line) {
  Text value;
  if (!TakeAnswerValue(line, value)) return;
  if (line.find(value) == Text::npos) fuzz::Finding("value is no piece of the line", line);
  const std::size_t start = line.find_first_not_of(" \t\n");
  const bool quoted = start != Text::npos && line[start] == '"';
  if (quoted) {
    if (value.find('"') != Text::npos) fuzz::Finding("quoted value holds a quote", line);
  } else {
    if (value.find(',') != Text::npos) fuzz::Finding("unquoted value holds a comma", line);
    if (!value.empty() && (value.back() == ' ' || IsBlank(value.front()))) {
      fuzz::Finding("unquoted value keeps blanks", line);
    }
    if (value.find('"') == Text::npos) {
      Text again;
      if (!TakeAnswerValue("\"" + value + "\"", again) || again != value) {
        fuzz::Finding("value typed between quotes changed", value);
      }
    }
  }
}

void CheckPipedAnswers(const std::string& bytes) {
  std::size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  std::size_t answers = 0;
  fuzz::PrepareRun(&bytes);
  const int failure = fuzz::FailureOf([&] {
    for (;;) {
      const Text value = AskText("Name: ");
      if (value.size() > kLongestTypedLine) fuzz::Finding("answer longer than the typed line");
      if (++answers > lines + 1) fuzz::Finding("more answers than lines");
    }
  });
  if (failure != static_cast<int>(FailureCode::InputPastEnd)) {
    fuzz::Finding("piped input did not end with failure 62", std::to_string(failure));
  }
}

void CheckKeys(std::string_view bytes) {
  LineEditState state;
  while (!bytes.empty()) {
    // Every other key as if nothing more arrived in time, so that both decoders are used.
    DecodedKey decoded = DecodeKey(bytes);
    if (decoded.status == DecodeStatus::Partial) decoded = DecodeStalledKey(bytes);
    if (decoded.status == DecodeStatus::Partial) fuzz::Finding("stalled key still partial");
    if (decoded.used == 0 || decoded.used > bytes.size()) {
      fuzz::Finding("key took no byte or too many", std::string(bytes));
    }
    bytes.remove_prefix(decoded.used);
    if (decoded.status == DecodeStatus::NoMatch) continue;
    const EditResult result = ApplyKey(state, decoded.key);
    if (state.line.size() > kLongestTypedLine) fuzz::Finding("typed line outgrew its buffer");
    if (state.cursor > state.line.size()) fuzz::Finding("cursor beyond the line");
    if (result == EditResult::Enter || result == EditResult::Break) {
      CheckValueRules(state.line);
      state = LineEditState();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckValueRules(bytes);
  CheckPipedAnswers(bytes);
  CheckKeys(bytes);
  return 0;
}
