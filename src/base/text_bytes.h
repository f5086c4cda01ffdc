// The bytes that shape a text file, the line-end rule, and the sizes files are read in. Every
// reader of lines (ReadLine, the block search of a log and its byte-by-byte reference) keeps to
// these, so that they all see the same lines.
#pragma once

#include <cstddef>

namespace ravlo {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
// Dropped wherever fields or lines are read.
inline constexpr char kNul = 0;
// Ends the data of a file: it and whatever follows are never read.
inline constexpr unsigned char kEndOfData = 26;

// The line-end rule: a CR ends a line unless the byte before it in the line is an LF (such a CR,
// like every LF, belongs to the line); one LF right after the CR that ended a line is taken with
// that line end. `byte` is a data byte, `afterLf` whether the line's last byte so far is an LF.
constexpr bool EndsLine(int byte, bool afterLf) {
  return byte == kCr && !afterLf;
}

// Whether [data, data + size) holds an LF that no CR comes before (NUL bytes dropped, nothing
// from a byte 26 on); `before` is the data byte before them, -1 when there is none. Such LFs are
// line ends of another system, which these files do not take for line ends.
bool HoldsLfWithoutCr(const char* data, std::size_t size, int before);

// The last data byte of [data, data + size) (NUL bytes dropped, nothing from a byte 26 on), or
// `before` when there is none.
int LastDataByte(const char* data, std::size_t size, int before);

// Read buffers start on a page boundary: the system copies a read into such memory several
// times faster.
inline constexpr std::size_t kPageSize = 4096;
// Bytes the readers read from the system at a time, and bytes written kept back before they go.
inline constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace ravlo
