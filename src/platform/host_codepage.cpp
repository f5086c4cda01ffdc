// Code page 437 is built in, so that no run needs the C library's loadable conversion modules:
// a static program could only load them from the C library it was built with.
#include "platform/host_codepage.h"

#ifndef RAVLO_BUILT_IN_CONVERSIONS_ONLY
#include <iconv.h>
#endif

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/text.h"

namespace ravlo {

namespace {

// Bytes 128-255 of code page 437 (the lower half is ASCII and the control characters).
constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// What code page 437 shows for the control bytes 0-31 and 127.
constexpr char32_t kControlPictures[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kDeletePicture = 0x2302;

constexpr char32_t CodePointOf(unsigned char byte) {
  return byte < 128 ? static_cast<char32_t>(byte) : kUpperHalf[byte - 128];
}

// (code point, byte), sorted by code point, to look characters up.
using ReverseTable = std::array<std::pair<char32_t, unsigned char>, 256>;
constexpr ReverseTable MakeReverseTable() {
  ReverseTable table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = {CodePointOf(static_cast<unsigned char>(b)), static_cast<unsigned char>(b)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

// The character a cell of byte `b` shows: the picture for a control byte.
char32_t ShownCodePoint(int b) {
  if (b < 32) return kControlPictures[b];
  if (b == 127) return kDeletePicture;
  return Cp437ToCodePoint(static_cast<unsigned char>(b));
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Code page 437 holds nothing beyond the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool IsCp437(const std::string& codeset) {
  return EqualIgnoringCase(codeset, "CP437") || EqualIgnoringCase(codeset, "IBM437") ||
         EqualIgnoringCase(codeset, "437") || EqualIgnoringCase(codeset, "CSPC8CODEPAGE437");
}

bool IsUtf8(const std::string& codeset) {
  return EqualIgnoringCase(codeset, "UTF-8") || EqualIgnoringCase(codeset, "UTF8");
}

// ISO-8859-1 holds exactly the code points below 256.
bool IsLatin1(const std::string& codeset) {
  return EqualIgnoringCase(codeset, "ISO-8859-1") || EqualIgnoringCase(codeset, "ISO8859-1") ||
         EqualIgnoringCase(codeset, "ISO_8859-1") || EqualIgnoringCase(codeset, "LATIN1");
}

// The C library names the C locale's code set ANSI_X3.4-1968.
bool IsAscii(const std::string& codeset) {
  return EqualIgnoringCase(codeset, "ANSI_X3.4-1968") || EqualIgnoringCase(codeset, "ASCII") ||
         EqualIgnoringCase(codeset, "US-ASCII");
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

// What a byte shows where the code set cannot hold its shape: a printable ASCII byte itself,
// otherwise the stand-in.
std::string Fallback(int b) {
  return b >= 32 && b < 127 ? std::string(1, static_cast<char>(b))
                            : AsciiStandIn(static_cast<unsigned char>(b));
}

#ifndef RAVLO_BUILT_IN_CONVERSIONS_ONLY
// Converts UTF-8 with an open descriptor; empty when the code set has no such character.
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
#endif

}  // namespace

char32_t Cp437ToCodePoint(unsigned char byte) {
  return CodePointOf(byte);
}

bool Cp437FromCodePoint(char32_t codePoint, char& byte) {
  static constexpr ReverseTable kFrom = MakeReverseTable();
  auto it = std::lower_bound(kFrom.begin(), kFrom.end(),
                             std::pair<char32_t, unsigned char>{codePoint, 0});
  if (it == kFrom.end() || it->first != codePoint) return false;
  byte = static_cast<char>(it->second);
  return true;
}

CellShapes ShapesInCodeset(const std::string& codeset) {
  CellShapes shapes;
  if (IsCp437(codeset)) {
    for (int b = 0; b < 256; ++b) shapes[b] = std::string(1, static_cast<char>(b));
    // Raw control bytes would act on the terminal instead of showing.
    for (int b = 0; b < 32; ++b) shapes[b] = "?";
    shapes[127] = "?";
    return shapes;
  }
  if (IsUtf8(codeset)) {
    for (int b = 0; b < 256; ++b) shapes[b] = Utf8(ShownCodePoint(b));
    return shapes;
  }
  if (IsLatin1(codeset) || IsAscii(codeset)) {
    const char32_t limit = IsLatin1(codeset) ? 256 : 128;
    for (int b = 0; b < 256; ++b) {
      const char32_t shown = ShownCodePoint(b);
      shapes[b] = shown < limit ? std::string(1, static_cast<char>(shown)) : Fallback(b);
    }
    return shapes;
  }
#ifdef RAVLO_BUILT_IN_CONVERSIONS_ONLY
  for (int b = 0; b < 256; ++b) shapes[b] = Fallback(b);
#else
  iconv_t fromUtf8 = iconv_open(codeset.c_str(), "UTF-8");
  for (int b = 0; b < 256; ++b) {
    shapes[b] = Convert(fromUtf8, Utf8(ShownCodePoint(b)));
    if (shapes[b].empty()) shapes[b] = Fallback(b);
  }
  if (fromUtf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf8);
#endif
  return shapes;
}

}  // namespace ravlo
