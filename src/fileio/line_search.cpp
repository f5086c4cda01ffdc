#include "fileio/line_search.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fileio/needle_scan.h"
#include "fileio/text_bytes.h"

namespace ravlo::fileio {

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

// The reading position as ReadLine would have it, and what is known of the line being read.
struct LineState {
  bool afterCr = false;       // the last byte ended a line: an LF now is taken with it
  bool lastIsLf = false;      // the last byte of the current line is an LF (a CR now belongs to it)
  std::size_t lineStart = 0;  // where the current line starts in the block (0 when earlier)
  bool hasScan = false;       // the current line holds the scanned piece ...
  bool hasOther = false;      // ... and the other one (both facts cover earlier blocks too)

  void NewLine(std::size_t at) {
    afterCr = true;
    lastIsLf = false;
    lineStart = at;
    hasScan = false;
    hasOther = false;
  }
};

// The fast search. It scans each block for the rarer piece; only around its occurrences does
// it find the line's bounds (looking back to the previous CR, which nearly always settles it)
// and look for the other piece. The line state is carried exactly from block to block.
class FastSearch {
 public:
  FastSearch(ByteSource& source, std::string_view scan, std::string_view other,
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
      keepFrom = CarryFrom();
    }
    end.endMark = endMark_;
    return end;
  }

 private:
  static constexpr std::size_t kCandidates = 256;
  // What one block came to: no line with both, a line with both, or a byte that needs cleaning.
  enum class BlockResult { kNone, kMatch, kUnclean };

  char* data() { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }

  // One block: first as read; when it turns out to hold a NUL or a byte 26, once more from the
  // same state after cleaning it.
  bool SearchBlock() {
    const LineState saved = state_;
    BlockResult outcome = TryBlock();
    if (outcome == BlockResult::kUnclean) {
      state_ = saved;
      buffer_.Resize(CleanBlock(data(), carry_, size(), endMark_));
      clean_ = true;
      outcome = TryBlock();
    }
    clean_ = false;
    return outcome == BlockResult::kMatch;
  }

  BlockResult TryBlock() {
    frontier_ = carry_;
    openLineSearched_ = false;
    // A line that already holds the scanned piece goes on into this block: only the other
    // piece is missing, and it may stand anywhere up to the line's end.
    if (!state_.afterCr && state_.hasScan && !state_.hasOther && !otherEmpty_) {
      const std::size_t lineEnd = CurrentLineEnd(frontier_);
      openLineSearched_ = lineEnd == size();
      state_.hasOther = FindNeedle(data(), state_.lineStart, lineEnd, other_) < lineEnd;
      if (state_.hasOther) return Matched(lineEnd);
      CloseLineAt(lineEnd);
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
        if (at < frontier_ && frontier_ != carry_) continue;
        if (const BlockResult outcome = TakeOccurrence(at); outcome != BlockResult::kNone)
          return outcome;
      }
      position = batch.resume;
    }
    FinishBlock();
    return BlockResult::kNone;
  }

  // An occurrence of the scanned piece at `at`, in a line not yet decided.
  BlockResult TakeOccurrence(std::size_t at) {
    if (at >= frontier_) LocateLine(at);
    state_.hasScan = true;
    // The piece holds no CR or LF, so its line goes on at least to its end.
    std::size_t lineEnd = at + scan_.text.size();
    for (;;) {
      const void* cr = std::memchr(data() + lineEnd, kCr, size() - lineEnd);
      if (cr == nullptr) {
        lineEnd = size();
        break;
      }
      lineEnd = static_cast<std::size_t>(static_cast<const char*>(cr) - data());
      if (EndsLine(kCr, data()[lineEnd - 1] == kLf)) break;
      ++lineEnd;  // a CR right after an LF belongs to the line
    }
    if (otherEmpty_) state_.hasOther = true;  // the line is not empty
    if (!state_.hasOther) {
      state_.hasOther = FindNeedle(data(), state_.lineStart, lineEnd, other_) < lineEnd;
    }
    openLineSearched_ = lineEnd == size();
    if (state_.hasOther) return Matched(lineEnd);
    CloseLineAt(lineEnd);
    return BlockResult::kNone;
  }

  // A match in the line that ends at `lineEnd` (or goes on past the block). What was read is
  // trusted only when the block holds no NUL and no byte 26, or has been cleaned of them.
  BlockResult Matched(std::size_t lineEnd) {
    if (!clean_ && HasSpecialByte(data() + carry_, size() - carry_)) return BlockResult::kUnclean;
    matchLineEnd_ = lineEnd;
    return BlockResult::kMatch;
  }

  // After the line has been looked at: the next one starts after its CR, or it goes on.
  void CloseLineAt(std::size_t lineEnd) {
    if (lineEnd < size()) {
      state_.NewLine(lineEnd + 1);
      frontier_ = lineEnd + 1;
    } else {
      frontier_ = size();
      // The line goes on into the next block, where a CR first thing belongs to it after an LF.
      if (size() > 0) state_.lastIsLf = data()[size() - 1] == kLf;
    }
  }

  // Makes the state that of the line holding `at`, which lies at or after the frontier, whose
  // state is known. Nearly always one look back to the previous CR settles it.
  void LocateLine(std::size_t at) {
    const void* found = memrchr(data() + frontier_, kCr, at - frontier_);
    if (found == nullptr) {
      Advance(frontier_, at);  // the line at the frontier: at most a pending LF to take
    } else {
      const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data());
      const bool endsLine =
          EndsLine(kCr, cr > 0 ? data()[cr - 1] == kLf : !state_.afterCr && state_.lastIsLf);
      if (endsLine) {
        state_.NewLine(cr + 1);
        Advance(cr + 1, at);
      } else {
        // An LF before the CR: whether that LF belongs to the line or is the end of the one
        // before depends on what came earlier, so walk forward from the frontier.
        Advance(frontier_, at);
      }
    }
    // `at` holds the first byte of the piece, which is no LF: nothing is pending any more.
    state_.afterCr = false;
  }

  // Walks [from, to) exactly as ReadLine does, from the state at `from`.
  void Advance(std::size_t from, std::size_t to) {
    std::size_t at = from;
    while (at < to) {
      if (state_.afterCr) {
        state_.afterCr = false;
        if (data()[at] == kLf) state_.lineStart = ++at;
        continue;
      }
      const void* found = std::memchr(data() + at, kCr, to - at);
      if (found == nullptr) {
        state_.lastIsLf = data()[to - 1] == kLf;
        return;
      }
      const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data());
      const bool afterLf = cr > at ? data()[cr - 1] == kLf : state_.lastIsLf;
      if (!EndsLine(kCr, afterLf)) {
        state_.lastIsLf = false;  // the CR belongs to the line
      } else {
        state_.NewLine(cr + 1);
      }
      at = cr + 1;
    }
  }

  // The CR that ends the current line, searching from `from` (the frontier); size() when the
  // line goes on past the block.
  std::size_t CurrentLineEnd(std::size_t from) {
    std::size_t at = from;
    for (;;) {
      const void* found = std::memchr(data() + at, kCr, size() - at);
      if (found == nullptr) return size();
      const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data());
      const bool afterLf = cr > 0 ? data()[cr - 1] == kLf : state_.lastIsLf;
      if (EndsLine(kCr, afterLf)) return cr;
      at = cr + 1;
    }
  }

  // Brings the state to the end of the block and notes whether the line still open there holds
  // the other piece, so that an occurrence of the scanned piece in a later block can decide.
  void FinishBlock() {
    if (frontier_ < size()) {
      openLineSearched_ = false;
      const void* found = memrchr(data() + frontier_, kCr, size() - frontier_);
      if (found != nullptr) {
        const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data());
        if (cr > 0 && EndsLine(kCr, data()[cr - 1] == kLf)) {
          state_.NewLine(cr + 1);
          frontier_ = cr + 1;
        }
      }
      Advance(frontier_, size());
      frontier_ = size();
    }
    if (!state_.afterCr && !state_.hasOther && !otherEmpty_ && !openLineSearched_ &&
        state_.lineStart < size()) {
      state_.hasOther = FindNeedle(data(), state_.lineStart, size(), other_) < size();
    }
  }

  // Where the bytes kept for the next block begin: the last bytes of the open line, enough for
  // a piece that straddles the two blocks.
  std::size_t CarryFrom() {
    if (state_.afterCr) {
      carryKept_ = 0;
      state_.lineStart = 0;  // the next line starts with the next block
      return size();
    }
    std::size_t from = size() > carryMax_ ? size() - carryMax_ : 0;
    if (from < state_.lineStart) from = state_.lineStart;
    carryKept_ = size() - from;
    state_.lineStart = 0;
    return from;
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
  LineState state_;
  std::size_t carry_ = 0;      // bytes at the front of the block kept from the previous one
  std::size_t carryKept_ = 0;  // the same, decided at the end of the previous block
  std::size_t frontier_ = 0;   // the state is known here; lines before it are decided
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
  FastSearch search(source, scan, other, blockSize == 0 ? 1 : blockSize);
  return search.Run();
}

}  // namespace ravlo::fileio
