/*
 * Turns the three ways a run can end into one RunEnd and passes it to the installed handler, with
 * a plain process exit as the fallback. It also derives what a report needs from a RunEnd:
 * message, address, number and exit status. The handler is a single global, so the last one set
 * serves every later end.
 */
#include "base/failure.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ravlo {

namespace {

RunEndHandler gRunEndHandler = nullptr;

struct FailureText {
  int code;
  const char* message;
};

// Searched from the top by number; a code that is not listed gets the fallback message.
constexpr FailureText kFailureTexts[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

// The name of the source file without its directories, so that the location does not depend on
// where the program was built.
std::string_view BaseName(const char* path) {
  std::string_view name(path == nullptr ? "" : path);
  const auto slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

[[noreturn]] void HandOver(const RunEnd& end) {
  if (gRunEndHandler != nullptr) {
    gRunEndHandler(end);
    // A handler must not return; if it does, the run still ends.
  }
  std::fflush(nullptr);
  std::exit(ExitStatusOf(end));
}

}  // namespace

const char* FailureMessage(int code) {
  for (const FailureText& entry : kFailureTexts) {
    if (entry.code == code) return entry.message;
  }
  return "Unprintable error";
}

const char* FailureAddress(const std::source_location& where) {
  // FNV-1a over the file name folded to 16 bits, then the line number.
  std::uint32_t hash = 2166136261u;
  // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
  for (char c : BaseName(where.file_name())) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Folding XORs the two halves: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
  const unsigned segment = static_cast<unsigned>((hash >> 16) ^ (hash & 0xFFFFu)) & 0xFFFFu;
  const unsigned offset = static_cast<unsigned>(where.line()) & 0xFFFFu;
  // Shared by all calls: the next one overwrites the text, so copy it to keep it. Nine characters
  // and the terminator fit.
  static char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", segment, offset);
  return address;
}

int ExitStatusOf(const RunEnd& end) {
  return end.kind == RunEndKind::Failure ? 255 : 0;
}

int FailureNumberOf(const RunEnd& end) {
  // The kind is tested first because normal ends and breaks also carry a code, a mere filler that
  // must not be reported as failure 5.
  return end.kind == RunEndKind::Failure ? static_cast<int>(end.code) : 0;
}

RunEndHandler SetRunEndHandler(RunEndHandler handler) {
  // Handed back so that a caller can restore it afterwards.
  const RunEndHandler previous = gRunEndHandler;
  gRunEndHandler = handler;
  return previous;
}

void EndRun() {
  HandOver(RunEnd{RunEndKind::Normal, FailureCode::IllegalFunctionCall, {}});
}

void FailRun(FailureCode code, std::source_location where) {
  HandOver(RunEnd{RunEndKind::Failure, code, where});
}

void BreakRun() {
  HandOver(RunEnd{RunEndKind::Break, FailureCode::IllegalFunctionCall, {}});
}

}  // namespace ravlo
