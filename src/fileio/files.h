// Sequential text files opened under small numbers and written by lines (reading.h reads them
// by fields and lines).
#pragma once

#include <source_location>
#include <string>

#include "base/text.h"

namespace ravlo {

enum class FileMode {
  ForReading,
  ForWriting,
  // Written to a temporary file beside the target, which takes the target's place only when the
  // file is closed normally; a run that fails while writing leaves the old file untouched.
  ForReplacing,
};

void OpenFile(int number, const Text& name, FileMode mode,
              std::source_location where = std::source_location::current());
// Opens for reading a scratch file of the run's own: only the entry under the name itself (in
// any letter case, never a longer name that shortens to it), never through a link, and only a
// regular file. A missing file is 53; a link, FIFO, device or directory there is 75.
void OpenOwnFile(int number, const Text& name,
                 std::source_location where = std::source_location::current());
// Writes out what is pending and closes; a number that is not open is ignored.
void CloseFile(int number, std::source_location where = std::source_location::current());
// Closes every open file. With `abandon`, files being replaced are discarded instead of
// committed (used when a run fails).
void CloseAllFiles(bool abandon = false);

// Whether what has been read of the file open under `number` held an LF that no CR comes
// before: line ends of another system, which the readers do not take for line ends. False when
// the number is not open.
bool SawLfWithoutCr(int number);

// Whether nothing is left to read: the end of the file, or a byte 26.
bool AtEnd(int number, std::source_location where = std::source_location::current());
void WriteLine(int number, const Text& text,
               std::source_location where = std::source_location::current());

namespace fileio {

// OpenFile after the name has been turned into the Linux path `path`: the number checks, the
// conflict checks and the open itself. `ownFileOnly`: never through a link, a regular file only.
void OpenResolvedFile(int number, const Text& name, const std::string& path, FileMode mode,
                      std::source_location where, bool ownFileOnly = false);

}  // namespace fileio

}  // namespace ravlo
