#include "fileio/file_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/text_bytes.h"
#include "fileio/file_diagnostics.h"
#include "fileio/file_table.h"
#include "fileio/files.h"
#include "fileio/host_failures.h"
#include "logsearch/line_search.h"
#include "logsearch/split_search.h"

namespace ravlo::fileio {

namespace {

using logsearch::ByteSource;
using logsearch::SearchEnd;
using logsearch::SplitSearchEnd;

// An open file of the table: first the bytes its own buffer still holds, then the file.
class OpenFileSource : public ByteSource {
 public:
  OpenFileSource(FileEntry& file, std::source_location where) : file_(file), where_(where) {}

  std::size_t Read(char* into, std::size_t capacity) override {
    if (file_.position < file_.filled) {
      std::size_t take = file_.filled - file_.position;
      if (take > capacity) take = capacity;
      std::memcpy(into, file_.buffer.data() + file_.position, take);
      file_.position += take;
      return take;
    }
    if (file_.endOfFile) return 0;
    return ReadFromFile(file_, into, capacity, where_);
  }

 private:
  FileEntry& file_;
  std::source_location where_;
};

}  // namespace

bool FindLineWithBoth(int number, const Text& first, const Text& second, std::size_t blockSize,
                      std::source_location where) {
  return SearchOpenFile(number, first, second, blockSize, AfterMatch::kReadOn, where);
}

bool SearchOpenFile(int number, const Text& first, const Text& second, std::size_t blockSize,
                    AfterMatch after, std::source_location where) {
  FileEntry& file = FileForReading(number, where);
  // The whole rest of the file is read in order: let the system read ahead further.
  posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  SearchEnd end;
  SplitSearchEnd halves;
  const off_t start =
      file.position == file.filled && !file.endOfFile ? lseek(file.fd, 0, SEEK_CUR) : -1;
  if (start >= 0 &&
      logsearch::SearchFileInHalves(file.fd, start, first, second, blockSize, halves)) {
    if (halves.error != 0) {
      NoteRefusal(file.name, file.path, halves.error);
      FailRun(FailureForErrno(halves.error), where);
    }
    // Reading on goes on where the deciding half stopped reading.
    if (after == AfterMatch::kReadOn && lseek(file.fd, halves.readEnd, SEEK_SET) < 0) {
      const int error = errno;
      NoteRefusal(file.name, file.path, error);
      FailRun(FailureForErrno(error), where);
    }
    end = std::move(halves.end);
  } else {
    OpenFileSource source(file, where);
    end = logsearch::SearchLines(source, first, second, blockSize);
  }
  if (after == AfterMatch::kClose) {
    // The answer cannot change: the rest of the matching line stays unread.
    CloseFile(number);
    return end.found;
  }
  // What was read but not taken goes back into the file's buffer, so that reading on (the
  // callers close the file at once) continues right after the matching line; a byte 26 stays
  // there as the end of the data.
  // Bytes the file's own buffer held beyond what the search took (read ahead by AtEnd) follow.
  std::vector<unsigned char> unread(file.buffer.begin() + file.position,
                                    file.buffer.begin() + file.filled);
  file.buffer.assign(end.rest.begin(), end.rest.end());
  if (end.endMark) {
    file.buffer.push_back(kEndOfData);
  } else {
    file.buffer.insert(file.buffer.end(), unread.begin(), unread.end());
  }
  file.position = 0;
  file.filled = file.buffer.size();
  if (end.lineEndPending && PeekDataByte(file, where) == kLf) SkipByte(file);
  if (end.lineGoesOn) {
    // Take the rest of the matching line as ReadLine would.
    bool lastIsLf = end.lastIsLf;
    for (int byte; (byte = PeekDataByte(file, where)) != kNoByte;) {
      SkipByte(file);
      if (EndsLine(byte, lastIsLf)) {
        if (PeekDataByte(file, where) == kLf) SkipByte(file);
        break;
      }
      lastIsLf = byte == kLf;
    }
  }
  return end.found;
}

}  // namespace ravlo::fileio

namespace ravlo {

namespace {

// The largest read for the rest of the file open under `number`: a small file is read in one
// small block, with no large buffer to set up for a short log.
std::size_t SearchBlockFor(int number) {
  std::size_t block = logsearch::kSearchBlockSize;
  if (const fileio::FileEntry* file = fileio::FindOpenFile(number); file != nullptr) {
    struct stat status;
    const off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at >= 0 && fstat(file->fd, &status) == 0 && S_ISREG(status.st_mode)) {
      const std::size_t left =
          (status.st_size > at ? static_cast<std::size_t>(status.st_size - at) : 0) + 1;
      constexpr std::size_t kSmallest = 16 * 1024;
      if (left < block) block = left < kSmallest ? kSmallest : left;
    }
  }
  return block;
}

}  // namespace

bool FindLineWithBoth(int number, const Text& first, const Text& second,
                      std::source_location where) {
  return fileio::FindLineWithBoth(number, first, second, SearchBlockFor(number), where);
}

bool FindLineWithBothAndClose(int number, const Text& first, const Text& second,
                              std::source_location where) {
  return fileio::SearchOpenFile(number, first, second, SearchBlockFor(number),
                                fileio::AfterMatch::kClose, where);
}

}  // namespace ravlo
