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

// Which of the two pieces a line holds, as far as it was read.
struct LineFacts {
  bool hasFirst = false;
  bool hasSecond = false;
};

// Told what the line open where a search starts holds, once that is known: when the line ends,
// or when the search does. A search that starts inside a line (a later part of a file cut
// inside a line) gives the start of that line's rest; the one that read the line's beginning
// gives the rest of what it holds.
class FirstLineWatch {
 public:
  virtual ~FirstLineWatch() = default;
  virtual void FirstLineKnown(LineFacts facts) = 0;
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
  // What the line still open where the search stopped holds (of an empty piece the facts say
  // nothing: it is in every line that is not empty).
  LineFacts openLine;
  // What the line open where the search started holds, and whether it ended within the data.
  LineFacts firstLine;
  bool firstLineEnded = false;
  // An LF that no CR comes before was seen (line ends of another system). The block scan looks
  // at the first LF of each block it reads, which costs nothing and finds the LF-only logs; the
  // byte-by-byte search looks at every LF.
  bool lfWithoutCr = false;
};

// Reads lines from `source` until one holds both `first` and `second` (an empty piece is found
// in any non-empty line, as FindText has it), or until the data ends. `blockSize` is the
// largest read; tests make it tiny to exercise the block boundaries. Pieces that hold a CR or
// an LF are searched byte by byte (line_search_reference.h). `watch`, when given, hears of the
// first line as soon as its facts are known.
SearchEnd SearchLines(ByteSource& source, std::string_view first, std::string_view second,
                      std::size_t blockSize = kSearchBlockSize, FirstLineWatch* watch = nullptr);

}  // namespace ravlo::logsearch
