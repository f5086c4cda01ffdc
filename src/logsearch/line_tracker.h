// The line bookkeeping of the fast search: within one block, where the line being read starts,
// what is known of it, and up to where the reading position stands, all exactly as ReadLine
// would have them. The search jumps from one occurrence of a piece to the next, and the scan
// that found it tells where the last CR before it stands: the line around it is found from that
// CR alone, nearly always without looking at any other byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravlo::logsearch {

// The reading position as ReadLine would have it, and what is known of the line being read.
struct LineState {
  bool afterCr = false;       // the last byte ended a line: an LF now is taken with it
  bool lastIsLf = false;      // the last byte of the current line is an LF (a CR now belongs to it)
  std::size_t lineStart = 0;  // where the current line starts in the block (0 when earlier)
  bool hasScan = false;       // the current line holds the scanned piece ...
  bool hasOther = false;      // ... and the other one (both facts cover earlier blocks too)
  // The line open where the search started (inside a line, for a search that starts there),
  // until its end: then what it held.
  bool firstLineOpen = true;
  bool firstHasScan = false;
  bool firstHasOther = false;

  void NewLine(std::size_t at) {
    if (firstLineOpen) {
      firstLineOpen = false;
      firstHasScan = hasScan;
      firstHasOther = hasOther;
    }
    afterCr = true;
    lastIsLf = false;
    lineStart = at;
    hasScan = false;
    hasOther = false;
  }
};

// The state is carried exactly from block to block; within a block it is known at the
// frontier, the reading position. The block holds no NUL and no byte 26 when it is walked.
class LineTracker {
 public:
  // Starts on the block [data, data + size), whose first `carry` bytes were kept from the
  // previous block (the tail of the line still open there). The state is that at `carry`.
  void StartBlock(const char* data, std::size_t size, std::size_t carry) {
    data_ = data;
    size_ = size;
    frontier_ = carry;
    lineEnds_ = 0;
  }

  LineState& line() { return line_; }
  std::size_t frontier() const { return frontier_; }

  // Moves the reading position forward to `to` (at or after the frontier); `lastCr` is the
  // position of the last CR before `to` in the block, or kNoCr (needle_scan.h) when none.
  void MoveTo(std::size_t to, std::uint32_t lastCr);

  // After the line has been looked at up to its end `lineEnd` (or the block's size): the next
  // one starts after its CR, or it goes on into the next block.
  void CloseLineAt(std::size_t lineEnd);

  // How many lines ended in the block so far.
  std::size_t LineEnds() const { return lineEnds_; }

  // The CR that ends the current line, looking from `from` (the line holds the bytes before it);
  // the block's size when the line goes on past the block.
  std::size_t LineEnd(std::size_t from) const;

  // Where the bytes kept for the next block begin: the last `carryMax` bytes of the open line at
  // most, enough for a piece that straddles the two blocks. The state then counts the line's
  // start from the next block. Called with the reading position at the end of the block.
  std::size_t CarryFrom(std::size_t carryMax);

 private:
  // Whether the CR at `cr` (at or after the frontier) ends a line.
  bool EndsLineAt(std::size_t cr) const;
  // Moves from `from` to `to`, with no CR in between.
  void AdvanceWithoutCr(std::size_t from, std::size_t to);

  LineState line_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t frontier_ = 0;
  std::size_t lineEnds_ = 0;
};

}  // namespace ravlo::logsearch
