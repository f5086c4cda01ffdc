#include "logsearch/line_search.h"

#include <cerrno>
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

// The block scan of the fast search. It scans each block for the rarer piece; only around its
// occurrences does it have the line bookkeeping find the line's bounds and look there for the
// other piece.
class BlockScan {
 public:
  BlockScan(ByteSource& source, std::string_view scan, std::string_view other,
            std::size_t blockSize)
      : source_(source),
        scan_(PrepareNeedle(scan)),
        other_(PrepareNeedle(other)),
        otherEmpty_(other.empty()),
        carryMax_((scan.size() > other.size() ? scan.size() : other.size()) - 1),
        buffer_(carryMax_, blockSize),
        candidates_(kCandidates) {}

  SearchEnd Run() {
    SearchEnd end;
    std::size_t keepFrom = 0;
    while (buffer_.Next(source_, keepFrom)) {
      carry_ = carryKept_;
      if (SearchBlock()) {
        end.found = true;
        FillRest(end);
        end.endMark = endMark_;
        return end;
      }
      if (endMark_) break;
      keepFrom = lines_.CarryFrom(carryMax_);
      carryKept_ = size() - keepFrom;
    }
    end.endMark = endMark_;
    return end;
  }

 private:
  static constexpr std::size_t kCandidates = 256;
  enum class BlockResult { kNone, kMatch, kUnclean };

  char* data() { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }
  LineState& line() { return lines_.line(); }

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
    return result == BlockResult::kMatch;
  }

  BlockResult TryBlock() {
    lines_.StartBlock(data(), size(), carry_);
    openLineSearched_ = false;
    // A line that already holds the scanned piece goes on into this block: only the other
    // piece is missing, and it may stand anywhere up to the line's end.
    if (!line().afterCr && line().hasScan && !line().hasOther && !otherEmpty_) {
      const std::size_t lineEnd = lines_.LineEnd(lines_.frontier());
      openLineSearched_ = lineEnd == size();
      line().hasOther = FindNeedle(data(), line().lineStart, lineEnd, other_) < lineEnd;
      if (line().hasOther) return Matched(lineEnd);
      lines_.CloseLineAt(lineEnd);
    }
    std::size_t position = 0;  // the carried tail too: the piece may straddle the two blocks
    while (position < size()) {
      const ScanBatch batch =
          ScanForNeedle(data(), position, size(), scan_, candidates_.data(), kCandidates);
      if (batch.special && !clean_) return BlockResult::kUnclean;
      for (std::size_t i = 0; i < batch.count; ++i) {
        const std::size_t at = candidates_[i];
        // Before the frontier the lines are decided, except in the carried tail of the line
        // still open when nothing has been decided in this block yet: an occurrence there
        // straddles the two blocks.
        if (at < lines_.frontier() && lines_.frontier() != carry_) continue;
        if (const BlockResult result = TakeOccurrence(at); result != BlockResult::kNone) {
          return result;
        }
      }
      position = batch.resume;
    }
    FinishBlock();
    return BlockResult::kNone;
  }

  // An occurrence of the scanned piece at `at`, in a line not yet decided.
  BlockResult TakeOccurrence(std::size_t at) {
    if (at >= lines_.frontier()) lines_.LocateLine(at);
    line().hasScan = true;
    // The piece holds no CR or LF, so its line goes on at least to its end.
    const std::size_t lineEnd = lines_.LineEnd(at + scan_.text.size());
    if (otherEmpty_) line().hasOther = true;  // the line is not empty
    if (!line().hasOther) {
      line().hasOther = FindNeedle(data(), line().lineStart, lineEnd, other_) < lineEnd;
    }
    openLineSearched_ = lineEnd == size();
    if (line().hasOther) return Matched(lineEnd);
    lines_.CloseLineAt(lineEnd);
    return BlockResult::kNone;
  }

  // A match in the line that ends at `lineEnd` (or goes on past the block). What was read is
  // trusted only when the block holds no NUL and no byte 26, or has been cleaned of them.
  BlockResult Matched(std::size_t lineEnd) {
    if (!clean_ && HasSpecialByte(data() + carry_, size() - carry_)) return BlockResult::kUnclean;
    matchLineEnd_ = lineEnd;
    return BlockResult::kMatch;
  }

  // Brings the state to the end of the block and notes whether the line still open there holds
  // the other piece, so that an occurrence of the scanned piece in a later block can decide.
  void FinishBlock() {
    if (lines_.WalkToEnd()) openLineSearched_ = false;
    if (!line().afterCr && !line().hasOther && !otherEmpty_ && !openLineSearched_ &&
        line().lineStart < size()) {
      line().hasOther = FindNeedle(data(), line().lineStart, size(), other_) < size();
    }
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
  const std::size_t carryMax_;
  BlockBuffer buffer_;
  std::vector<std::uint32_t> candidates_;
  LineTracker lines_;
  std::size_t carry_ = 0;      // bytes at the front of the block kept from the previous one
  std::size_t carryKept_ = 0;  // the same, decided at the end of the previous block
  std::size_t matchLineEnd_ = 0;
  bool clean_ = false;             // the block holds no NUL and no byte 26
  bool openLineSearched_ = false;  // the other piece was looked for up to the end of the block
  bool endMark_ = false;
};

}  // namespace

SearchEnd SearchLines(ByteSource& source, std::string_view first, std::string_view second,
                      std::size_t blockSize) {
  // The scanned piece is the server tag when called by the check; it must not be empty.
  std::string_view scan = second.empty() ? first : second;
  std::string_view other = second.empty() ? second : first;
  if (scan.empty() || HasLineBreak(first) || HasLineBreak(second)) {
    return SearchLinesByteByByte(source, first, second, blockSize);
  }
  BlockScan search(source, scan, other, blockSize == 0 ? 1 : blockSize);
  return search.Run();
}

}  // namespace ravlo::logsearch
