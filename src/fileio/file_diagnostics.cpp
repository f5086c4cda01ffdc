/*
 * Builds the texts that explain a file failure in two halves: which file is meant, from NamingOf,
 * and why it failed, from WhyPathFails or strerror. The Note functions join the halves and hand
 * them to NoteFailureCause, so they have to run before the failure is reported. LocateName gives
 * the reason back to its caller instead and notes nothing.
 */
#include "fileio/file_diagnostics.h"

#include <cstring>
#include <string>

#include "base/failure_cause.h"
#include "fileio/file_table.h"
#include "platform/dos_names.h"
#include "platform/host_paths.h"

namespace ravlo {

Text NamingOf(const Text& written, const Text& resolved) {
  // A data directory written with a slash at its end gets a backslash appended: the name
  // rules read the two as one separator, and so does the sysop.
  Text shown = QuotedData(written);
  // "DATA/\NET.1" becomes "DATA/NET.1". The search resumes behind the slash, so one backslash at
  // most is dropped for each slash.
  for (size_t at = shown.find("/\\"); at != Text::npos; at = shown.find("/\\", at + 1)) {
    shown.erase(at + 1, 1);
  }
  return resolved.empty() || resolved == shown ? shown : shown + " (" + resolved + ")";
}

Text OpenFileNaming(int number) {
  const fileio::FileEntry* file = fileio::FindOpenFile(number);
  if (file == nullptr) return Text();
  return NamingOf(file->name, file->path);
}

Text LfWithoutCrWarning(const Text& naming, const Text& whatFollows) {
  return naming + ": LF line ends without CR, so " + whatFollows +
         "; convert it to CR LF line ends (unix2dos, or sed -i 's/$/\\r/')";
}

namespace {

// A copy passed over, so that the sysop who rotated or backed up the file sees why it is missing.
Text CopyPassedOver(const HostPath& host) {
  // Empty when there is no copy, so that callers can append the result unconditionally.
  if (host.copy.empty()) return Text();
  return "; " + host.copy + " there is a copy and is not read in its place";
}

}  // namespace

Text WhyPathFails(const HostPath& host) {
  // The part of the name that failed is the sysop's data; the directories are the system's.
  const Text component = QuotedData(host.component);
  // strerror has a text for 0 too, which would read as a reason where there is none.
  const Text reason = host.error != 0 ? Text(std::strerror(host.error)) : Text();
  switch (host.problem) {
    case PathProblem::None:
      break;
    case PathProblem::BadName:
      // An empty component marks a path that is too long; otherwise it holds the refused
      // character.
      if (host.component.empty())
        return "the full path is longer than " + std::to_string(kLongestFullPath) + " characters";
      return "the character \"" + component + "\" is not allowed in a file name";
    case PathProblem::OtherDrive:
      return "there is no drive " + component + " (C: is the root of the file system)";
    case PathProblem::PathNotFound:
      // With `searched` empty there is no directory to name, so both such cases come before the
      // messages that use it, the narrower one first.
      if (host.searched.empty() && host.directoryNameBeyondPathLimit) {
        return "the current directory's name has " + std::to_string(kHostPathLimit) +
               " characters or more, beyond the system's path limit, and cannot be read from the "
               "directories above it (" +
               reason + ")";
      }
      if (host.searched.empty()) return "the current directory cannot be told (" + reason + ")";
      // Tested before `error`, which would otherwise turn this into "cannot be read". The root is
      // special so that "/" and "etc" give "/etc", not "//etc".
      if (host.notDirectory) {
        return (host.searched == "/" ? "/" : host.searched + "/") + component +
               " is not a directory";
      }
      if (host.error != 0) return "directory " + host.searched + " cannot be read (" + reason + ")";
      return "no directory " + component + " in " + host.searched + CopyPassedOver(host);
    case PathProblem::FileNotFound:
      // A directory that could not be read does not show that the file is missing.
      if (host.error != 0) return "directory " + host.searched + " cannot be read (" + reason + ")";
      return "not found in " + host.searched + CopyPassedOver(host);
  }
  return Text();
}

bool LocateName(const Text& name, bool directory, Text& hostPath, Text& whyNot) {
  // Both results are cleared first, so a caller's old text never survives in the one left unset.
  hostPath.clear();
  whyNot.clear();
  const HostPath host =
      ResolveFileName(name, directory ? PathUse::Directory : PathUse::ExistingFile);
  if (host.problem != PathProblem::None) {
    whyNot = WhyPathFails(host);
    return false;
  }
  hostPath = host.path;
  return true;
}

namespace fileio {

void NotePathFailure(const Text& name, const HostPath& host) {
  // No path was found, so the empty one makes NamingOf show the name alone.
  NoteFailureCause(NamingOf(name, ""), WhyPathFails(host));
}

void NoteRefusal(const Text& name, const std::string& path, int error) {
  // The char pointer from strerror converts to Text, which selects the overload below.
  NoteRefusal(name, path, std::strerror(error));
}

void NoteRefusal(const Text& name, const std::string& path, const Text& why) {
  NoteFailureCause(NamingOf(name, path), why);
}

}  // namespace fileio

}  // namespace ravlo
