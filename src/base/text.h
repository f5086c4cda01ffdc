// Text operations shared by every part of the program. Texts are byte strings in code page 437;
// positions are 1-based, as the sysop-facing rules are written that way.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>

namespace ravlo {

using Text = std::string;

// The most characters a text may hold.
inline constexpr long kLongestText = 32767;
// The most characters of a text read from a file or a line of piped input (1 MiB): far beyond
// any real field, line or answer, and small enough that whatever a file or a pipe holds the run
// stays within a few megabytes. Beyond it the run ends with "Out of string space".
inline constexpr std::size_t kLongestReadText = 1024 * 1024;
// The most characters of a typed line: a key that would make it longer is refused, and what a
// longer line of piped input holds beyond it is dropped.
inline constexpr std::size_t kLongestTypedLine = 255;

// Number of characters.
long TextLength(const Text& text);
// Position of the first exact occurrence of `searched`, 0 when there is none. An empty `text`
// gives 0 even for an empty `searched`; an empty `searched` in a non-empty text gives 1.
long FindText(const Text& text, const Text& searched);
// Up to `length` characters from `start` on. A start below 1 or a negative length ends the run
// with "Illegal function call" (reported at the caller's location).
Text TextMid(const Text& text, long start, long length,
             std::source_location where = std::source_location::current());
Text TextLeft(const Text& text, long count,
              std::source_location where = std::source_location::current());
Text TextRight(const Text& text, long count,
               std::source_location where = std::source_location::current());
// Without trailing spaces (byte 32 only).
Text TrimRight(const Text& text);
// a-z to A-Z, every other byte unchanged.
Text UpperCase(const Text& text);
// A-Z to a-z, every other byte unchanged.
Text LowerCase(const Text& text);
// Whether the two texts are equal when a-z and A-Z are taken alike (every other byte exactly).
bool EqualIgnoringCase(const Text& a, const Text& b);

}  // namespace ravlo
