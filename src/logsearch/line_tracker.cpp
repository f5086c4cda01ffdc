#include "logsearch/line_tracker.h"

#include <cstring>

#include "base/text_bytes.h"

namespace ravlo::logsearch {

void LineTracker::LocateLine(std::size_t at) {
  const void* found = memrchr(data_ + frontier_, kCr, at - frontier_);
  if (found == nullptr) {
    Advance(frontier_, at);  // the line at the frontier: at most a pending LF to take
  } else {
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
    const bool endsLine =
        EndsLine(kCr, cr > 0 ? data_[cr - 1] == kLf : !line_.afterCr && line_.lastIsLf);
    if (endsLine) {
      line_.NewLine(cr + 1);
      Advance(cr + 1, at);
    } else {
      // An LF before the CR: whether that LF belongs to the line or is the end of the one
      // before depends on what came earlier, so walk forward from the frontier.
      Advance(frontier_, at);
    }
  }
  // `at` holds the first byte of the piece, which is no LF: nothing is pending any more.
  line_.afterCr = false;
}

std::size_t LineTracker::LineEnd(std::size_t from) const {
  std::size_t at = from;
  for (;;) {
    const void* found = std::memchr(data_ + at, kCr, size_ - at);
    if (found == nullptr) return size_;
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
    const bool afterLf = cr > 0 ? data_[cr - 1] == kLf : line_.lastIsLf;
    if (EndsLine(kCr, afterLf)) return cr;
    at = cr + 1;  // a CR right after an LF belongs to the line
  }
}

void LineTracker::CloseLineAt(std::size_t lineEnd) {
  if (lineEnd < size_) {
    line_.NewLine(lineEnd + 1);
    frontier_ = lineEnd + 1;
  } else {
    frontier_ = size_;
    // The line goes on into the next block, where a CR first thing belongs to it after an LF.
    if (size_ > 0) line_.lastIsLf = data_[size_ - 1] == kLf;
  }
}

bool LineTracker::WalkToEnd() {
  if (frontier_ >= size_) return false;
  const void* found = memrchr(data_ + frontier_, kCr, size_ - frontier_);
  if (found != nullptr) {
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
    if (cr > 0 && EndsLine(kCr, data_[cr - 1] == kLf)) {
      line_.NewLine(cr + 1);
      frontier_ = cr + 1;
    }
  }
  Advance(frontier_, size_);
  frontier_ = size_;
  return true;
}

std::size_t LineTracker::CarryFrom(std::size_t carryMax) {
  if (line_.afterCr) {
    line_.lineStart = 0;  // the next line starts with the next block
    return size_;
  }
  std::size_t from = size_ > carryMax ? size_ - carryMax : 0;
  if (from < line_.lineStart) from = line_.lineStart;
  line_.lineStart = 0;
  return from;
}

void LineTracker::Advance(std::size_t from, std::size_t to) {
  std::size_t at = from;
  while (at < to) {
    if (line_.afterCr) {
      line_.afterCr = false;
      if (data_[at] == kLf) line_.lineStart = ++at;
      continue;
    }
    const void* found = std::memchr(data_ + at, kCr, to - at);
    if (found == nullptr) {
      line_.lastIsLf = data_[to - 1] == kLf;
      return;
    }
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
    const bool afterLf = cr > at ? data_[cr - 1] == kLf : line_.lastIsLf;
    if (!EndsLine(kCr, afterLf)) {
      line_.lastIsLf = false;  // the CR belongs to the line
    } else {
      line_.NewLine(cr + 1);
    }
    at = cr + 1;
  }
}

}  // namespace ravlo::logsearch
