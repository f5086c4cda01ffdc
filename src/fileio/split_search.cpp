#include "fileio/split_search.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fileio/text_bytes.h"

namespace ravlo::fileio {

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
    for (;;) {
      const ssize_t got = pread(fd_, into, static_cast<std::size_t>(want), at_);
      if (got < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return 0;
      }
      at_ += got;
      return static_cast<std::size_t>(got);
    }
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
  static_assert(kCutWindow <= 64 * 1024, "the window lives on the stack");
  char window[kCutWindow];
  std::size_t want = kCutWindow;
  if (static_cast<off_t>(want) > limit - from) want = static_cast<std::size_t>(limit - from);
  ssize_t got;
  do {
    got = pread(fd, window, want, from);
  } while (got < 0 && errno == EINTR);
  if (got < 3) return -1;  // a read error is met again, and reported, by the search itself
  const std::size_t size = static_cast<std::size_t>(got);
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

bool MayRunOnTwoProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2;
}

// The second half, searched by its own thread.
struct SecondHalf {
  RangeSource source;
  std::string_view first;
  std::string_view second;
  std::size_t blockSize;
  SearchEnd end;
};

void* SearchSecondHalf(void* half) {
  SecondHalf& work = *static_cast<SecondHalf*>(half);
  work.end = SearchLines(work.source, work.first, work.second, work.blockSize);
  return nullptr;
}

}  // namespace

bool SearchFileInHalves(int fd, off_t start, std::string_view first, std::string_view second,
                        std::size_t blockSize, SplitSearchEnd& result) {
  gLastSplit = -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= start) {
    return false;
  }
  const off_t size = status.st_size;
  off_t aim;
  if (gForcedAim.has_value()) {
    aim = *gForcedAim > start ? *gForcedAim : start;
    if (aim >= size) return false;
  } else {
    if (size - start < kSplitSearchThreshold || !MayRunOnTwoProcessors()) return false;
    aim = start + (size - start) / 2;
  }
  const off_t cut = FindCut(fd, aim, size);
  if (cut < 0) return false;

  std::atomic<bool> stopSecond{false};
  SecondHalf secondHalf{RangeSource(fd, cut, -1, &stopSecond), first, second, blockSize, {}};
  // Signals go to this thread, as they did before there was a second one: the handlers (and
  // the default actions) then act as in a search on one thread.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  const bool started = pthread_create(&thread, nullptr, SearchSecondHalf, &secondHalf) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!started) return false;
  gLastSplit = cut;

  RangeSource firstSource(fd, start, cut, nullptr);
  SearchEnd firstEnd = SearchLines(firstSource, first, second, blockSize);
  // A match in the first half comes first; a byte 26 there ends the data before the second
  // half, and a read error there is where the search would have stopped. Either way the second
  // half's answer is not needed.
  const bool decided = firstEnd.found || firstEnd.endMark || firstSource.error() != 0;
  if (decided) stopSecond.store(true, std::memory_order_relaxed);
  pthread_join(thread, nullptr);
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

}  // namespace ravlo::fileio
