// The mapping comes from the C library's own code page 437 converter, asked once for all 256
// bytes, so the program carries no table of its own.
#include "platform/host_codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ravlo {

namespace {

struct Cp437Table {
  std::array<char32_t, 256> toUnicode{};
  // (code point, byte), sorted by code point, to look characters up.
  std::array<std::pair<char32_t, unsigned char>, 256> fromUnicode{};
};

char32_t DecodeOne(iconv_t cd, unsigned char byte) {
  char in = static_cast<char>(byte);
  char out[8];
  char* inPtr = &in;
  size_t inLeft = 1;
  char* outPtr = out;
  size_t outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
      outLeft != sizeof out - 4) {
    return byte;  // cannot happen with a C library that knows the code page
  }
  unsigned char* u = reinterpret_cast<unsigned char*>(out);
  return static_cast<char32_t>(u[0]) | static_cast<char32_t>(u[1]) << 8 |
         static_cast<char32_t>(u[2]) << 16 | static_cast<char32_t>(u[3]) << 24;
}

Cp437Table BuildTable() {
  Cp437Table table;
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  for (int b = 0; b < 256; ++b) {
    // Without the converter, keep the ASCII half at least.
    table.toUnicode[b] = cd == reinterpret_cast<iconv_t>(-1)
                             ? (b < 128 ? static_cast<char32_t>(b) : U'\uFFFD')
                             : DecodeOne(cd, static_cast<unsigned char>(b));
    table.fromUnicode[b] = {table.toUnicode[b], static_cast<unsigned char>(b)};
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  std::sort(table.fromUnicode.begin(), table.fromUnicode.end());
  return table;
}

const Cp437Table& Table() {
  static const Cp437Table table = BuildTable();
  return table;
}

}  // namespace

bool Cp437FromCodePoint(char32_t codePoint, char& byte) {
  const auto& from = Table().fromUnicode;
  auto it =
      std::lower_bound(from.begin(), from.end(), std::pair<char32_t, unsigned char>{codePoint, 0});
  if (it == from.end() || it->first != codePoint) return false;
  byte = static_cast<char>(it->second);
  return true;
}

}  // namespace ravlo
