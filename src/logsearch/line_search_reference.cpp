// The byte-by-byte line search: simple on purpose, for pieces that hold a CR or an LF, and the
// independent reference the tests hold the fast search against.
#include "logsearch/line_search_reference.h"

#include <vector>

#include "base/text_bytes.h"

namespace ravlo::logsearch {

namespace {

// Knuth-Morris-Pratt matching of one piece within the current line, byte by byte.
class StreamMatcher {
 public:
  explicit StreamMatcher(std::string_view piece) : piece_(piece), fail_(piece.size() + 1, 0) {
    for (std::size_t i = 1, k = 0; i < piece.size(); ++i) {
      while (k > 0 && piece[i] != piece[k]) k = fail_[k];
      if (piece[i] == piece[k]) ++k;
      fail_[i + 1] = k;
    }
  }
  void Reset() {
    matched_ = 0;
    found_ = false;
  }
  // Feeds one byte of the line; `nonEmpty` tells whether the line holds any byte yet.
  bool found(bool nonEmpty) const { return piece_.empty() ? nonEmpty : found_; }
  void Feed(char byte) {
    if (piece_.empty() || found_) return;
    while (matched_ > 0 && byte != piece_[matched_]) matched_ = fail_[matched_];
    if (byte == piece_[matched_]) ++matched_;
    if (matched_ == piece_.size()) found_ = true;
  }

 private:
  std::string_view piece_;
  std::vector<std::size_t> fail_;
  std::size_t matched_ = 0;
  bool found_ = false;
};

}  // namespace

SearchEnd SearchLinesByteByByte(ByteSource& source, std::string_view first, std::string_view second,
                                std::size_t blockSize, FirstLineWatch* watch) {
  SearchEnd end;
  std::vector<char> block(blockSize == 0 ? 1 : blockSize);
  StreamMatcher firstMatcher(first);
  StreamMatcher secondMatcher(second);
  bool afterCr = false;
  bool lastIsLf = false;
  bool nonEmpty = false;
  bool found = false;
  bool told = false;
  int before = -1;  // the data byte before this one
  const auto facts = [&] {
    return LineFacts{firstMatcher.found(nonEmpty), secondMatcher.found(nonEmpty)};
  };
  const auto tell = [&](LineFacts lineFacts) {
    if (!told && watch != nullptr) watch->FirstLineKnown(lineFacts);
    told = true;
  };
  // Every way out: the facts of the line open there.
  const auto finish = [&]() -> SearchEnd {
    end.openLine = facts();
    if (!end.firstLineEnded) end.firstLine = end.openLine;
    tell(end.firstLine);
    return end;
  };
  for (;;) {
    const std::size_t got = source.Read(block.data(), block.size());
    if (got == 0) return finish();
    for (std::size_t i = 0; i < got; ++i) {
      const char byte = block[i];
      if (byte == kEndOfData) {
        end.endMark = true;
        return finish();
      }
      if (byte == kNul) continue;
      if (byte == kLf && before != kCr) end.lfWithoutCr = true;
      before = static_cast<unsigned char>(byte);
      if (afterCr) {
        afterCr = false;
        if (byte == kLf) {
          if (found) {
            end.rest.assign(block.data() + i + 1, got - i - 1);
            return finish();
          }
          continue;
        }
      }
      if (found) {
        // The matching line is over; what follows is the rest.
        end.rest.assign(block.data() + i, got - i);
        return finish();
      }
      if (EndsLine(byte, lastIsLf)) {
        if (!end.firstLineEnded) {
          end.firstLineEnded = true;
          end.firstLine = facts();
          tell(end.firstLine);
        }
        afterCr = true;
        lastIsLf = false;
        nonEmpty = false;
        firstMatcher.Reset();
        secondMatcher.Reset();
        continue;
      }
      lastIsLf = byte == kLf;
      nonEmpty = true;
      firstMatcher.Feed(byte);
      secondMatcher.Feed(byte);
      if (firstMatcher.found(nonEmpty) && secondMatcher.found(nonEmpty)) {
        // Found: read on to the end of this line within what has been read.
        end.found = true;
        found = true;
        for (++i; i < got; ++i) {
          const char next = block[i];
          if (next == kEndOfData) {
            end.endMark = true;
            return finish();
          }
          if (next == kNul) continue;
          if (next == kLf && before != kCr) end.lfWithoutCr = true;
          before = static_cast<unsigned char>(next);
          if (EndsLine(next, lastIsLf)) {
            afterCr = true;
            break;
          }
          lastIsLf = next == kLf;
        }
        if (i >= got) {
          if (afterCr) {
            end.lineEndPending = true;
          } else {
            end.lineGoesOn = true;
            end.lastIsLf = lastIsLf;
          }
          return finish();
        }
      }
    }
    if (found) {
      if (afterCr) end.lineEndPending = true;
      return finish();
    }
  }
}

}  // namespace ravlo::logsearch
