/*
 * Tests the text operations at their edges: positions before, at and beyond the ends, empty texts,
 * and bytes next to the letter ranges. Results are compared directly, while calls that must end
 * the run go through FailureOf, which yields the failure code. The last test repeats the position
 * arithmetic on a long text.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "support/run_end_fixture.h"

namespace ravlo {
namespace {

using testing::FailureOf;

// NETWORKID=7 fills positions 1 to 11 and the space is 12, so FORCE starts at 13. The last row
// holds a zero byte, hence the explicit lengths.
TEST(FindText, Positions) {
  const struct {
    Text text, searched;
    long position;
  } cases[] = {
      {"NETWORKID=7 FORCE", "FORCE", 13},
      {"abcabc", "c", 3},
      {"abc", "abcd", 0},
      {"ABC", "b", 0},  // letter case matters
      {"", "", 0},      // an empty text holds nothing, not even the empty text
      {"", "a", 0},
      {"x", "", 1},
      {Text("a\0b", 3), Text("\0b", 2), 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(c.text, c.searched), c.position) << c.text << " / " << c.searched;
  }
}

// A start beyond the end gives an empty text and no failure; only starts below 1 fail.
TEST(TextMid, Ranges) {
  const struct {
    long start, length;
    Text result;
  } cases[] = {
      {1, 3, "abc"}, {2, 2, "bc"}, {5, 1, "e"}, {5, 10, "e"},
      {6, 1, ""},    {99, 1, ""},  {3, 0, ""},  {1, 100, "abcde"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextMid("abcde", c.start, c.length), c.result) << c.start << "," << c.length;
  }
}

TEST(TextLeftRight, Counts) {
  EXPECT_EQ(TextLeft("abcde", 2), "ab");
  EXPECT_EQ(TextLeft("abcde", 0), "");
  EXPECT_EQ(TextLeft("ab", 5), "ab");
  EXPECT_EQ(TextRight("abcde", 2), "de");
  EXPECT_EQ(TextRight("abcde", 0), "");
  EXPECT_EQ(TextRight("ab", 5), "ab");
}

class TextFailures : public testing::BareRunEndTest {};

TEST_F(TextFailures, BadPositionsAndCountsAreIllegalFunctionCalls) {
  EXPECT_EQ(FailureOf([] { TextMid("abc", 0, 1); }), 5);
  EXPECT_EQ(FailureOf([] { TextMid("abc", -3, 1); }), 5);
  EXPECT_EQ(FailureOf([] { TextMid("abc", 1, -1); }), 5);
  // The start is checked before the text is looked at, so position 0 fails even when nothing is
  // asked for.
  EXPECT_EQ(FailureOf([] { TextMid("", 0, 0); }), 5);
  EXPECT_EQ(FailureOf([] { TextLeft("abc", -1); }), 5);
  EXPECT_EQ(FailureOf([] { TextRight("abc", -1); }), 5);
}

TEST(TrimRight, OnlySpacesAtTheEnd) {
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimRight("a\t"), "a\t");
  EXPECT_EQ(TrimRight("a\t "), "a\t");
  EXPECT_EQ(TrimRight("   "), "");
  EXPECT_EQ(TrimRight(""), "");
}

TEST(LetterCase, OnlyAsciiLettersChange) {
  // @ and [ enclose A-Z, ` and { enclose a-z, so a range that is one too wide changes one of them.
  const Text mixed = "aZ09 {}@[`\x84\x8e\xe1";
  EXPECT_EQ(UpperCase(mixed), "AZ09 {}@[`\x84\x8e\xe1");
  EXPECT_EQ(LowerCase(mixed), "az09 {}@[`\x84\x8e\xe1");
}

TEST(LetterCase, EqualIgnoringCaseTakesOnlyAsciiLettersAlike) {
  EXPECT_TRUE(EqualIgnoringCase("Vnet.Exe", "VNET.EXE"));
  EXPECT_TRUE(EqualIgnoringCase("", ""));
  EXPECT_FALSE(EqualIgnoringCase("vnet", "vnet.exe"));
  // @ and ` sit next to A and a; the bytes above 127 are compared exactly.
  EXPECT_FALSE(EqualIgnoringCase("@", "`"));
  EXPECT_FALSE(EqualIgnoringCase("\x84", "\x8e"));
  // These differ by 32, just as A and a do, so a comparison that merely ignored that bit would
  // match them.
  EXPECT_FALSE(EqualIgnoringCase("[", "{"));
}

TEST(LongTexts, BeyondThirtyTwoThousandCharacters) {
  // 40000 is above 32767, the largest signed 16-bit number, so lengths and positions kept in 16
  // bits would fail here.
  const Text big = Text(40000, 'x') + "END";
  EXPECT_EQ(TextLength(big), 40003);
  EXPECT_EQ(FindText(big, "END"), 40001);
  EXPECT_EQ(TextMid(big, 40001, 5), "END");
  EXPECT_EQ(TextRight(big, 3), "END");
}

}  // namespace
}  // namespace ravlo
