// Sequential text files opened under small numbers, read by fields or lines, written by lines.
#pragma once

#include <source_location>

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
// Writes out what is pending and closes; a number that is not open is ignored.
void CloseFile(int number, std::source_location where = std::source_location::current());
// Closes every open file. With `abandon`, files being replaced are discarded instead of
// committed (used when a run fails).
void CloseAllFiles(bool abandon = false);

// For diagnostics: the name of an open file as the program passed it, followed by the Linux path
// it was found under in parentheses when that differs ("DATA\NET.1 (/srv/bbs/data/net.1)").
Text OpenFileNaming(int number);
// For diagnostics: where the host finds a name, as `hostPath`; false with the reason in `whyNot`
// ("no directory DTA in /srv/bbs") when it does not. `directory` looks for a directory.
bool LocateName(const Text& name, bool directory, Text& hostPath, Text& whyNot);
// "written (resolved)", or `written` alone when the two are the same.
Text NamingOf(const Text& written, const Text& resolved);

bool AtEnd(int number, std::source_location where = std::source_location::current());
Text ReadField(int number, std::source_location where = std::source_location::current());
float ReadNumberField(int number, std::source_location where = std::source_location::current());
Text ReadLine(int number, std::source_location where = std::source_location::current());
void WriteLine(int number, const Text& text,
               std::source_location where = std::source_location::current());

}  // namespace ravlo
