// The log search over a file open for reading: it reads on as a loop of AtEnd and ReadLine
// would, and leaves the file right after the matching line.
#pragma once

#include <cstddef>
#include <source_location>

#include "base/text.h"

namespace ravlo::fileio {

// What becomes of the file after the search.
enum class AfterMatch {
  kReadOn,  // left right after the matching line, or at its end
  kClose,   // closed at once: the rest of a matching line is never read
};

// The search of FindLineWithBoth with the largest read chosen by the caller (tests), then
// `after`.
bool SearchOpenFile(int number, const Text& first, const Text& second, std::size_t blockSize,
                    AfterMatch after, std::source_location where);

}  // namespace ravlo::fileio

namespace ravlo {

// Reads the file open for reading under `number` on from where it stands, as a loop of AtEnd
// and ReadLine would, and stops after the first line in which FindText finds both `first` and
// `second`: true then. Otherwise false, with the file at its end. Read errors end the run as
// ReadLine's do; a number that is not open is failure 52, one open for writing 62.
bool FindLineWithBoth(int number, const Text& first, const Text& second,
                      std::source_location where = std::source_location::current());

// The same answer, for a caller that closes the file right after: the file is closed, and once
// a line holds both pieces nothing more is read, not even the rest of that line (so that a read
// error there, which would have ended the run, is never met). `lfWithoutCr` tells whether the
// search saw an LF that no CR comes before (it looks at the first LF of each block it reads).
bool FindLineWithBothAndClose(int number, const Text& first, const Text& second, bool& lfWithoutCr,
                              std::source_location where = std::source_location::current());

}  // namespace ravlo
