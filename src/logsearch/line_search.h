// Searching a large text file for a line that holds two pieces, without building every line as a
// text: the file is read in large blocks, only the lines around occurrences of one piece are
// looked at, and memory stays the same whatever the size of the file and of its lines.
//
// The lines are exactly those ReadLine gives (a CR ends a line, with one LF right after it; an
// LF, and a CR right after an LF, belong to the line; NUL bytes are dropped; a byte 26 ends the
// data), and a line counts exactly when FindText finds both pieces in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ravlo::logsearch {

// Bytes the log search reads at a time.
inline constexpr std::size_t kSearchBlockSize = 256 * 1024;

// Where a search takes its bytes from, in order.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `capacity` further bytes into `into`; 0 only at the end.
  virtual std::size_t Read(char* into, std::size_t capacity) = 0;
};

// How a search left the data it read.
struct SearchEnd {
  bool found = false;
  // The bytes read but not taken: after a match, what follows the matching line when that line
  // ends in what was read (NUL bytes already dropped).
  std::string rest;
  // After a match whose line end was the last byte read: an LF coming next belongs to it.
  bool lineEndPending = false;
  // After a match whose line goes on past what was read: the rest of it is still to be taken,
  // and whether the last byte of it read was an LF (so that a CR next belongs to the line).
  bool lineGoesOn = false;
  bool lastIsLf = false;
  // The data ended at a byte 26, which (like everything after it) stays unread.
  bool endMark = false;
};

// Reads lines from `source` until one holds both `first` and `second` (an empty piece is found
// in any non-empty line, as FindText has it), or until the data ends. `blockSize` is the
// largest read; tests make it tiny to exercise the block boundaries. Pieces that hold a CR or
// an LF are searched byte by byte (line_search_reference.h).
SearchEnd SearchLines(ByteSource& source, std::string_view first, std::string_view second,
                      std::size_t blockSize = kSearchBlockSize);

}  // namespace ravlo::logsearch
