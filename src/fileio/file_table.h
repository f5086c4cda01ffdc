// The table of open files and the byte-level reading every reader of a file shares.
#pragma once

#include <cstddef>
#include <new>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "base/text_bytes.h"
#include "fileio/files.h"
#include "platform/host_files.h"

namespace ravlo::fileio {

inline constexpr int kLowestFileNumber = 1;
inline constexpr int kHighestFileNumber = 255;
// The value of PeekByte and NextByte when no data is left.
inline constexpr int kNoByte = -1;

// The memory of a file's read buffer: page-aligned, since the system copies a read into such
// memory several times faster, and left unset until read into.
template <class T>
struct BlockAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{kPageSize};

  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) {}

  T* allocate(std::size_t count) {
    return static_cast<T*>(::operator new(count * sizeof(T), kAlignment));
  }
  void deallocate(T* memory, std::size_t) { ::operator delete(memory, kAlignment); }
  // Growing the buffer sets no bytes: they are read into before they are looked at.
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

struct FileEntry {
  bool open = false;
  FileMode mode = FileMode::ForReading;
  Text name;             // as the caller passed it, for the sysop's diagnostics
  std::string path;      // the Linux path of the file (for ForReplacing, the target)
  std::string tempPath;  // ForReplacing: the file written until it takes the target's place
  int signalSlot = -1;   // tempPath's registration for removal by an ending signal
  // ForReplacing: the target as it was (error ENOENT: there was none), whose permissions and
  // owner the new file takes once it is written, just before it takes the target's place.
  FileStatus replaced;
  int fd = -1;
  // Identity of the file, to refuse a second open in a conflicting mode.
  bool hasIdentity = false;
  FileIdentity identity;

  // Reading: the current block, buffer[position, filled) not yet read.
  std::vector<unsigned char, BlockAllocator<unsigned char>> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  bool endOfFile = false;  // the system reported the end; no further reads are tried
  // What the blocks read so far showed: an LF that no CR comes before, and the last data byte.
  bool lfWithoutCr = false;
  int lastDataByte = -1;

  // Writing: bytes not yet handed to the system.
  std::string pending;
};

// Whether a number may name a file at all (1-255).
bool ValidFileNumber(int number);

// The table's entry of a valid number, made when the number is first used; open or not.
FileEntry& TableEntry(int number);

// The entry of an open number; nullptr when the number is outside 1-255 or not open.
FileEntry* FindOpenFile(int number);
// The highest number that has had an entry (below kLowestFileNumber when none has): no file
// above it is open, so a look at every open file stops there.
int HighestNumberWithEntry();

// The entry of a number open for reading: 52 when not open, 62 when open for writing.
FileEntry& FileForReading(int number, std::source_location where);

// Up to `capacity` bytes of the file from the system (not from its buffer) into `into`; 0 at
// the end, which is then noted in the entry. Read errors end the run.
std::size_t ReadFromFile(FileEntry& file, void* into, std::size_t capacity,
                         std::source_location where);

// Reads the next block when every byte of the current one has been taken. Returns false when
// the file has no more bytes. Read errors end the run.
bool FillBlock(FileEntry& file, std::source_location where);

// The next byte without taking it; kNoByte at the end of the file or at a byte 26.
inline int PeekByte(FileEntry& file, std::source_location where) {
  if (file.position == file.filled && !FillBlock(file, where)) return kNoByte;
  const unsigned char byte = file.buffer[file.position];
  return byte == kEndOfData ? kNoByte : byte;
}

// Takes the byte PeekByte returned; only valid when that was not kNoByte.
inline void SkipByte(FileEntry& file) {
  ++file.position;
}

// As PeekByte, but NUL bytes, which are dropped wherever fields or lines are read, are taken
// away first.
inline int PeekDataByte(FileEntry& file, std::source_location where) {
  for (;;) {
    const int byte = PeekByte(file, where);
    if (byte != 0) return byte;
    SkipByte(file);
  }
}

// Takes and returns the next data byte (NUL bytes dropped); kNoByte at the end.
inline int NextDataByte(FileEntry& file, std::source_location where) {
  const int byte = PeekDataByte(file, where);
  if (byte != kNoByte) SkipByte(file);
  return byte;
}

}  // namespace ravlo::fileio
