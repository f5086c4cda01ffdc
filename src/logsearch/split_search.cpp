#include "logsearch/split_search.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

std::vector<off_t> gForcedAims;
std::vector<CutForTesting> gForcedKinds;
std::vector<off_t> gLastCuts;
off_t gFailReadsFrom = -1;
int gFailReadsWith = 0;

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
    // A later part starts anywhere: its first read ends at a page boundary, so that the
    // following ones start at one.
    const off_t toPage = kPage - at_ % kPage;
    if (toPage != kPage && want > toPage) want = toPage;
    const ReadBytes got = gFailReadsFrom >= 0 && at_ + want > gFailReadsFrom
                              ? ReadBytes{0, gFailReadsWith}
                              : HostReadFileAt(fd_, into, static_cast<std::size_t>(want), at_);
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
            std::string_view second, const CutForTesting* forcedKind) {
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
  const bool forced = forcedKind != nullptr;
  if (!forced || *forcedKind == CutForTesting::kLineEnd) {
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

// Tells the thread that combines the answers what the first line of a later part holds, once
// that is known.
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

// A part after the first, searched by its own thread from its cut to the next one (the last to
// wherever the file ends).
struct LaterPart {
  LaterPart(int fd, off_t from, off_t to) : source(fd, from, to, &stop) {}

  RangeSource source;
  std::string_view first;
  std::string_view second;
  std::size_t blockSize = 0;
  Cut cut;                    // where the part starts
  FirstLineFacts restOfLine;  // a cut inside a line: the rest of that line, joined to its start
  // Set by an earlier part that decided (or by the combining thread): this part is not needed.
  std::atomic<bool> stop{false};
  // The parts after this one, told to stop when this one decides.
  LaterPart* next = nullptr;
  SearchEnd end;
};

// Tells every part from `part` on to stop at its next read.
void StopFrom(LaterPart* part) {
  for (; part != nullptr; part = part->next) part->stop.store(true, std::memory_order_relaxed);
}

// Whether a part's answer stands unless an earlier part overrules it: a match, a byte 26 that
// ends the data, or a read error.
bool Decides(const SearchEnd& end, int error) {
  return end.found || end.endMark || error != 0;
}

void SearchLaterPart(void* context) {
  LaterPart& part = *static_cast<LaterPart*>(context);
  part.end = SearchLines(part.source, part.first, part.second, part.blockSize,
                         part.cut.insideLine ? &part.restOfLine : nullptr);
  // No later part's answer can count any more.
  if (Decides(part.end, part.source.error())) StopFrom(part.next);
}

LineFacts Joined(LineFacts a, LineFacts b) {
  return LineFacts{a.hasFirst || b.hasFirst, a.hasSecond || b.hasSecond};
}

// Whether the line cut inside holds both pieces: what the parts before the cut (and the bytes
// straddling it) hold of it, `before`, with its rest (an empty piece is in every line that is
// not empty, and this one is not).
bool JoinedLineMatches(LineFacts before, LineFacts rest, std::string_view first,
                       std::string_view second) {
  const LineFacts line = Joined(before, rest);
  return (first.empty() || line.hasFirst) && (second.empty() || line.hasSecond);
}

// The cuts of [start, size) at `aims` (ascending), each found from the one before on: a cut
// inside a line looks only at bytes after the cut before it, so that a piece straddles at most
// one cut. An aim with no place to cut near it is left out.
std::vector<Cut> FindCuts(int fd, off_t start, off_t size, const std::vector<off_t>& aims,
                          std::string_view first, std::string_view second) {
  std::vector<Cut> cuts;
  off_t from = start;
  for (std::size_t i = 0; i < aims.size(); ++i) {
    const off_t aim = aims[i] > from ? aims[i] : from;
    if (aim >= size) break;
    const Cut cut = FindCut(fd, from, aim, size, first, second,
                            gForcedAims.empty() ? nullptr : &gForcedKinds[i]);
    if (cut.at < 0) continue;
    cuts.push_back(cut);
    from = cut.at;
  }
  return cuts;
}

}  // namespace

bool SearchFileInParts(int fd, off_t start, std::string_view first, std::string_view second,
                       std::size_t blockSize, SplitSearchEnd& result) {
  gLastCuts.clear();
  const FileStatus file = HostOpenFileStatus(fd);
  if (file.error != 0 || file.kind != FileKind::Regular || file.size <= start) return false;
  const off_t size = static_cast<off_t>(file.size);
  std::vector<off_t> aims;
  if (!gForcedAims.empty()) {
    aims = gForcedAims;
  } else {
    if (size - start < kSplitSearchThreshold) return false;
    off_t parts = ProcessorsAvailable();
    if (parts > kMostParts) parts = kMostParts;
    if (parts > (size - start) / kSmallestPart) parts = (size - start) / kSmallestPart;
    if (parts < 2) return false;
    for (off_t part = 1; part < parts; ++part)
      aims.push_back(start + (size - start) / parts * part);
  }
  const std::vector<Cut> cuts = FindCuts(fd, start, size, aims, first, second);
  if (cuts.empty()) return false;

  // The parts after the first, in order; each stays where it is until its thread is joined.
  std::vector<std::unique_ptr<LaterPart>> later;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const off_t to = i + 1 < cuts.size() ? cuts[i + 1].at : -1;
    later.push_back(std::make_unique<LaterPart>(fd, cuts[i].at, to));
  }
  for (std::size_t i = 0; i < later.size(); ++i) {
    LaterPart& part = *later[i];
    part.first = first;
    part.second = second;
    part.blockSize = blockSize;
    part.cut = cuts[i];
    part.next = i + 1 < later.size() ? later[i + 1].get() : nullptr;
  }
  // Signals go to this thread, as they did before there were others: the handlers (and the
  // default actions) then act as in a search on one thread.
  std::vector<HostThread> threads(later.size());
  for (std::size_t i = 0; i < later.size(); ++i) {
    if (!StartThreadWithSignalsBlocked(SearchLaterPart, later[i].get(), threads[i])) {
      // No thread for this part: the ones started stop, and the caller searches alone.
      StopFrom(later.front().get());
      for (std::size_t j = 0; j < i; ++j) JoinThread(threads[j]);
      return false;
    }
  }
  for (const Cut& cut : cuts) gLastCuts.push_back(cut.at);

  RangeSource firstSource(fd, start, cuts.front().at, nullptr);
  SearchEnd end = SearchLines(firstSource, first, second, blockSize);
  // The answer is the one of the earliest part that decides, taken in order as one search
  // would meet them: a later part counts only when every earlier one neither matched nor ended
  // the data nor failed to read, and when the line cut at its start does not hold both pieces
  // joined. What every part saw of LFs without a CR counts (a part's first byte has no CR before
  // it: each cut follows an LF or a byte of the line).
  bool lfWithoutCr = end.lfWithoutCr;
  off_t readEnd = firstSource.at();
  int error = firstSource.error();
  bool decided = Decides(end, error);
  if (decided) StopFrom(later.front().get());
  // What the line open at the part's cut holds before it, when the cut is inside a line.
  LineFacts before = end.openLine;
  // Whether the line open at the end of the part read last began before that part.
  bool lineFromBefore = false;
  std::size_t joined = 0;
  for (; joined < later.size(); ++joined) {
    LaterPart& part = *later[joined];
    if (!decided) {
      if (part.cut.insideLine) {
        if (!lineFromBefore) before = end.openLine;
        before = Joined(before, LineFacts{part.cut.straddlesFirst, part.cut.straddlesSecond});
      }
      // The line cut inside holds both pieces once its rest is known: no later part counts.
      LineFacts rest;
      if (part.cut.insideLine && part.restOfLine.Known(rest) &&
          JoinedLineMatches(before, rest, first, second)) {
        StopFrom(&part);
      }
    }
    JoinThread(threads[joined]);
    lfWithoutCr = lfWithoutCr || part.end.lfWithoutCr;
    if (decided) continue;
    // The rest of the line as far as this part read it (all of it, unless a read error stopped
    // it: then the joined line counts if what was read decides it, as in one search).
    if (part.cut.insideLine && JoinedLineMatches(before, part.end.firstLine, first, second)) {
      // The matching line goes on from the cut, where reading on takes the rest of it.
      end = SearchEnd{};
      end.found = true;
      end.lineGoesOn = true;
      end.lastIsLf = part.cut.lastIsLf;
      readEnd = part.cut.at;
      error = 0;
      decided = true;
    } else {
      // A line that began before the part and did not end in it goes on into the next one.
      lineFromBefore = part.cut.insideLine && !part.end.firstLineEnded;
      if (lineFromBefore) before = Joined(before, part.end.openLine);
      end = std::move(part.end);
      readEnd = part.source.at();
      error = part.source.error();
      decided = Decides(end, error);
    }
    if (decided) StopFrom(part.next);
  }
  result.end = std::move(end);
  result.end.lfWithoutCr = lfWithoutCr;
  result.readEnd = readEnd;
  result.error = error;
  return true;
}

void SplitSearchesForTesting(std::optional<off_t> aim, CutForTesting kind) {
  gForcedAims.clear();
  gForcedKinds.clear();
  if (aim) {
    gForcedAims.push_back(*aim);
    gForcedKinds.push_back(kind);
  }
}

void FailPartReadsForTesting(off_t from, int error) {
  gFailReadsFrom = from;
  gFailReadsWith = error;
}

void SplitSearchesForTesting(std::vector<off_t> aims, std::vector<CutForTesting> kinds) {
  gForcedAims = std::move(aims);
  gForcedKinds = std::move(kinds);
  gForcedKinds.resize(gForcedAims.size(), CutForTesting::kLineEnd);
}

off_t LastSplitForTesting() {
  return gLastCuts.empty() ? -1 : gLastCuts.front();
}

std::vector<off_t> LastCutsForTesting() {
  return gLastCuts;
}

}  // namespace ravlo::logsearch
