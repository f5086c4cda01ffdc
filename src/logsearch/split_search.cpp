#include "logsearch/split_search.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "base/text_bytes.h"
#include "platform/host_files.h"
#include "platform/host_thread.h"

namespace ravlo::logsearch {

namespace {

// A read copies fastest from a page boundary of the file into a page-aligned buffer.
constexpr off_t kPage = kPageSize;
// How far from the middle a place to cut at is looked for.
constexpr std::size_t kCutWindow = 64 * 1024;
// A cut inside a line joins pieces that straddle it from the bytes around it, up to the longer
// piece's length less one on each side: longer pieces keep the search on one thread.
constexpr std::size_t kLongestJoinedPiece = kPage / 2;

std::optional<off_t> gForcedAim;
CutForTesting gForcedKind = CutForTesting::kLineEnd;
off_t gLastSplit = -1;

// Bytes [from, to) of the file, or from `from` to wherever the file ends when `to` is negative
// (the BBS may append meanwhile). Stops, as at the end, on a read error or when told to.
class RangeSource : public ByteSource {
 public:
  RangeSource(int fd, off_t from, off_t to, const std::atomic<bool>* stop)
      : fd_(fd), at_(from), to_(to), stop_(stop) {}

  std::size_t Read(char* into, std::size_t capacity) override {
    if (error_ != 0 || (stop_ != nullptr && stop_->load(std::memory_order_relaxed))) return 0;
    off_t want = static_cast<off_t>(capacity);
    if (to_ >= 0) {
      if (at_ >= to_) return 0;
      if (want > to_ - at_) want = to_ - at_;
    }
    // The second half starts anywhere: its first read ends at a page boundary, so that the
    // following ones start at one.
    const off_t toPage = kPage - at_ % kPage;
    if (toPage != kPage && want > toPage) want = toPage;
    const ReadBytes got = HostReadFileAt(fd_, into, static_cast<std::size_t>(want), at_);
    if (got.error != 0) {
      error_ = got.error;
      return 0;
    }
    at_ += static_cast<off_t>(got.count);
    return got.count;
  }

  off_t at() const { return at_; }
  int error() const { return error_; }

 private:
  int fd_;
  off_t at_;
  off_t to_;
  const std::atomic<bool>* stop_;
  int error_ = 0;
};

// Where a file is cut, and for a cut inside a line what the bytes around it tell.
struct Cut {
  off_t at = -1;  // -1: no cut
  bool insideLine = false;
  // A piece that straddles the cut, in the line it cuts.
  bool straddlesFirst = false;
  bool straddlesSecond = false;
  bool lastIsLf = false;  // the byte before the cut is an LF of that line
};

// The place just after the first CR LF in [from, end) of `window` (which starts at the file
// offset `base`) whose CR ends a line whatever came before it: one that follows a byte of the
// line other than an LF (a NUL, which is dropped, or a byte 26, which ends the data, tells
// nothing). The reading rules stand there as at the start of a file. -1 when there is none, or
// only one that leaves nothing after it before `limit`.
off_t FindLineEndCut(const char* window, std::size_t from, std::size_t end, off_t base,
                     off_t limit) {
  for (std::size_t at = from + 1; at + 1 < end;) {
    const void* found = std::memchr(window + at, kCr, end - 1 - at);
    if (found == nullptr) break;
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - window);
    const char before = window[cr - 1];
    if (window[cr + 1] == kLf && before != kLf && before != kNul &&
        before != static_cast<char>(kEndOfData)) {
      const off_t cut = base + static_cast<off_t>(cr + 2);
      return cut < limit ? cut : -1;
    }
    at = cr + 1;
  }
  return -1;
}

// A cut inside a line at `at` of `window`: allowed when the `reach` bytes after it and the
// `reach` + 1 before it hold no CR, no NUL and no byte 26. Then they all belong to one line (the
// one that holds the byte before the cut, which is no LF taken with a line end), the reading
// state at the cut is known (no CR pending, the line's last byte an LF or not), and the pieces
// that straddle the cut are found among them.
bool InsideLineCut(const char* window, std::size_t at, std::size_t reach, std::string_view first,
                   std::string_view second, Cut& cut) {
  const std::string_view around(window + at - reach - 1, 2 * reach + 1);
  for (const char byte : around) {
    if (byte == kCr || byte == kNul || byte == static_cast<char>(kEndOfData)) return false;
  }
  const std::string_view joined = around.substr(1);
  cut.insideLine = true;
  cut.straddlesFirst = !first.empty() && joined.find(first) != std::string_view::npos;
  cut.straddlesSecond = !second.empty() && joined.find(second) != std::string_view::npos;
  cut.lastIsLf = window[at - 1] == kLf;
  return true;
}

// Where to cut [start, limit) near `aim`: after the first line end from `aim` on that allows it,
// within the window; failing that, at the first page boundary from `aim` on where a cut inside
// the line is allowed. Tests force one kind, at the aim itself for a cut inside a line.
Cut FindCut(int fd, off_t start, off_t aim, off_t limit, std::string_view first,
            std::string_view second) {
  // From a page before the aim: a cut inside the line looks at the bytes before it too.
  const off_t base = aim - start > kPage ? aim - kPage : start;
  std::size_t want = kCutWindow + kPage;
  if (static_cast<off_t>(want) > limit - base) want = static_cast<std::size_t>(limit - base);
  // On the heap: the run must fit a stack of 64 KiB (ulimit -s 64), the window alone as large.
  const std::unique_ptr<char[]> buffer(new char[want]);
  char* const window = buffer.get();
  Cut cut;
  const ReadBytes got = HostReadFileAt(fd, window, want, base);
  // A read error is met again, and reported, by the search itself.
  if (got.error != 0) return cut;
  const std::size_t size = got.count;
  const std::size_t from = static_cast<std::size_t>(aim - base);
  if (from >= size) return cut;
  const bool forced = gForcedAim.has_value();
  if (!forced || gForcedKind == CutForTesting::kLineEnd) {
    cut.at = FindLineEndCut(window, from, size, base, limit);
    if (cut.at >= 0 || forced) return cut;
  }
  const std::size_t longer = first.size() > second.size() ? first.size() : second.size();
  if (longer > kLongestJoinedPiece) return cut;
  const std::size_t reach = longer > 2 ? longer - 1 : 1;
  // The first page boundary from the aim on, or the aim itself.
  std::size_t at = forced ? from : from + static_cast<std::size_t>((kPage - aim % kPage) % kPage);
  // The window starts at `start` or after it: the bytes before the cut are the search's own.
  for (; at >= reach + 1 && at + reach <= size; at += kPage) {
    if (InsideLineCut(window, at, reach, first, second, cut)) {
      cut.at = base + static_cast<off_t>(at);
      return cut;
    }
    if (forced) break;
  }
  return Cut{};
}

// Tells the thread that waits what the first line of the second half holds, once that is known.
class FirstLineFacts : public FirstLineWatch {
 public:
  void FirstLineKnown(LineFacts facts) override {
    facts_ = facts;
    known_.store(true, std::memory_order_release);
  }
  // The facts, when already known.
  bool Known(LineFacts& facts) const {
    if (!known_.load(std::memory_order_acquire)) return false;
    facts = facts_;
    return true;
  }

 private:
  LineFacts facts_;
  std::atomic<bool> known_{false};
};

// The second half, searched by its own thread.
struct SecondHalf {
  RangeSource source;
  std::string_view first;
  std::string_view second;
  std::size_t blockSize;
  FirstLineFacts* watch;  // a cut inside a line: the rest of that line is joined to its start
  SearchEnd end;
};

void SearchSecondHalf(void* half) {
  SecondHalf& work = *static_cast<SecondHalf*>(half);
  work.end = SearchLines(work.source, work.first, work.second, work.blockSize, work.watch);
}

// Whether the line cut inside holds both pieces: in its start, its rest, or across the cut (an
// empty piece is in every line that is not empty, and this one is not).
bool JoinedLineMatches(const Cut& cut, LineFacts start, LineFacts rest, std::string_view first,
                       std::string_view second) {
  const bool hasFirst = first.empty() || start.hasFirst || rest.hasFirst || cut.straddlesFirst;
  const bool hasSecond = second.empty() || start.hasSecond || rest.hasSecond || cut.straddlesSecond;
  return hasFirst && hasSecond;
}

}  // namespace

bool SearchFileInHalves(int fd, off_t start, std::string_view first, std::string_view second,
                        std::size_t blockSize, SplitSearchEnd& result) {
  gLastSplit = -1;
  const FileStatus file = HostOpenFileStatus(fd);
  if (file.error != 0 || file.kind != FileKind::Regular || file.size <= start) return false;
  const off_t size = static_cast<off_t>(file.size);
  off_t aim;
  if (gForcedAim.has_value()) {
    aim = *gForcedAim > start ? *gForcedAim : start;
    if (aim >= size) return false;
  } else {
    if (size - start < kSplitSearchThreshold || ProcessorsAvailable() < 2) return false;
    aim = start + (size - start) / 2;
  }
  const Cut cut = FindCut(fd, start, aim, size, first, second);
  if (cut.at < 0) return false;

  std::atomic<bool> stopSecond{false};
  FirstLineFacts restOfLine;
  SecondHalf secondHalf{RangeSource(fd, cut.at, -1, &stopSecond), first, second, blockSize,
                        cut.insideLine ? &restOfLine : nullptr,   {}};
  // Signals go to this thread, as they did before there was a second one: the handlers (and
  // the default actions) then act as in a search on one thread.
  HostThread thread;
  if (!StartThreadWithSignalsBlocked(SearchSecondHalf, &secondHalf, thread)) return false;
  gLastSplit = cut.at;

  RangeSource firstSource(fd, start, cut.at, nullptr);
  SearchEnd firstEnd = SearchLines(firstSource, first, second, blockSize);
  // A match in the first half comes first; a byte 26 there ends the data before the second
  // half, and a read error there is where the search would have stopped. Either way the second
  // half's answer is not needed; nor is it when the line cut inside holds both pieces once its
  // rest is known.
  const bool decided = firstEnd.found || firstEnd.endMark || firstSource.error() != 0;
  LineFacts rest;
  bool joinedMatch = !decided && cut.insideLine && restOfLine.Known(rest) &&
                     JoinedLineMatches(cut, firstEnd.openLine, rest, first, second);
  if (decided || joinedMatch) stopSecond.store(true, std::memory_order_relaxed);
  JoinThread(thread);
  // What either half saw of LFs without a CR (the second's first byte has no CR before it: the
  // cut follows an LF or a byte of the line).
  const bool lfWithoutCr = firstEnd.lfWithoutCr || secondHalf.end.lfWithoutCr;
  if (decided) {
    result.end = std::move(firstEnd);
    result.end.lfWithoutCr = lfWithoutCr;
    result.readEnd = firstSource.at();
    result.error = firstSource.error();
    return true;
  }
  // The rest of the line as far as the second half read it (all of it, unless a read error
  // stopped it: then the joined line counts if what was read decides it, as in one search).
  joinedMatch =
      joinedMatch || (cut.insideLine && JoinedLineMatches(cut, firstEnd.openLine,
                                                          secondHalf.end.firstLine, first, second));
  if (joinedMatch) {
    // The matching line goes on from the cut, where reading on takes the rest of it.
    result.end = SearchEnd{};
    result.end.found = true;
    result.end.lineGoesOn = true;
    result.end.lastIsLf = cut.lastIsLf;
    result.end.lfWithoutCr = lfWithoutCr;
    result.readEnd = cut.at;
    result.error = 0;
  } else {
    result.end = std::move(secondHalf.end);
    result.end.lfWithoutCr = lfWithoutCr;
    result.readEnd = secondHalf.source.at();
    result.error = secondHalf.source.error();
  }
  return true;
}

void SplitSearchesForTesting(std::optional<off_t> aim, CutForTesting kind) {
  gForcedAim = aim;
  gForcedKind = kind;
}

off_t LastSplitForTesting() {
  return gLastSplit;
}

}  // namespace ravlo::logsearch
