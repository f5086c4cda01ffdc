// The search of the callers log for a line holding two pieces, against the loop it stands for:
// AtEnd, ReadLine and FindText over the same file. Both must find the same answer and leave the
// file at the same place (the next line read is the same); the in-memory search, with reads cut
// short at a size the input chooses, and the byte-by-byte search must agree with them, and so
// must the search that closes the file at the answer. The input may have the file searched in
// two to four parts, each cut at a line end from a place it chooses or inside a line at that
// place, whatever its size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/file_search.h"
#include "fileio/file_table.h"
#include "fileio/files.h"
#include "fileio/reading.h"
#include "fuzz_support.h"
#include "logsearch/line_search.h"
#include "logsearch/line_search_reference.h"
#include "logsearch/needle_scan.h"
#include "logsearch/split_search.h"

namespace {

using namespace ravlo;

constexpr int kFile = 1;

// Bytes from memory, at most `chunk` per read, as a file being appended to gives them.
class MemorySource : public logsearch::ByteSource {
 public:
  MemorySource(const std::string& bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  std::size_t Read(char* into, std::size_t capacity) override {
    const std::size_t count = std::min({capacity, chunk_, bytes_.size() - position_});
    bytes_.copy(into, count, position_);
    position_ += count;
    return count;
  }

 private:
  const std::string& bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

struct Outcome {
  bool found = false;
  bool atEnd = false;  // after the search
  Text next;           // the line read after the search, when not at the end
};

const std::string& FilePath() {
  static const std::string path = fuzz::ScratchRoot() + "/CALLERS.LOG";
  return path;
}

void Open() {
  fileio::OpenResolvedFile(kFile, "CALLERS.LOG", FilePath(), FileMode::ForReading,
                           std::source_location::current());
}

void ReadOn(Outcome& outcome) {
  outcome.atEnd = AtEnd(kFile);
  if (!outcome.atEnd) outcome.next = ReadLine(kFile);
}

Outcome ByTheLoop(const Text& first, const Text& second) {
  Outcome outcome;
  Open();
  while (!AtEnd(kFile)) {
    const Text line = ReadLine(kFile);
    if (FindText(line, first) > 0 && FindText(line, second) > 0) {
      outcome.found = true;
      break;
    }
  }
  ReadOn(outcome);
  CloseFile(kFile);
  return outcome;
}

bool ByClosingSearch(const Text& first, const Text& second, std::size_t blockSize) {
  Open();
  const bool found = fileio::SearchOpenFile(
      kFile, first, second, blockSize, fileio::AfterMatch::kClose, std::source_location::current());
  if (fileio::FindOpenFile(kFile) != nullptr)
    fuzz::Finding("the closing search left the file open");
  CloseFile(kFile);
  return found;
}

Outcome BySearch(const Text& first, const Text& second, std::size_t blockSize) {
  Outcome outcome;
  Open();
  outcome.found =
      fileio::SearchOpenFile(kFile, first, second, blockSize, fileio::AfterMatch::kReadOn,
                             std::source_location::current());
  ReadOn(outcome);
  CloseFile(kFile);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t blockSize = input.ConsumeBool()
                                    ? input.ConsumeIntegralInRange<std::size_t>(1, 300)
                                    : logsearch::kSearchBlockSize;
  const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  logsearch::UseVectorScansForTesting(input.ConsumeBool());
  const bool split = input.ConsumeBool();
  // One to three cuts (two to four parts), each of either kind.
  const std::size_t cuts = input.ConsumeIntegralInRange<std::size_t>(1, 3);
  std::vector<std::uint16_t> aims;
  std::vector<logsearch::CutForTesting> kinds;
  for (std::size_t i = 0; i < cuts; ++i) {
    kinds.push_back(input.ConsumeBool() ? logsearch::CutForTesting::kInsideLine
                                        : logsearch::CutForTesting::kLineEnd);
    aims.push_back(input.ConsumeIntegral<std::uint16_t>());
  }
  const Text first = input.ConsumeRandomLengthString(24);
  const Text second = input.ConsumeRandomLengthString(24);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  fuzz::WriteFile(FilePath(), bytes);

  fuzz::PrepareRun();
  Outcome expected, got;
  int failure = fuzz::FailureOf([&] { expected = ByTheLoop(first, second); });
  if (failure != 0) fuzz::Finding("the reading loop failed", std::to_string(failure));
  if (split) {
    std::vector<off_t> at;
    for (const std::uint16_t aim : aims) at.push_back(static_cast<off_t>(aim % (bytes.size() + 1)));
    std::sort(at.begin(), at.end());
    logsearch::SplitSearchesForTesting(at, kinds);
  }
  failure = fuzz::FailureOf([&] { got = BySearch(first, second, blockSize); });
  if (failure != 0) fuzz::Finding("the search failed", std::to_string(failure));
  bool closingFound = false;
  failure = fuzz::FailureOf([&] { closingFound = ByClosingSearch(first, second, blockSize); });
  logsearch::SplitSearchesForTesting(std::nullopt);
  if (failure != 0) fuzz::Finding("the closing search failed", std::to_string(failure));
  if (closingFound != expected.found) fuzz::Finding("the closing search and the loop disagree");
  if (got.found != expected.found) fuzz::Finding("the search and the loop disagree");
  // (The search drops NUL bytes as it goes, so a tail of NULs may leave it at the end where the
  // loop would read one more empty line: the next line is compared, not AtEnd.)
  if (got.next != expected.next) {
    fuzz::Finding("the search left the file elsewhere", got.next + " / " + expected.next);
  }

  MemorySource memory(bytes, chunk);
  if (logsearch::SearchLines(memory, first, second, blockSize).found != expected.found) {
    fuzz::Finding("the in-memory search disagrees");
  }
  MemorySource again(bytes, chunk);
  if (logsearch::SearchLinesByteByByte(again, first, second, std::max<std::size_t>(blockSize, 1))
          .found != expected.found) {
    fuzz::Finding("the byte-by-byte search disagrees");
  }
  return 0;
}
