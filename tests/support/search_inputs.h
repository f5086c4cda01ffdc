// Random inputs for the tests of the log search, in memory and over an open file: bytes and
// pieces from a small alphabet, so that pieces, line ends, NULs and bytes 26 meet often.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace ravlo::testing {

// A log and the two pieces searched for in it.
struct SearchCase {
  std::string data;
  std::string name;
  std::string tag;
};

// Random bytes from a small alphabet, so that pieces, line ends, NULs and bytes 26 meet often.
inline std::string RandomBytes(std::mt19937& random, std::size_t length, bool withEndMark) {
  static const std::string kAlphabet = std::string("@12 ALPHAx\r\n\r\n\0@12 ", 19);
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size());  // size(): a byte 26
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t at = pick(random);
    if (at == kAlphabet.size()) {
      out += withEndMark && random() % 8 == 0 ? '\x1a' : 'q';
    } else {
      out += kAlphabet[at];
    }
  }
  return out;
}

inline std::string RandomPiece(std::mt19937& random, bool lineBreaks) {
  static const std::string kPieces[] = {"@12 ", "ALPHA", "A",  "@",  "12",  "LPH",
                                        "@1",   "2 A",   "AA", "@@", "AAA", "1212"};
  static const std::string kBreaking[] = {"\n\r", "A\n", "\n", "x\r", "\r"};
  if (lineBreaks && random() % 4 == 0) return kBreaking[random() % 5];
  return kPieces[random() % 12];
}

// At least `length` bytes of the two pieces in random turns, each followed by a joint: nothing, a
// line end of either kind or half of one, a plain byte, and (with `withEndMark`) NUL or byte 26,
// so that the pieces meet at every kind of boundary.
inline std::string PiecesJoined(std::mt19937& random, const std::string& first,
                                const std::string& second, std::size_t length, bool withEndMark) {
  using namespace std::string_literals;
  static const std::string kJoints[] = {"", "\r\n", "\r", "\n", "\n\r", "x", "\0"s, "\x1a"};
  std::string out;
  while (out.size() < length) {
    out += random() % 2 ? first : second;
    out += kJoints[random() % (withEndMark ? 8 : 7)];
  }
  return out;
}

}  // namespace ravlo::testing
