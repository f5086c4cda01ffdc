#include "fileio/number_text.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ravlo::fileio {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool FitsSingle(double value) {
  return std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

bool RadixNumber(const Text& text, std::size_t at, int radix, float& value) {
  double result = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at]);
    if (digit < 0 || digit >= radix) break;
    result = result * radix + digit;
    if (!FitsSingle(result)) return false;
  }
  value = static_cast<float>(result);
  return true;
}

}  // namespace

bool NumberFromText(const Text& text, float& value) {
  value = 0;
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  if (at < text.size() && text[at] == '&') {
    ++at;
    if (at < text.size() && (text[at] == 'H' || text[at] == 'h')) {
      return RadixNumber(text, at + 1, 16, value);
    }
    if (at < text.size() && (text[at] == 'O' || text[at] == 'o')) ++at;
    return RadixNumber(text, at, 8, value);
  }

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // The accepted characters in the form strtof reads (no sign, exponent letter e). The C
  // library's conversion, not std::from_chars: that one asks the floating-point environment for
  // its rounding mode, which would link the maths library into the program for that alone.
  // The number format of the C locale applies: the program never changes LC_NUMERIC.
  std::string number;
  bool anyDigit = false;
  bool point = false;
  bool significant = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      anyDigit = true;
      if (c != '0') significant = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!anyDigit) return true;
  if (at < text.size() &&
      (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
    std::size_t digits = at + 1;
    bool negativeExponent = false;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) {
      negativeExponent = text[digits] == '-';
      ++digits;
    }
    if (digits < text.size() && IsDigit(text[digits])) {
      number += 'e';
      if (negativeExponent) number += '-';
      for (; digits < text.size() && IsDigit(text[digits]); ++digits) number += text[digits];
    }
  }
  if (!significant) return true;  // every digit zero

  // Correctly rounded to single precision; beyond its range an overflow, below it the nearest
  // value (a subnormal number or zero).
  errno = 0;
  const float single = std::strtof(number.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(single)) return false;
  // Too small even for double precision: 0, whatever the sign.
  if (single == 0 && std::strtod(number.c_str(), nullptr) == 0) return true;
  value = negative ? -single : single;
  return true;
}

}  // namespace ravlo::fileio
