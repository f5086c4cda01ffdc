#include "fileio/file_search.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/text_bytes.h"
#include "fileio/failure_mapping.h"
#include "fileio/file_diagnostics.h"
#include "fileio/file_table.h"
#include "fileio/files.h"
#include "logsearch/line_search.h"
#include "logsearch/split_search.h"
#include "platform/host_files.h"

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

// What the caller already asked the system about the file: where it stands, and whether the
// rest of it fits in one block.
struct KnownExtent {
  std::optional<std::int64_t> offset;
  bool oneBlock = false;
};

bool Search(int number, const Text& first, const Text& second, std::size_t blockSize,
            const KnownExtent& known, AfterMatch after, std::source_location where,
            bool* lfWithoutCr = nullptr) {
  FileEntry& file = FileForReading(number, where);
  // The whole rest of the file is read in order: let the system read ahead further (a rest
  // that fits in one block is one read anyway).
  if (!known.oneBlock) HostWillReadInOrder(file.fd);
  SearchEnd end;
  SplitSearchEnd parts;
  const bool buffered = file.position != file.filled || file.endOfFile;
  const std::optional<std::int64_t> start = buffered       ? std::nullopt
                                            : known.offset ? known.offset
                                                           : HostFileOffset(file.fd);
  if (start && logsearch::SearchFileInParts(file.fd, *start, first, second, blockSize, parts)) {
    if (parts.error != 0) {
      NoteRefusal(file.name, file.path, parts.error);
      FailRun(FailureForErrno(parts.error), where);
    }
    // Reading on goes on where the deciding part stopped reading.
    if (const int error = after == AfterMatch::kReadOn ? HostSeekFile(file.fd, parts.readEnd) : 0;
        error != 0) {
      NoteRefusal(file.name, file.path, error);
      FailRun(FailureForErrno(error), where);
    }
    end = std::move(parts.end);
  } else {
    OpenFileSource source(file, where);
    end = logsearch::SearchLines(source, first, second, blockSize);
  }
  if (lfWithoutCr != nullptr) *lfWithoutCr = end.lfWithoutCr || file.lfWithoutCr;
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

}  // namespace

bool SearchOpenFile(int number, const Text& first, const Text& second, std::size_t blockSize,
                    AfterMatch after, std::source_location where) {
  return Search(number, first, second, blockSize, KnownExtent{}, after, where);
}

}  // namespace ravlo::fileio

namespace ravlo {

namespace {

// The search of FindLineWithBoth, then `after`. A small file is read in one small block: no
// large buffer to set up for a short log.
bool SearchRest(int number, const Text& first, const Text& second, fileio::AfterMatch after,
                std::source_location where, bool* lfWithoutCr = nullptr) {
  std::size_t block = logsearch::kSearchBlockSize;
  fileio::KnownExtent known;
  if (const fileio::FileEntry* file = fileio::FindOpenFile(number); file != nullptr) {
    known.offset = HostFileOffset(file->fd);
    const FileStatus status = HostOpenFileStatus(file->fd);
    if (known.offset && status.error == 0 && status.kind == FileKind::Regular) {
      const std::size_t left =
          (status.size > *known.offset ? static_cast<std::size_t>(status.size - *known.offset)
                                       : 0) +
          1;
      constexpr std::size_t kSmallest = 16 * 1024;
      if (left < block) {
        block = left < kSmallest ? kSmallest : left;
        known.oneBlock = true;
      }
    }
  }
  return fileio::Search(number, first, second, block, known, after, where, lfWithoutCr);
}

}  // namespace

bool FindLineWithBoth(int number, const Text& first, const Text& second,
                      std::source_location where) {
  return SearchRest(number, first, second, fileio::AfterMatch::kReadOn, where);
}

bool FindLineWithBothAndClose(int number, const Text& first, const Text& second, bool& lfWithoutCr,
                              std::source_location where) {
  lfWithoutCr = false;
  return SearchRest(number, first, second, fileio::AfterMatch::kClose, where, &lfWithoutCr);
}

}  // namespace ravlo
