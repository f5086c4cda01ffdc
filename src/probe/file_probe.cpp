#include "probe/file_probe.h"

#include "base/failure_cause.h"
#include "base/program_files.h"
#include "fileio/commands.h"
#include "fileio/files.h"
#include "fileio/reading.h"

namespace ravlo {

namespace {

bool LineHoldsBoth(const Text& line, const Text& first, const Text& second) {
  return FindText(line, first) != 0 && FindText(line, second) != 0;
}

}  // namespace

void FileProbe(const Text& name, std::int32_t& found, const Text& directory) {
  found = 0;

  Text base;
  Text extension;
  long point = FindText(name, ".");
  if (point != 0) {
    base = TextLeft(name, point - 1);
    extension = TextRight(name, TextLength(name) - point);
  }

  // The whole directory is listed; the command processor decides how names look in it.
  const Text listing = "dir " + directory + " > " + kListingFileName;
  RunCommand(listing);

  const Text upperBase = UpperCase(base);
  const Text upperExtension = UpperCase(extension);
  const Text lowerBase = LowerCase(base);
  const Text lowerExtension = LowerCase(extension);

  // Only the listing this command wrote: the command removed whatever stood there before.
  FailureHint hint("the listing that \"" + listing + "\" writes");
  OpenOwnFile(kListingFileNumber, kListingFileName);
  while (!AtEnd(kListingFileNumber)) {
    Text line = ReadLine(kListingFileNumber);
    if (LineHoldsBoth(line, upperBase, upperExtension) ||
        LineHoldsBoth(line, lowerBase, lowerExtension) || LineHoldsBoth(line, base, extension)) {
      found = 1;
      break;
    }
  }
  // The listing stays on disk; the closing step of the run deletes it.
  CloseFile(kListingFileNumber);
}

}  // namespace ravlo
