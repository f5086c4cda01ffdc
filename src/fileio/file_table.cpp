#include "fileio/file_table.h"

#include <array>
#include <memory>

#include "fileio/failure_mapping.h"
#include "fileio/file_diagnostics.h"

namespace ravlo::fileio {

namespace {

// An entry is made when its number is first opened and kept, with its read buffer, for the next
// file under that number: a run sets up no table it does not use, and gives no memory back to
// the system between its files only to take it again.
std::array<std::unique_ptr<FileEntry>, kHighestFileNumber + 1> gFileTable;
int gHighestMade = kLowestFileNumber - 1;  // no entry above it

}  // namespace

bool ValidFileNumber(int number) {
  return number >= kLowestFileNumber && number <= kHighestFileNumber;
}

FileEntry& TableEntry(int number) {
  std::unique_ptr<FileEntry>& slot = gFileTable[number];
  if (slot == nullptr) {
    slot = std::make_unique<FileEntry>();
    if (number > gHighestMade) gHighestMade = number;
  }
  return *slot;
}

int HighestNumberWithEntry() {
  return gHighestMade;
}

FileEntry* FindOpenFile(int number) {
  if (!ValidFileNumber(number)) return nullptr;
  FileEntry* entry = gFileTable[number].get();
  return entry != nullptr && entry->open ? entry : nullptr;
}

FileEntry& FileForReading(int number, std::source_location where) {
  FileEntry* file = FindOpenFile(number);
  if (file == nullptr) FailRun(FailureCode::BadFileNameOrNumber, where);
  if (file->mode != FileMode::ForReading) FailRun(FailureCode::InputPastEnd, where);
  return *file;
}

std::size_t ReadFromFile(FileEntry& file, void* into, std::size_t capacity,
                         std::source_location where) {
  const ReadBytes got = HostReadFile(file.fd, into, capacity);
  if (got.error != 0) {
    NoteRefusal(file.name, file.path, got.error);
    FailRun(FailureForErrno(got.error), where);
  }
  if (got.count == 0) file.endOfFile = true;
  return got.count;
}

bool FillBlock(FileEntry& file, std::source_location where) {
  if (file.endOfFile) return false;
  if (file.buffer.size() != kBlockSize) file.buffer.resize(kBlockSize);
  file.position = 0;
  file.filled = 0;  // nothing of the old block is left, also when the read fails
  file.filled = ReadFromFile(file, file.buffer.data(), kBlockSize, where);
  const char* block = reinterpret_cast<const char*>(file.buffer.data());
  if (!file.lfWithoutCr) {
    file.lfWithoutCr = HoldsLfWithoutCr(block, file.filled, file.lastDataByte);
  }
  file.lastDataByte = LastDataByte(block, file.filled, file.lastDataByte);
  return file.filled > 0;
}

}  // namespace ravlo::fileio
