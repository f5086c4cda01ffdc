/*
 * Runs NumberFromText over two tables, one of texts that must convert to an exact single-precision
 * value and one of texts that must be refused. The tables meet at FLT_MAX, so decimal numbers and
 * those after & are checked on both sides of the limit.
 */
#include "fileio/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <initializer_list>

namespace ravlo::fileio {
namespace {

TEST(NumberFromText, Values) {
  const struct {
    Text text;
    float value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {" \t\n42", 42},
      {"-7", -7},
      {"+7", 7},
      {"1.25", 1.25f},
      {"1.2.3", 1.2f},
      {".5", 0.5f},
      {"5.", 5},
      {"1E3", 1000},
      {"1e3", 1000},
      {"2D-2", 0.02f},
      {"2d+2", 200},
      {"3E", 3},
      {"3E-", 3},
      {"3Ex", 3},
      {"&HFF", 255},
      {"&hff", 255},
      {"&HG", 0},
      {"&O777", 511},
      {"&777", 511},
      {"&78", 7},
      {"&", 0},
      {"-&H10", 0},
      {"0.0E999999", 0},
      {"1E-999999", 0},
      {"0000123", 123},
      {"3.4028234E38", FLT_MAX},
      {"-3.4028234E38", -FLT_MAX},
      // The largest single-precision value written in hexadecimal and octal digits.
      {"&HFFFFFF" + Text(26, '0'), FLT_MAX},
      {"&O377777774" + Text(34, '0'), FLT_MAX},
      {"12345678", 12345678},
      {"1,5", 1},
  };
  for (const auto& c : cases) {
    // A start value that no case expects: a call returning true without storing a result, as for a
    // text without digits, would fail the comparison.
    float value = -99;
    EXPECT_TRUE(NumberFromText(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(NumberFromText, BeyondSinglePrecision) {
  // The exponent's digits are copied as text and never held in an integer, so even
  // 1E999999999999999 reaches strtof and comes back as an overflow.
  for (const Text& text : std::initializer_list<Text>{
           "1E39", "-1E39", "3.5E38", "1D400", "1E999999999999999",
           "999999999999999999999999999999999999999999", "&H1000000000000000000000000000000000",
           // Half a step above the largest value: beyond it, though it would round down to it.
           "&HFFFFFF8" + Text(25, '0')}) {
    float value = 0;
    EXPECT_FALSE(NumberFromText(text, value)) << text;
  }
}

}  // namespace
}  // namespace ravlo::fileio
