// The line search of a large file on several processors: the file is cut in parts, and each is
// searched by its own thread. A cut falls at a line end after which the reading rules start
// afresh, or, when the middle of the file has none near (a log with LF line ends is one line),
// inside a line at a page boundary, where the two pieces of that line are joined again. The
// answer, and where reading goes on after it, are exactly those of one search from the start.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "logsearch/line_search.h"

namespace ravlo::logsearch {

// What a search in parts gave.
struct SplitSearchEnd {
  SearchEnd end;
  // The file offset the search's reads ended at: reading on goes on from there, after `rest`.
  off_t readEnd = 0;
  // A read error (errno) that decides the answer; 0 when none does.
  int error = 0;
};

// Files smaller than this are searched by one thread: starting and joining a second costs more
// than it saves. Measured on a shared 15-processor virtual machine, where the second thread
// often starts only 1 to 4 ms after it is made: two halves lost below 16 MiB and won from 32 MiB
// on (0.97 of one thread's time at 32 MiB, 0.89 at 64 MiB, about 0.6 at 1 GiB).
inline constexpr off_t kSplitSearchThreshold = 32 * 1024 * 1024;
// A larger file is cut in as many parts as the process may use processors, up to this many, each
// at least kSmallestPart long.
inline constexpr off_t kMostParts = 4;
inline constexpr off_t kSmallestPart = kSplitSearchThreshold / 2;

// Searches the file `fd` from offset `start` to its end in parts at once, each on its own
// thread, when the file is large enough, the process may run on two processors or more and the
// file has a place to cut at near where a part should end. False, having read nothing, when it
// does not; the caller then searches alone. The file offset of `fd` is left undefined: the
// caller sets it from `readEnd`.
bool SearchFileInParts(int fd, off_t start, std::string_view first, std::string_view second,
                       std::size_t blockSize, SplitSearchEnd& result);

// Where tests have a file cut.
enum class CutForTesting {
  kLineEnd,     // at the first line end that allows it from the aim on
  kInsideLine,  // inside a line, at the aim itself, when the bytes around it allow it
};

// Tests: cut every file, whatever its size and the processors, as `kind` says from `aim` (a
// file offset); nullopt goes back to the ordinary rule.
void SplitSearchesForTesting(std::optional<off_t> aim,
                             CutForTesting kind = CutForTesting::kLineEnd);
// The same with a cut aimed at each of `aims` (ascending), the kind of each in `kinds` (a line
// end where it is not given). Each cut is looked for from the one before it on.
void SplitSearchesForTesting(std::vector<off_t> aims, std::vector<CutForTesting> kinds);

// Tests: every read of a part that would reach the file offset `from` fails with `error`, as on
// a failing disk (the reads that look for a cut are left alone); a negative `from` reads again.
void FailPartReadsForTesting(off_t from, int error);

// Where the last search of a file was first cut; -1 when it ran on one thread (tests).
off_t LastSplitForTesting();
// Every cut of the last search of a file, in order; none when it ran on one thread (tests).
std::vector<off_t> LastCutsForTesting();

}  // namespace ravlo::logsearch
