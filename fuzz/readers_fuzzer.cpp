// The field and line readers over arbitrary bytes, called in an order the input chooses.
//
// Input: one byte of flags, one byte giving the number of steps, the steps (one byte each:
// ReadField, ReadNumberField, ReadLine or AtEnd, taken in turn and over again), then the file's
// bytes. With the flags' low bit set the fuzzed bytes start up to 15 bytes before the end of the
// first reading block, so that they straddle its boundary.
//
// Every read either returns or ends the run with "Input past end of file" (or "Overflow" for a
// number); a read that returns takes at least one byte, so the steps end; a returned text is
// never longer than the file; a number is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileio/file_table.h"
#include "fileio/files.h"
#include "fileio/reading.h"
#include "fuzz_support.h"

namespace {

using namespace ravlo;

constexpr int kFile = 1;

const std::string& FilePath() {
  static const std::string path = fuzz::ScratchRoot() + "/READ.TXT";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t stepCount = 1 + data[1] % 32;
  if (size < 2 + stepCount) return 0;
  const std::uint8_t* steps = data + 2;
  const std::string bytes(reinterpret_cast<const char*>(data + 2 + stepCount),
                          size - 2 - stepCount);

  const bool straddle = (flags & 1) != 0;
  std::string contents;
  if (straddle) {
    const std::size_t before = (flags >> 1) % 16;
    contents.assign(kBlockSize - before, 'A');
  }
  contents += bytes;
  fuzz::WriteFile(FilePath(), contents);

  fuzz::PrepareRun();
  int failure = fuzz::FailureOf([&] {
    fileio::OpenResolvedFile(kFile, "READ.TXT", FilePath(), FileMode::ForReading,
                             std::source_location::current());
    if (straddle) {
      // Takes the padding as read without reading it byte by byte: the first block holds it.
      fileio::FileEntry* file = fileio::FindOpenFile(kFile);
      const std::size_t padding = contents.size() - bytes.size();
      if (!fileio::FillBlock(*file, std::source_location::current()) || file->filled < padding) {
        fuzz::Finding("the first block is short");
      }
      file->position = padding;
    }
  });
  if (failure != 0) fuzz::Finding("opening the file failed", std::to_string(failure));

  bool anyRead = false;
  for (std::size_t i = 0; i < stepCount; ++i) anyRead = anyRead || steps[i] % 4 != 3;

  // Each read that returns takes a byte, so there are at most as many as the file has bytes.
  // AtEnd must agree with the read after it: true exactly when that read finds nothing left.
  std::size_t reads = 0;
  int lastAtEnd = -1;  // -1: no AtEnd since the last read
  for (std::size_t turn = 0;; ++turn) {
    const int step = steps[turn % stepCount] % 4;
    if (step != 3 && ++reads > bytes.size() + 1) fuzz::Finding("a read took no byte");
    bool atEnd = false;
    failure = fuzz::FailureOf([&] {
      switch (step) {
        case 0: {
          const Text field = ReadField(kFile);
          if (field.size() > bytes.size()) fuzz::Finding("field longer than the file");
          break;
        }
        case 1: {
          const float value = ReadNumberField(kFile);
          if (!std::isfinite(value)) fuzz::Finding("number field not finite");
          break;
        }
        case 2: {
          const Text line = ReadLine(kFile);
          if (line.size() > bytes.size()) fuzz::Finding("line longer than the file");
          break;
        }
        default:
          atEnd = AtEnd(kFile);
          break;
      }
    });
    if (step == 3) {
      if (failure != 0) fuzz::Finding("AtEnd ended the run", std::to_string(failure));
      if (lastAtEnd >= 0 && lastAtEnd != static_cast<int>(atEnd)) {
        fuzz::Finding("AtEnd changed without a read");
      }
      lastAtEnd = atEnd;
      if (!anyRead) break;
      continue;
    }
    const bool pastEnd = failure == static_cast<int>(FailureCode::InputPastEnd);
    if (lastAtEnd == 1 && !pastEnd) fuzz::Finding("a read after AtEnd found data");
    if (lastAtEnd == 0 && pastEnd) fuzz::Finding("a read found nothing after AtEnd said data");
    lastAtEnd = -1;
    if (pastEnd) break;
    if (failure == static_cast<int>(FailureCode::Overflow) && step == 1) break;
    if (failure != 0) fuzz::Finding("unexpected failure", std::to_string(failure));
  }
  CloseAllFiles();
  return 0;
}
