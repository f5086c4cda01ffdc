// The words in which the sysop is told what went wrong with a file: the name as the program
// passed it, where the host looked for it, and the system's reason.
#pragma once

#include <string>

#include "base/text.h"

namespace ravlo {

struct HostPath;

// "written (resolved)", or `written` alone when the two are the same.
Text NamingOf(const Text& written, const Text& resolved);

// The name of an open file as the program passed it, with the Linux path it was found under
// when that differs ("DATA\NET.1 (/srv/bbs/data/net.1)"); empty when the number is not open.
Text OpenFileNaming(int number);

// The warning for a file whose lines end in LF alone (`naming` as OpenFileNaming gives it): they
// are not line ends to the program, and `whatFollows` says what that does; then how to convert.
Text LfWithoutCrWarning(const Text& naming, const Text& whatFollows);

// Where the host finds a name, as `hostPath`; false with the reason in `whyNot` ("no directory
// DTA in /srv/bbs") when it does not. `directory` looks for a directory.
bool LocateName(const Text& name, bool directory, Text& hostPath, Text& whyNot);

// Why a look-up failed: "not found in /srv/bbs", "no directory DTA in /srv/bbs", ...
Text WhyPathFails(const HostPath& host);

namespace fileio {

// Note the cause of the failure about to be reported: a name the host could not find or
// accept, or a system refusal (errno) for the file found at `path`.
void NotePathFailure(const Text& name, const HostPath& host);
void NoteRefusal(const Text& name, const std::string& path, int error);
void NoteRefusal(const Text& name, const std::string& path, const Text& why);

}  // namespace fileio

}  // namespace ravlo
