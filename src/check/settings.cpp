#include "check/settings.h"

#include "base/program_files.h"
#include "base/text.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "fileio/files.h"
#include "fileio/reading.h"

namespace ravlo {

void LoadSettings(RunState& state) {
  // Read by fields, not lines: a comma ends a value and quotes may hold one.
  {
    FailureHint hint("the settings file is read from the current directory");
    OpenFile(kDataFileNumber, kSettingsFileName, FileMode::ForReading);
  }
  {
    FailureHint hint(
        "it holds the data directory and the callers log, each on a line ending in CR LF; "
        "ravlo CONFIG writes it");
    state.DataDir = ReadField(kDataFileNumber);
    state.LogFile = ReadField(kDataFileNumber);
  }
  CloseFile(kDataFileNumber);

  // Field reading keeps trailing spaces that stood inside quotes.
  state.DataDir = TrimRight(state.DataDir);
  state.LogFile = TrimRight(state.LogFile);

  ShowText("Data Dir=");
  ShowText(state.DataDir);
  ShowText("  File Dir=");
  ShowLine(state.LogFile);

  // File names are appended to the data directory directly.
  if (TextRight(state.DataDir, 1) != "\\") state.DataDir += "\\";
}

}  // namespace ravlo
