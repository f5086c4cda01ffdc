#include "check/network_lookup.h"

#include <cstdint>

#include "base/program_files.h"
#include "base/text.h"
#include "console/console.h"
#include "fileio/files.h"
#include "probe/file_probe.h"

namespace ravlo {

namespace {

// Finds the network's record; every three fields make a record, wherever the lines break.
void ReadNetworkList(RunState& state) {
  OpenFile(kDataFileNumber, state.DataDir + "NETWORKS.LST", FileMode::ForReading);
  state.NetworkType = 0;
  while (!AtEnd(kDataFileNumber)) {
    Text id = ReadField(kDataFileNumber);
    state.NetworkType = ReadNumberField(kDataFileNumber);
    Text name = ReadField(kDataFileNumber);
    if (id == state.NetworkId) {
      state.NetworkName = name;
      break;
    }
  }
  ShowText("Net Name=");
  ShowText(state.NetworkName);
  ShowText("  Net Type=");
  ShowNumberLine(state.NetworkType);
  CloseFile(kDataFileNumber);
}

// The server stands after the first "=" of the line and ends at the next space, or at the end
// of the line when it stands last.
Text ServerFromLine(const Text& serverLine) {
  Text line = TrimRight(serverLine);
  long p = FindText(line, "=");
  long e = 0;
  // Starts at the "=" itself; a line without one asks for position 0 and fails there.
  for (long i = p; i <= TextLength(line); ++i) {
    if (TextMid(line, i, 1) == " ") {
      e = i;
      break;
    }
  }
  Text server = e != 0 ? TextMid(line, p + 1, e - p - 1) : TextMid(line, p + 1, TextLength(line));
  if (server == "0") server.clear();
  return server;
}

// The first line naming SERVER in any letter case decides, whatever it yields.
void ReadServer(RunState& state) {
  state.ServerId.clear();
  OpenFile(kDataFileNumber, state.DataDir + "NET." + state.NetworkId, FileMode::ForReading);
  while (!AtEnd(kDataFileNumber)) {
    Text line = UpperCase(ReadLine(kDataFileNumber));
    if (FindText(line, "SERVER") > 0) {
      state.ServerId = ServerFromLine(line);
      break;
    }
  }
  CloseFile(kDataFileNumber);
}

}  // namespace

void LookUpNetwork(RunState& state) {
  ReadNetworkList(state);
  if (state.NetworkType != 1) {
    state.OutcomeCode = Outcome::NotVnet;
    return;
  }
  ShowText("Found Networks.lst- ");
  ShowLine(state.NetworkName);
  state.NetworkName = TrimRight(state.NetworkName);

  std::int32_t found = 0;
  FileProbe("NET." + state.NetworkId, found, state.DataDir);
  if (found == 0) {
    state.OutcomeCode = Outcome::NotConfigured;
    return;
  }
  ShowText("Found Net.");
  ShowLine(state.NetworkId);

  ReadServer(state);
  if (state.ServerId.empty()) {
    state.OutcomeCode = Outcome::NoServer;
    return;
  }
}

}  // namespace ravlo
