#include "app/run_control.h"

#include "base/failure.h"
#include "check/connection_check.h"
#include "check/network_lookup.h"
#include "check/settings.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "editor/config_editor.h"
#include "fileio/commands.h"
#include "fileio/run_lock.h"
#include "screens/screens.h"

namespace ravlo {

namespace {

// The network check; returns with OutcomeCode set when a step of it failed. Its turn lasts until
// the run ends, so a check sees the callers log as an earlier check's dial left it.
void CheckNetwork(RunState& state) {
  TakeCheckTurn();
  LoadSettings(state);
  LookUpNetwork(state);
  if (state.OutcomeCode != 0) return;
  CheckConnection(state);
}

Text CommandLineNaming(const RunState& state) {
  return "command line \"" + state.CommandLine + "\"";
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
    state.OutcomeCode = 1;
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
  ShowLine("Ravlo/2 2.0");
  ShowLine(kLicenceLine);
}

void Main(int argc, char** argv) {
  RunState state;
  const Text tail = CommandTail(argc, argv);
  // Only the whole tail counts, so that no check run can take these words for something else.
  if (tail == "--version" || tail == "-V") {
    ShowVersion();
    EndRun();
  }
  ClearScreen();
  ShowTitleBanner();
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
    state.OutcomeCode = 9;
    state.OutcomeDetail =
        CommandLineNaming(state) + ": holds none of NETWORKID=, HELP, CONFIG, BBS";
  } else {
    TakeNetworkId(state);
    if (state.OutcomeCode == 1) {
      state.OutcomeDetail = CommandLineNaming(state) + ": nothing follows its first \"=\"";
    }
    if (state.OutcomeCode == 0) CheckNetwork(state);
  }
  if (state.OutcomeCode != 0) {
    ShowOutcome(state);
    // After the screen's own line: which file, line or word decided it.
    if (!state.OutcomeDetail.empty()) ShowDiagnostic(state.OutcomeDetail);
  }
  CloseRun();
}

void ShowOutcome(const RunState& state) {
  switch (state.OutcomeCode) {
    case 9:
      ShowLine("Command Line must contain NETWORKID=");
      break;
    case 1:
      ShowLine("No Network Specified");
      break;
    case 2:
      ShowLine("Ravlo works only on Type 1 (VNET) type nets currently.");
      break;
    case 5:
      ShowLine("Net " + state.NetworkId + " not configured in VCONFIG");
      break;
    case 3:
      ShowLine("You have no server!");
      break;
  }
}

void CloseRun() {
  SetColours(15, 0);
  // While another run holds the directory, the listing is that run's, and it deletes it.
  if (MayDeleteListing()) RunCommand("del abcd.efg > nul");
  EndRun();
}

}  // namespace ravlo
