#include "fileio/number_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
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
  // The accepted characters in the form std::from_chars reads (no sign, exponent letter e).
  std::string number;
  bool anyDigit = false;
  bool point = false;
  // Decimal magnitude for values too large or small even for double precision.
  long integerDigits = 0;    // significant digits before the point
  long zerosAfterPoint = 0;  // zeros after the point before the first significant digit
  bool significant = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      anyDigit = true;
      if (c != '0') significant = true;
      if (!point && significant) ++integerDigits;
      if (point && !significant) ++zerosAfterPoint;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!anyDigit) return true;
  long exponent = 0;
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
      for (; digits < text.size() && IsDigit(text[digits]); ++digits) {
        number += text[digits];
        if (exponent < 1000000) exponent = exponent * 10 + (text[digits] - '0');
      }
      if (negativeExponent) exponent = -exponent;
    }
  }
  if (!significant) return true;  // every digit zero

  const char* first = number.data();
  const char* last = number.data() + number.size();
  float single = 0;
  if (std::from_chars(first, last, single).ec == std::errc()) {
    value = negative ? -single : single;
    return true;
  }
  // Outside the single-precision range (or in its smallest values): decide from a wider read.
  double wide = 0;
  const std::errc wideError = std::from_chars(first, last, wide).ec;
  if (wideError == std::errc()) {
    if (!FitsSingle(wide)) return false;
    value = static_cast<float>(negative ? -wide : wide);
    return true;
  }
  // Beyond double precision too: too large is an overflow, too small is zero.
  const long magnitude = integerDigits > 0 ? integerDigits + exponent : exponent - zerosAfterPoint;
  return magnitude <= 0;
}

}  // namespace ravlo::fileio
