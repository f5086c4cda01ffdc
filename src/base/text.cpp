/*
 * Implements the 1-based text operations on top of std::string, whose positions start at 0. Bad
 * positions and counts end the run through FailRun, with the caller's location passed along.
 * Letter case works on byte ranges alone, so the locale has no influence.
 */
#include "base/text.h"

#include "base/failure.h"

namespace ravlo {

long TextLength(const Text& text) {
  return static_cast<long>(text.size());
}

long FindText(const Text& text, const Text& searched) {
  // std::string finds an empty text at 0 even in an empty one, which would come out as position 1.
  if (text.empty()) return 0;
  const Text::size_type found = text.find(searched);
  return found == Text::npos ? 0 : static_cast<long>(found) + 1;
}

Text TextMid(const Text& text, long start, long length, std::source_location where) {
  if (start < 1 || length < 0) FailRun(FailureCode::IllegalFunctionCall, where);
  const auto from = static_cast<unsigned long>(start - 1);
  // substr throws when it starts beyond the end, so such a start is answered here; a length that
  // is too long it cuts itself.
  if (from >= text.size()) return Text();
  return text.substr(from, static_cast<unsigned long>(length));
}

Text TextLeft(const Text& text, long count, std::source_location where) {
  if (count < 0) FailRun(FailureCode::IllegalFunctionCall, where);
  return text.substr(0, static_cast<unsigned long>(count));
}

Text TextRight(const Text& text, long count, std::source_location where) {
  if (count < 0) FailRun(FailureCode::IllegalFunctionCall, where);
  const auto wanted = static_cast<unsigned long>(count);
  // Without this, the unsigned subtraction below would wrap: 5 characters wanted of "ab" is 2 - 5.
  if (wanted >= text.size()) return text;
  return text.substr(text.size() - wanted);
}

Text TrimRight(const Text& text) {
  const Text::size_type last = text.find_last_not_of(' ');
  return last == Text::npos ? Text() : text.substr(0, last + 1);
}

Text UpperCase(const Text& text) {
  Text result = text;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool EqualIgnoringCase(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (Text::size_type i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
    if (x != y) return false;
  }
  return true;
}

Text LowerCase(const Text& text) {
  Text result = text;
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace ravlo
