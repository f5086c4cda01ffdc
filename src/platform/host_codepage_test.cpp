#include "platform/host_codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace ravlo {
namespace {

// The C library's own converter, the reference the built-in table is checked against; empty when
// `codeset` cannot hold the text.
std::string Iconv(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string source = text;
  char out[64];
  char* in = source.data();
  size_t inLeft = source.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  const bool done = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  return done ? std::string(out, static_cast<size_t>(outPtr - out)) : std::string();
}

bool HaveIconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

TEST(Cp437Table, EveryByteIsTheCharacterIconvGivesIt) {
  if (!HaveIconv("UTF-32LE", "CP437")) GTEST_SKIP() << "the C library has no CP437 converter";
  for (int b = 0; b < 256; ++b) {
    const std::string utf32 = Iconv("UTF-32LE", "CP437", std::string(1, static_cast<char>(b)));
    ASSERT_EQ(utf32.size(), 4u) << b;
    const auto* u = reinterpret_cast<const unsigned char*>(utf32.data());
    const char32_t expected = u[0] | u[1] << 8 | u[2] << 16 | static_cast<char32_t>(u[3]) << 24;
    EXPECT_EQ(Cp437ToCodePoint(static_cast<unsigned char>(b)), expected) << "byte " << b;
    char back = 0;
    ASSERT_TRUE(Cp437FromCodePoint(expected, back)) << "byte " << b;
    EXPECT_EQ(static_cast<unsigned char>(back), b);
  }
}

TEST(Cp437Table, CharactersOutsideTheCodePageHaveNoByte) {
  for (char32_t c :
       std::vector<char32_t>{U'\u20AC', U'\u00E8', U'\u03B2', U'\uFFFD', U'\U0001F600'}) {
    char byte = 0;
    EXPECT_EQ(Cp437FromCodePoint(c, byte),
              !Iconv("CP437", "UTF-32LE", std::string(reinterpret_cast<const char*>(&c), sizeof c))
                   .empty())
        << static_cast<unsigned>(c);
  }
}

// What iconv makes of each cell for a terminal in `codeset`: the code page's character, or for
// a control byte its picture (given in UTF-8), in that code set; the ASCII byte or stand-in
// where the code set has no such character.
std::string IconvShape(const char* codeset, int b, const std::string& picture) {
  std::string shape = b < 32 || b == 127
                          ? Iconv(codeset, "UTF-8", picture)
                          : Iconv(codeset, "CP437", std::string(1, static_cast<char>(b)));
  return shape;
}

const std::vector<std::string> kPictures = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};

TEST(CellShapes, BuiltInCodeSetsGiveWhatIconvGives) {
  if (!HaveIconv("UTF-8", "CP437")) GTEST_SKIP() << "the C library has no CP437 converter";
  for (const char* codeset : {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"}) {
    const CellShapes shapes = ShapesInCodeset(codeset);
    for (int b = 0; b < 256; ++b) {
      const std::string picture = b == 127 ? "\u2302" : b < 32 ? kPictures[b] : "";
      std::string expected = IconvShape(codeset, b, picture);
      if (expected.empty()) {
        // Not in the code set: the frame's stand-ins (the box characters are the ones tried).
        if (b >= 32 && b < 127) {
          expected = std::string(1, static_cast<char>(b));
        } else if (b == 196) {
          expected = "-";
        } else if (b == 205) {
          expected = "=";
        } else if (b == 179 || b == 186) {
          expected = "|";
        } else if (b == 218 || b == 191 || b == 192 || b == 217 || b == 201 || b == 187) {
          expected = "+";
        } else {
          continue;
        }
      }
      EXPECT_EQ(shapes[b], expected) << codeset << " byte " << b;
    }
  }
}

TEST(CellShapes, Cp437TerminalGetsTheBytesAndNoControls) {
  const CellShapes shapes = ShapesInCodeset("IBM437");
  EXPECT_EQ(shapes[0xC4], "\xC4");
  EXPECT_EQ(shapes['A'], "A");
  EXPECT_EQ(shapes[7], "?");
  EXPECT_EQ(shapes[27], "?");
  EXPECT_EQ(shapes[127], "?");
}

// Another code set: iconv's conversion in a dynamic program; a static one loads no conversion
// module and shows what ASCII holds.
TEST(CellShapes, OtherCodeSets) {
  const CellShapes shapes = ShapesInCodeset("KOI8-R");
#ifdef RAVLO_BUILT_IN_CONVERSIONS_ONLY
  EXPECT_EQ(shapes[0xC4], "-");
  EXPECT_EQ(shapes[0xDA], "+");
  EXPECT_EQ(shapes[0x81], "?");
  EXPECT_EQ(shapes['A'], "A");
#else
  if (!HaveIconv("KOI8-R", "UTF-8")) GTEST_SKIP() << "the C library has no KOI8-R converter";
  EXPECT_EQ(shapes[0xC4], Iconv("KOI8-R", "UTF-8", "\u2500"));
  EXPECT_EQ(shapes[0x81], "?");  // KOI8-R has no u with diaeresis
  EXPECT_EQ(shapes['A'], "A");
#endif
}

}  // namespace
}  // namespace ravlo
