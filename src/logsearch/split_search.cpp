#include "logsearch/split_search.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "base/text_bytes.h"
#include "platform/host_io.h"
#include "platform/host_thread.h"

namespace ravlo::logsearch {

namespace {

// A read copies fastest from a page boundary of the file into a page-aligned buffer.
constexpr off_t kPage = kPageSize;
// How far from the middle a line end to cut at is looked for; a longer line there keeps the
// search on one thread.
constexpr std::size_t kCutWindow = 64 * 1024;

std::optional<off_t> gForcedAim;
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
    const ReadResult got = ReadBytesAt(fd_, into, static_cast<std::size_t>(want), at_);
    if (got.error != 0) {
      error_ = got.error;
      return 0;
    }
    at_ += static_cast<off_t>(got.bytes);
    return got.bytes;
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

// The place just after the first CR LF in [from, limit) whose CR ends a line whatever came
// before it: one that follows a byte of the line other than an LF (a NUL, which is dropped, or
// a byte 26, which ends the data, tells nothing). The reading rules stand there as at the start
// of a file. -1 when the window holds none, or only one that leaves nothing after it.
off_t FindCut(int fd, off_t from, off_t limit) {
  std::size_t want = kCutWindow;
  if (static_cast<off_t>(want) > limit - from) want = static_cast<std::size_t>(limit - from);
  // On the heap: the run must fit a stack of 64 KiB (ulimit -s 64), the window alone as large.
  const std::unique_ptr<char[]> buffer(new char[want]);
  char* const window = buffer.get();
  const ReadResult got = ReadBytesAt(fd, window, want, from);
  // A read error is met again, and reported, by the search itself.
  if (got.error != 0 || got.bytes < 3) return -1;
  const std::size_t size = got.bytes;
  for (std::size_t at = 1; at + 1 < size;) {
    const void* found = std::memchr(window + at, kCr, size - 1 - at);
    if (found == nullptr) break;
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - window);
    const char before = window[cr - 1];
    if (window[cr + 1] == kLf && before != kLf && before != kNul &&
        before != static_cast<char>(kEndOfData)) {
      const off_t cut = from + static_cast<off_t>(cr + 2);
      return cut < limit ? cut : -1;
    }
    at = cr + 1;
  }
  return -1;
}

// The second half, searched by its own thread.
struct SecondHalf {
  RangeSource source;
  std::string_view first;
  std::string_view second;
  std::size_t blockSize;
  SearchEnd end;
};

void SearchSecondHalf(void* half) {
  SecondHalf& work = *static_cast<SecondHalf*>(half);
  work.end = SearchLines(work.source, work.first, work.second, work.blockSize);
}

}  // namespace

bool SearchFileInHalves(int fd, off_t start, std::string_view first, std::string_view second,
                        std::size_t blockSize, SplitSearchEnd& result) {
  gLastSplit = -1;
  const std::optional<off_t> fileSize = RegularFileSize(fd);
  if (!fileSize.has_value() || *fileSize <= start) return false;
  const off_t size = *fileSize;
  off_t aim;
  if (gForcedAim.has_value()) {
    aim = *gForcedAim > start ? *gForcedAim : start;
    if (aim >= size) return false;
  } else {
    if (size - start < kSplitSearchThreshold || ProcessorsAvailable() < 2) return false;
    aim = start + (size - start) / 2;
  }
  const off_t cut = FindCut(fd, aim, size);
  if (cut < 0) return false;

  std::atomic<bool> stopSecond{false};
  SecondHalf secondHalf{RangeSource(fd, cut, -1, &stopSecond), first, second, blockSize, {}};
  // Signals go to this thread, as they did before there was a second one: the handlers (and
  // the default actions) then act as in a search on one thread.
  HostThread thread;
  if (!StartThreadWithSignalsBlocked(SearchSecondHalf, &secondHalf, thread)) return false;
  gLastSplit = cut;

  RangeSource firstSource(fd, start, cut, nullptr);
  SearchEnd firstEnd = SearchLines(firstSource, first, second, blockSize);
  // A match in the first half comes first; a byte 26 there ends the data before the second
  // half, and a read error there is where the search would have stopped. Either way the second
  // half's answer is not needed.
  const bool decided = firstEnd.found || firstEnd.endMark || firstSource.error() != 0;
  if (decided) stopSecond.store(true, std::memory_order_relaxed);
  JoinThread(thread);
  if (decided) {
    result.end = std::move(firstEnd);
    result.readEnd = firstSource.at();
    result.error = firstSource.error();
  } else {
    result.end = std::move(secondHalf.end);
    result.readEnd = secondHalf.source.at();
    result.error = secondHalf.source.error();
  }
  return true;
}

void SplitSearchesForTesting(std::optional<off_t> aim) {
  gForcedAim = aim;
}

off_t LastSplitForTesting() {
  return gLastSplit;
}

}  // namespace ravlo::logsearch
