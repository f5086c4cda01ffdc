#include "logsearch/line_search.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/text_bytes.h"
#include "logsearch/line_search_reference.h"
#include "logsearch/line_tracker.h"
#include "logsearch/needle_scan.h"

namespace ravlo::logsearch {

namespace {

std::size_t RoundUp(std::size_t value) {
  return (value + kPageSize - 1) / kPageSize * kPageSize;
}

bool HasLineBreak(std::string_view text) {
  return text.find(kCr) != std::string_view::npos || text.find(kLf) != std::string_view::npos;
}

struct FreeMemory {
  void operator()(char* memory) const { std::free(memory); }
};

// A block of bytes read from the source, with room in front for the tail of the line that was
// still open at the end of the previous block.
class BlockBuffer {
 public:
  BlockBuffer(std::size_t carryRoom, std::size_t blockSize)
      : carryRoom_(RoundUp(carryRoom)), blockSize_(blockSize) {
    // 64 spare bytes after the block keep the vector loads of the scans inside the allocation.
    memory_.reset(
        static_cast<char*>(std::aligned_alloc(kPageSize, RoundUp(carryRoom_ + blockSize_ + 64))));
    begin_ = memory_.get() + carryRoom_;
  }

  char* data() { return begin_; }
  std::size_t size() const { return size_; }
  void Resize(std::size_t size) { size_ = size; }

  // Keeps bytes [from, size) in front of the next block and reads it; false at the end.
  bool Next(ByteSource& source, std::size_t from) {
    const std::size_t kept = size_ - from;
    char* readAt = memory_.get() + carryRoom_;
    std::memmove(readAt - kept, begin_ + from, kept);
    begin_ = readAt - kept;
    const std::size_t got = source.Read(readAt, blockSize_);
    size_ = kept + got;
    return got > 0;
  }

 private:
  std::unique_ptr<char, FreeMemory> memory_;
  std::size_t carryRoom_;
  std::size_t blockSize_;
  char* begin_ = nullptr;
  std::size_t size_ = 0;
};

// Drops NUL bytes from [from, size) and cuts the data at the first byte 26. Returns the new size.
std::size_t CleanBlock(char* data, std::size_t from, std::size_t size, bool& endMark) {
  if (const void* mark = std::memchr(data + from, kEndOfData, size - from)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
    endMark = true;
  }
  const char* nul = static_cast<const char*>(std::memchr(data + from, kNul, size - from));
  if (nul == nullptr) return size;
  std::size_t to = static_cast<std::size_t>(nul - data);
  for (std::size_t at = to; at < size; ++at) {
    if (data[at] != kNul) data[to++] = data[at];
  }
  return to;
}

bool HasSpecialByte(const char* data, std::size_t size) {
  return std::memchr(data, kNul, size) != nullptr || std::memchr(data, kEndOfData, size) != nullptr;
}

// The block scan of the fast search, in one of two ways chosen block by block. Where lines are
// short (a block before held a line end), one pass over the block finds the occurrences of the
// scanned piece, the CR before each and any NUL or byte 26, and only the line around each
// occurrence is looked at for the other piece. Inside a long line (no line end in the block
// before: a log with LF line ends is one line) that would read the line once more, so the one
// pass finds the occurrences of both pieces instead, and a line counts once it holds both:
// nothing is read twice.
class BlockScan {
 public:
  BlockScan(ByteSource& source, std::string_view scan, std::string_view other, bool scanIsFirst,
            std::size_t blockSize, FirstLineWatch* watch)
      : source_(source),
        scan_(PrepareNeedle(scan)),
        other_(PrepareNeedle(other)),
        otherEmpty_(other.empty()),
        scanIsFirst_(scanIsFirst),
        carryMax_((scan.size() > other.size() ? scan.size() : other.size()) - 1),
        buffer_(carryMax_, blockSize),
        hits_(kHits),
        watch_(watch) {}

  SearchEnd Run() {
    SearchEnd end;
    std::size_t keepFrom = 0;
    while (buffer_.Next(source_, keepFrom)) {
      carry_ = carryKept_;
      if (SearchBlock()) {
        end.found = true;
        FillRest(end);
        break;
      }
      if (!line().firstLineOpen) TellFirstLine();
      if (endMark_) break;
      // A block without a line end after what it carried: the line is long.
      longLine_ = lines_.LineEnds() == 0;
      keepFrom = lines_.CarryFrom(carryMax_);
      carryKept_ = size() - keepFrom;
    }
    end.endMark = endMark_;
    end.lfWithoutCr = lfWithoutCr_;
    end.openLine = Facts(line().hasScan, line().hasOther);
    end.firstLineEnded = !line().firstLineOpen;
    end.firstLine =
        end.firstLineEnded ? Facts(line().firstHasScan, line().firstHasOther) : end.openLine;
    if (!told_ && watch_ != nullptr) watch_->FirstLineKnown(end.firstLine);
    return end;
  }

 private:
  static constexpr std::size_t kHits = 256;
  enum class BlockResult { kNone, kMatch, kUnclean };

  char* data() { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }
  LineState& line() { return lines_.line(); }

  LineFacts Facts(bool hasScan, bool hasOther) const {
    return scanIsFirst_ ? LineFacts{hasScan, hasOther} : LineFacts{hasOther, hasScan};
  }

  void TellFirstLine() {
    if (told_ || watch_ == nullptr) return;
    told_ = true;
    watch_->FirstLineKnown(Facts(line().firstHasScan, line().firstHasOther));
  }

  // One block: first as read; when it turns out to hold a NUL or a byte 26, once more from the
  // same state after cleaning it.
  bool SearchBlock() {
    const LineState saved = line();
    BlockResult result = TryBlock();
    if (result == BlockResult::kUnclean) {
      line() = saved;
      buffer_.Resize(CleanBlock(data(), carry_, size(), endMark_));
      clean_ = true;
      result = TryBlock();
    }
    clean_ = false;
    NoteFirstLf();
    return result == BlockResult::kMatch;
  }

  // The first LF of the bytes the block brought (the block holds no NUL now, and ends before
  // any byte 26): is there a CR right before it?
  void NoteFirstLf() {
    if (!lfWithoutCr_ && carry_ < size()) {
      const void* found = std::memchr(data() + carry_, kLf, size() - carry_);
      if (found != nullptr) {
        const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - data());
        const int before = lf > 0 ? static_cast<unsigned char>(data()[lf - 1]) : lastByte_;
        lfWithoutCr_ = before != kCr;
      }
    }
    if (size() > 0) lastByte_ = static_cast<unsigned char>(data()[size() - 1]);
  }

  BlockResult TryBlock() {
    lines_.StartBlock(data(), size(), carry_);
    return longLine_ && !otherEmpty_ ? TryBlockInALongLine() : TryBlockOfShortLines();
  }

  BlockResult TryBlockInALongLine() {
    std::size_t position = 0;  // the carried tail too: a piece may straddle the two blocks
    std::uint32_t lastCr = kNoCr;
    while (position < size()) {
      const ScanBatch batch =
          ScanForPieces(data(), position, size(), scan_, &other_, lastCr, hits_.data(), kHits);
      if (batch.special && !clean_) return BlockResult::kUnclean;
      for (std::size_t i = 0; i < batch.count; ++i) {
        if (TakeOccurrence(hits_[i])) return Matched(lines_.LineEnd(hits_[i].at));
      }
      position = batch.resume;
      lastCr = batch.lastCr;
    }
    lines_.MoveTo(size(), lastCr);
    return BlockResult::kNone;
  }

  BlockResult TryBlockOfShortLines() {
    openLineSearched_ = false;
    // The line still open from the block before is looked at once for the other piece, up to its
    // end: where it already holds the scanned piece, only the other one is missing; where a
    // search began inside it, its facts must be whole when it ends, also when it never holds the
    // scanned piece.
    if (!line().afterCr && !line().hasOther && !otherEmpty_ &&
        (line().hasScan || line().firstLineOpen)) {
      const std::size_t lineEnd = lines_.LineEnd(lines_.frontier());
      line().hasOther = FindNeedle(data(), line().lineStart, lineEnd, other_) < lineEnd;
      openLineSearched_ = lineEnd == size();
      if (line().hasScan) {
        if (line().hasOther) return Matched(lineEnd);
        lines_.CloseLineAt(lineEnd);
      }
    }
    std::size_t position = 0;  // the carried tail too: the piece may straddle the two blocks
    std::uint32_t lastCr = kNoCr;
    while (position < size()) {
      const ScanBatch batch =
          ScanForPieces(data(), position, size(), scan_, nullptr, lastCr, hits_.data(), kHits);
      if (batch.special && !clean_) return BlockResult::kUnclean;
      for (std::size_t i = 0; i < batch.count; ++i) {
        const PieceHit& hit = hits_[i];
        // Before the reading position the lines are decided, except in the carried tail of
        // the line still open when nothing has been decided in this block yet: an occurrence
        // there straddles the two blocks.
        if (hit.at < lines_.frontier() && lines_.frontier() != carry_) continue;
        if (const BlockResult result = TakeScannedOccurrence(hit); result != BlockResult::kNone) {
          return result;
        }
      }
      position = batch.resume;
      lastCr = batch.lastCr;
    }
    lines_.MoveTo(size(), lastCr);
    // Whether the line still open holds the other piece, so that an occurrence of the scanned
    // piece in a later block can decide.
    if (!line().afterCr && !line().hasOther && !otherEmpty_ && !openLineSearched_ &&
        line().lineStart < size()) {
      line().hasOther = FindNeedle(data(), line().lineStart, size(), other_) < size();
    }
    return BlockResult::kNone;
  }

  // An occurrence of the scanned piece, in a line not yet decided: the line is looked at for
  // the other piece, and then decided.
  BlockResult TakeScannedOccurrence(const PieceHit& hit) {
    if (hit.at >= lines_.frontier()) {
      lines_.MoveTo(hit.at, hit.lastCr);
      line().afterCr = false;  // the piece's first byte is no LF: nothing is pending any more
    }
    line().hasScan = true;
    // The piece holds no CR or LF, so its line goes on at least to its end.
    const std::size_t lineEnd = lines_.LineEnd(hit.at + scan_.text.size());
    if (otherEmpty_) line().hasOther = true;  // the line is not empty
    if (!line().hasOther) {
      line().hasOther = FindNeedle(data(), line().lineStart, lineEnd, other_) < lineEnd;
    }
    openLineSearched_ = lineEnd == size();
    if (line().hasOther) return Matched(lineEnd);
    lines_.CloseLineAt(lineEnd);
    return BlockResult::kNone;
  }

  // An occurrence of one piece or both; true when its line now holds both.
  bool TakeOccurrence(const PieceHit& hit) {
    // Before the reading position lies only the carried tail of the line still open: an
    // occurrence there straddles the two blocks and belongs to that line.
    if (hit.at >= lines_.frontier()) {
      lines_.MoveTo(hit.at, hit.lastCr);
      line().afterCr = false;  // the piece's first byte is no LF: nothing is pending any more
    }
    if ((hit.pieces & kFirstPiece) != 0) line().hasScan = true;
    if ((hit.pieces & kSecondPiece) != 0) line().hasOther = true;
    // An empty other piece is in every line that is not empty.
    return line().hasScan && (line().hasOther || otherEmpty_);
  }

  // A match in the line that ends at `lineEnd` (or goes on past the block). What was read is
  // trusted only when the block holds no NUL and no byte 26, or has been cleaned of them.
  BlockResult Matched(std::size_t lineEnd) {
    if (!clean_ && HasSpecialByte(data() + carry_, size() - carry_)) return BlockResult::kUnclean;
    matchLineEnd_ = lineEnd;
    return BlockResult::kMatch;
  }

  void FillRest(SearchEnd& end) {
    if (matchLineEnd_ >= size()) {  // the matching line goes on past what was read
      end.lineGoesOn = !endMark_;
      end.lastIsLf = size() > 0 && data()[size() - 1] == kLf;
      return;
    }
    std::size_t from = matchLineEnd_ + 1;
    if (from == size()) {
      end.lineEndPending = true;
      return;
    }
    if (data()[from] == kLf) ++from;
    end.rest.assign(data() + from, size() - from);
  }

  ByteSource& source_;
  const Needle scan_;
  const Needle other_;
  const bool otherEmpty_;
  const bool scanIsFirst_;
  const std::size_t carryMax_;
  BlockBuffer buffer_;
  std::vector<PieceHit> hits_;
  LineTracker lines_;
  FirstLineWatch* watch_;
  std::size_t carry_ = 0;      // bytes at the front of the block kept from the previous one
  std::size_t carryKept_ = 0;  // the same, decided at the end of the previous block
  std::size_t matchLineEnd_ = 0;
  bool clean_ = false;  // the block holds no NUL and no byte 26
  bool endMark_ = false;
  bool told_ = false;  // the watch has the first line's facts
  bool lfWithoutCr_ = false;
  int lastByte_ = -1;              // the last byte of the block before, -1 at the start
  bool longLine_ = false;          // the block before held no line end
  bool openLineSearched_ = false;  // the other piece was looked for up to the end of the block
};

}  // namespace

SearchEnd SearchLines(ByteSource& source, std::string_view first, std::string_view second,
                      std::size_t blockSize, FirstLineWatch* watch) {
  // The scanned piece is the server tag when called by the check; it must not be empty.
  const bool scanIsFirst = second.empty();
  std::string_view scan = scanIsFirst ? first : second;
  std::string_view other = scanIsFirst ? second : first;
  if (scan.empty() || HasLineBreak(first) || HasLineBreak(second)) {
    return SearchLinesByteByByte(source, first, second, blockSize, watch);
  }
  BlockScan search(source, scan, other, scanIsFirst, blockSize == 0 ? 1 : blockSize, watch);
  return search.Run();
}

}  // namespace ravlo::logsearch
