#include "editor/config_editor.h"

#include <cstdint>

#include "base/failure.h"
#include "base/program_files.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "editor/editor_questions.h"
#include "fileio/files.h"
#include "fileio/reading.h"
#include "fileio/run_lock.h"
#include "probe/file_probe.h"
#include "screens/screens.h"

namespace ravlo {

namespace {

// Set once from the probe, before the first screen; it never changes afterwards.
enum class EditorMode { HaveSettings, NoSettings };

const Text kExampleLine = "Use Full Path Name - Ex. C:\\vbbs\\data\\callers.lst";

// Reads the two values as whole lines, so commas, quotes and spaces around them are kept; the
// backslash test therefore looks at the line's true last character.
EditorMode LoadSettingsForEditing(RunState& state) {
  std::int32_t found = 0;
  // A check's probe would replace the listing under ours; the turn ends before anything is asked.
  TakeProbeTurn();
  FileProbe(kSettingsFileName, found, ".");
  EndProbeTurn();
  if (found == 0) return EditorMode::NoSettings;

  OpenFile(kEditorSettingsFileNumber, kSettingsFileName, FileMode::ForReading);
  {
    FailureHint hint("the editor reads two lines, each ending in CR LF");
    state.DataDir = ReadLine(kEditorSettingsFileNumber);
    state.LogFile = ReadLine(kEditorSettingsFileNumber);
  }
  CloseFile(kEditorSettingsFileNumber);
  if (TextRight(state.DataDir, 1) != "\\") {
    if (TextLength(state.DataDir) >= kLongestText) {
      NoteFailureCause(kSettingsFileName, "its first line has no room left for a backslash (" +
                                              std::to_string(kLongestText) + " characters)");
      FailRun(FailureCode::IllegalFunctionCall);
    }
    state.DataDir += "\\";
  }
  return EditorMode::HaveSettings;
}

void ShowFirstScreen() {
  ClearScreen();
  ShowEditorBanner();
  ShowLine("");
}

// Without settings a value must be typed and confirmed; with settings the old value stays
// unless a new one is confirmed. A declined confirmation always asks the question again.
void AskDataDir(RunState& state, EditorMode mode) {
  for (;;) {
    ShowText(" Path to your DATA directory");
    Text value;
    if (mode == EditorMode::NoSettings) {
      ShowText(":");
      value = AskText("");
      if (value.empty()) continue;
    } else {
      ShowText(" is: ");
      ShowLine(state.DataDir);
      if (!AskChange()) return;
      ShowLine("");
      value = AskText("New Path to DATA directory: ");
      if (value.empty()) return;
    }
    if (AskConfirmValue(value)) {
      state.DataDir = value;
      return;
    }
  }
}

void ShowLogSuggestions() {
  ShowLine("");
  ShowLine("");
  ShowLine("Suggested Files to use:");
  ShowLine("Callers.lst or bbs.log");
  ShowLine(kExampleLine);
  ShowLine("");
  ShowText("Filename you");
}

// Unlike the data directory, a declined new log path with settings present keeps the old path
// and moves on to the summary instead of asking again.
void AskLogFile(RunState& state, EditorMode mode) {
  if (mode == EditorMode::NoSettings) {
    for (;;) {
      ShowLogSuggestions();
      ShowText(" want to use: ");
      Text value = AskText("");
      if (value.empty()) continue;
      if (AskConfirmValue(value)) {
        state.LogFile = value;
        return;
      }
    }
  }

  ShowLogSuggestions();
  ShowText(" use: ");
  ShowLine(state.LogFile);
  if (!AskChange()) return;
  ShowLine("");
  ShowLine("New Path to the file: ");
  ShowLine(kExampleLine);
  Text value = AskText("Name: ");
  if (!value.empty() && AskConfirmValue(value)) state.LogFile = value;
}

// The new content goes to a file beside "ravlo.cfg" that replaces it only once it is complete,
// so a write that fails (full disk, read-only directory) leaves the old settings in place.
void WriteSettings(RunState& state) {
  state.DataDir = UpperCase(state.DataDir);
  state.LogFile = UpperCase(state.LogFile);
  OpenFile(kDataFileNumber, kSettingsFileName, FileMode::ForReplacing);
  WriteLine(kDataFileNumber, state.DataDir);
  WriteLine(kDataFileNumber, state.LogFile);
  CloseFile(kDataFileNumber);
}

void ShowSummaryAndWrite(RunState& state) {
  ClearScreen();
  ShowEditorBanner();
  ShowLine("");
  ShowLine("");
  ShowText("Path to DATA Directory: ");
  ShowLine(state.DataDir);
  ShowText("File to use: ");
  ShowLine(state.LogFile);
  ShowLine("");
  if (!AskFinalYes()) return;

  WriteSettings(state);
  ShowLine("");
  ShowLine("");
  ShowLine("Done!");
}

}  // namespace

void RunConfigEditor(RunState& state) {
  EditorMode mode = LoadSettingsForEditing(state);
  ShowFirstScreen();
  AskDataDir(state, mode);
  AskLogFile(state, mode);
  ShowSummaryAndWrite(state);
}

}  // namespace ravlo
