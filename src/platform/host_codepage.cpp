// The mapping comes from the C library's own code page 437 converter, asked once for all 256
// bytes, so the program carries no table of its own.
#include "platform/host_codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/text.h"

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

namespace {

// What CP437 shows for the bytes that iconv passes through as control codes.
constexpr const char* kControlShapes[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
constexpr const char* kDeleteShape = "\u2302";

bool IsCp437(const std::string& codeset) {
  return EqualIgnoringCase(codeset, "CP437") || EqualIgnoringCase(codeset, "IBM437") ||
         EqualIgnoringCase(codeset, "437") || EqualIgnoringCase(codeset, "CSPC8CODEPAGE437");
}

// Converts with an open descriptor; empty when the code set has no such character.
std::string Convert(iconv_t cd, const std::string& from) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string source = from;
  char out[32];
  char* in = source.data();
  size_t inLeft = source.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
  char* flushPtr = outPtr;
  if (iconv(cd, nullptr, nullptr, &flushPtr, &outLeft) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(flushPtr - out));
}

// A code set without the box-drawing characters still gets a readable frame.
std::string AsciiStandIn(unsigned char byte) {
  switch (byte) {
    case 179:
    case 186:
      return "|";
    case 196:
      return "-";
    case 205:
      return "=";
    case 218:
    case 191:
    case 192:
    case 217:
    case 181:
    case 198:
    case 195:
    case 180:
    case 194:
    case 193:
    case 197:
    case 201:
    case 187:
    case 200:
    case 188:
      return "+";
    default:
      return "?";
  }
}

}  // namespace

CellShapes ShapesInCodeset(const std::string& codeset) {
  CellShapes shapes;
  if (IsCp437(codeset)) {
    for (int b = 0; b < 256; ++b) shapes[b] = std::string(1, static_cast<char>(b));
    // Raw control bytes would act on the terminal instead of showing.
    for (int b = 0; b < 32; ++b) shapes[b] = "?";
    shapes[127] = "?";
    return shapes;
  }
  iconv_t fromCp437 = iconv_open(codeset.c_str(), "CP437");
  bool utf8 = EqualIgnoringCase(codeset, "UTF-8") || EqualIgnoringCase(codeset, "UTF8");
  iconv_t fromUtf8 = utf8 ? reinterpret_cast<iconv_t>(-1) : iconv_open(codeset.c_str(), "UTF-8");
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    std::string shape;
    if (b < 32 || b == 127) {
      std::string glyph = b == 127 ? kDeleteShape : kControlShapes[b];
      shape = utf8 ? glyph : Convert(fromUtf8, glyph);
    } else {
      shape = Convert(fromCp437, std::string(1, static_cast<char>(byte)));
    }
    if (shape.empty())
      shape = b >= 32 && b < 127 ? std::string(1, static_cast<char>(b)) : AsciiStandIn(byte);
    shapes[b] = shape;
  }
  if (fromCp437 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromCp437);
  if (fromUtf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf8);
  return shapes;
}

}  // namespace ravlo
