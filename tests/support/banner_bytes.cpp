/*
 * Builds the expected banner as raw bytes: a rule line around the version title, then two centred
 * credit lines. Both public functions use the same builder and differ only in the padding.
 */
#include "support/banner_bytes.h"

namespace ravlo::testing {

namespace {

// Code page 437 box-drawing bytes.
constexpr char kSingleHorizontal = '\xC4';  // 196
constexpr char kDoubleHorizontal = '\xCD';  // 205
constexpr char kLeftJoin = '\xB5';          // 181, closes the rule before the title
constexpr char kRightJoin = '\xC6';         // 198, opens the rule after the title

std::string Spaces(int count) {
  return std::string(count, ' ');
}

std::string RuleLine() {
  return std::string(12, kSingleHorizontal) + std::string(11, kDoubleHorizontal) + kLeftJoin +
         "Ravlo/2 2.0" + kRightJoin + std::string(11, kDoubleHorizontal) +
         std::string(12, kSingleHorizontal) + "\r\n";
}

// The 3 extra columns on each side make up for the shorter "Written By" (10 characters against
// 16), so both credit lines are equally wide: 58 with a padding of 21, 60 with 22.
std::string Banner(int creditPadding) {
  return RuleLine() + Spaces(creditPadding + 3) + "Written By" + Spaces(creditPadding + 3) +
         "\r\n" + Spaces(creditPadding) + "Oskar B. Lemmink" + Spaces(creditPadding) + "\r\n";
}

}  // namespace

std::string TitleBannerBytes() {
  return Banner(21);
}

std::string EditorBannerBytes() {
  return Banner(22);
}

}  // namespace ravlo::testing
