#include "app/run_control.h"

#include "base/failure.h"
#include "base/failure_cause.h"
#include "base/program_files.h"
#include "check/connection_check.h"
#include "check/network_lookup.h"
#include "check/settings.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "editor/config_editor.h"
#include "fileio/commands.h"
#include "fileio/run_lock.h"
#include "platform/host_paths.h"
#include "screens/screens.h"

namespace ravlo {

namespace {

// The network check; returns with OutcomeCode set when a step of it failed. Its turn lasts until
// the run ends, so a check sees the callers log as an earlier check's dial left it.
void CheckNetwork(RunState& state) {
  TakeCheckTurn();
  LoadSettings(state);
  LookUpNetwork(state);
  if (state.OutcomeCode != Outcome::None) return;
  CheckConnection(state);
}

// As the sysop typed it: the upper-cased form would quote `-v` as `-V`, the version word.
Text CommandLineNaming(const RunState& state) {
  return "command line \"" + QuotedData(state.TypedCommandLine) + "\"";
}

}  // namespace

Text CommandTail(int argc, char** argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void TakeNetworkId(RunState& state) {
  const Text& line = state.CommandLine;
  long p = FindText(line, "=") + 1;
  state.NetworkId = TextMid(line, p, 1);
  if (state.NetworkId.empty()) {
    state.OutcomeCode = Outcome::NoNetworkSpecified;
    return;
  }
  // The first character after the "=" is taken whatever it is; the rest runs up to a space.
  while (p < TextLength(line)) {
    ++p;
    Text next = TextMid(line, p, 1);
    if (next == " ") break;
    state.NetworkId += next;
  }
  state.ForceDial = FindText(line, "FORCE") != 0;
}

void ShowVersion() {
  // For scripts (`ravlo --version | head -n 1`), not the console's text: LF line ends.
  ShowLfLine("Ravlo/2 2.0");
  ShowLfLine(kLicenceLine);
}

void Main(int argc, char** argv) {
  // A run stays in the directory it was started in, and lasts moments.
  KeepDirectoryLookUps(true);
  RunState state;
  const Text tail = CommandTail(argc, argv);
  // Only the whole tail counts, so that no check run can take these words for something else.
  if (tail == "--version" || tail == "-V") {
    ShowVersion();
    EndRun();
  }
  ClearScreen();
  ShowTitleBanner();
  state.TypedCommandLine = tail;
  state.CommandLine = UpperCase(tail);

  if (tail == "-h" || FindText(state.CommandLine, "HELP") != 0) {
    ShowHelpBox();
    CloseRun();
  }
  if (FindText(state.CommandLine, "CONFIG") != 0) {
    RunConfigEditor(state);
    CloseRun();
  }
  if (FindText(state.CommandLine, "BBS") != 0) {
    ShowHomeBox();
    CloseRun();
  }
  if (FindText(state.CommandLine, "NETWORKID=") < 1) {
    state.OutcomeCode = Outcome::NoNetworkIdKeyword;
    state.OutcomeDetail =
        CommandLineNaming(state) + ": holds none of NETWORKID=, HELP, CONFIG, BBS";
  } else {
    TakeNetworkId(state);
    if (state.OutcomeCode == Outcome::NoNetworkSpecified) {
      state.OutcomeDetail = CommandLineNaming(state) + ": nothing follows its first \"=\"";
    }
    if (state.OutcomeCode == Outcome::None) CheckNetwork(state);
  }
  if (state.OutcomeCode != Outcome::None) {
    ShowOutcome(state);
    // After the screen's own line: which file, line or word decided it.
    if (!state.OutcomeDetail.empty()) ShowDiagnostic(state.OutcomeDetail);
  }
  CloseRun();
}

void ShowOutcome(const RunState& state) {
  switch (state.OutcomeCode) {
    case Outcome::NoNetworkIdKeyword:
      ShowLine("Command Line must contain NETWORKID=");
      break;
    case Outcome::NoNetworkSpecified:
      ShowLine("No Network Specified");
      break;
    case Outcome::NotVnet:
      ShowLine("Ravlo works only on Type 1 (VNET) type nets currently.");
      break;
    case Outcome::NotConfigured:
      ShowLine("Net " + state.NetworkId + " not configured in VCONFIG");
      break;
    case Outcome::NoServer:
      ShowLine("You have no server!");
      break;
    case Outcome::None:
      break;
  }
}

void CloseRun() {
  SetColours(Colour::White, Colour::Black);
  // While another run holds the directory, the listing is that run's, and it deletes it.
  if (TakeTurnToDeleteListing()) RunCommand(Text("del ") + kListingFileName + " > nul");
  EndRun();
}

}  // namespace ravlo
