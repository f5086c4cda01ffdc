// The line bookkeeping of the fast search: within one block, where the line being read starts,
// what is known of it, and up to where the lines are decided, all exactly as ReadLine would have
// them. The search jumps from one occurrence of a piece to the next; this finds the bounds of
// the line around each, nearly always with one look back to the previous CR.
#pragma once

#include <cstddef>

namespace ravlo::logsearch {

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

// The state is carried exactly from block to block; within a block it is known at the frontier,
// and every line before the frontier is decided.
class LineTracker {
 public:
  // Starts on the block [data, data + size), whose first `carry` bytes were kept from the
  // previous block (the tail of the line still open there). The state is that at `carry`.
  void StartBlock(const char* data, std::size_t size, std::size_t carry) {
    data_ = data;
    size_ = size;
    frontier_ = carry;
  }

  LineState& line() { return line_; }
  std::size_t frontier() const { return frontier_; }

  // Makes the state that of the line holding `at`, which lies at or after the frontier and holds
  // a byte other than an LF.
  void LocateLine(std::size_t at);

  // The CR that ends the current line, looking from `from` (the line holds the bytes before it);
  // the block's size when the line goes on past the block.
  std::size_t LineEnd(std::size_t from) const;

  // After the line has been looked at up to its end `lineEnd` (or the block's size): the next
  // one starts after its CR, or it goes on into the next block.
  void CloseLineAt(std::size_t lineEnd);

  // Brings the state to the end of the block. False when it was there already.
  bool WalkToEnd();

  // Where the bytes kept for the next block begin: the last `carryMax` bytes of the open line at
  // most, enough for a piece that straddles the two blocks. The state then counts the line's
  // start from the next block.
  std::size_t CarryFrom(std::size_t carryMax);

 private:
  // Walks [from, to) exactly as ReadLine does, from the state at `from`.
  void Advance(std::size_t from, std::size_t to);

  LineState line_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t frontier_ = 0;
};

}  // namespace ravlo::logsearch
