#include "check/network_lookup.h"

#include <cstdint>

#include "base/failure_cause.h"
#include "base/program_files.h"
#include "base/text.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "fileio/file_diagnostics.h"
#include "fileio/files.h"
#include "fileio/reading.h"
#include "probe/file_probe.h"

namespace ravlo {

namespace {

// A number as the screen shows it, without the sign position and trailing space.
Text PlainNumber(float value) {
  Text text = TrimRight(NumberText(value));
  return text.size() > 1 && text[0] == ' ' ? text.substr(1) : text;
}

// What the network list showed of the network, for the diagnostic of outcome 2.
struct ListFindings {
  Text naming;
  long records = 0;
  bool matched = false;
};

// Why a type other than 1 was decided; made only for that outcome.
Text NotType1(const RunState& state, const ListFindings& list) {
  const Text type = PlainNumber(state.NetworkType);
  const Text id = QuotedData(state.NetworkId);
  if (list.matched) {
    return list.naming + ": record " + std::to_string(list.records) + " gives network " + id +
           " type " + type + ", and only type 1 is checked";
  }
  if (list.records == 0) return list.naming + ": holds no record, so no network " + id;
  return list.naming + ": no record of network " + id + " in " + std::to_string(list.records) +
         (list.records == 1 ? " record" : " records") + "; the last one gives type " + type;
}

// Finds the network's record; every three fields make a record, wherever the lines break.
ListFindings ReadNetworkList(RunState& state) {
  OpenFile(kDataFileNumber, state.DataDir + "NETWORKS.LST", FileMode::ForReading);
  const Text naming = OpenFileNaming(kDataFileNumber);
  state.NetworkType = 0;
  long records = 0;
  bool matched = false;
  {
    // A list that ends inside a record, or a number out of range, ends the run.
    FailureHint hint("each record is id,type,name on a line of its own ending in CR LF");
    while (!AtEnd(kDataFileNumber)) {
      Text id = ReadField(kDataFileNumber);
      state.NetworkType = ReadNumberField(kDataFileNumber);
      Text name = ReadField(kDataFileNumber);
      ++records;
      if (id == state.NetworkId) {
        state.NetworkName = name;
        matched = true;
        break;
      }
    }
  }
  ShowText("Net Name=");
  ShowText(state.NetworkName);
  ShowText("  Net Type=");
  ShowNumberLine(state.NetworkType);
  const bool lfWithoutCr = SawLfWithoutCr(kDataFileNumber);
  CloseFile(kDataFileNumber);
  if (lfWithoutCr) {
    ShowDiagnostic(
        LfWithoutCrWarning(naming, "its lines run together and records are read across them"));
  }

  return {naming, records, matched};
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

// A line of a file as a diagnostic quotes it: at most 60 characters.
Text Quoted(const Text& line) {
  constexpr size_t kLongest = 60;
  return "\"" + (line.size() > kLongest ? line.substr(0, kLongest) + "..." : line) + "\"";
}

// The first line naming SERVER in any letter case decides, whatever it yields. Returns why no
// server was found, for the diagnostic of outcome 3.
Text ReadServer(RunState& state) {
  state.ServerId.clear();
  OpenFile(kDataFileNumber, state.DataDir + "NET." + state.NetworkId, FileMode::ForReading);
  const Text naming = OpenFileNaming(kDataFileNumber);
  long lines = 0;
  Text serverLine;
  bool found = false;
  while (!AtEnd(kDataFileNumber)) {
    Text line = UpperCase(ReadLine(kDataFileNumber));
    ++lines;
    if (FindText(line, "SERVER") > 0) {
      found = true;
      serverLine = line;
      // A server line without "=" fails inside; the sysop is told which line it was.
      FailureCause cause(naming, "line " + std::to_string(lines) + " " + Quoted(line) +
                                     " has no \"=\" before the server");
      state.ServerId = ServerFromLine(line);
      break;
    }
  }
  const bool lfWithoutCr = SawLfWithoutCr(kDataFileNumber);
  CloseFile(kDataFileNumber);
  if (lfWithoutCr) {
    ShowDiagnostic(LfWithoutCrWarning(
        naming, "it reads as one line and the server runs on past the end of its line"));
  }
  if (!found) {
    return naming + ": no line holds SERVER (" + std::to_string(lines) +
           (lines == 1 ? " line)" : " lines)");
  }
  return naming + ": line " + std::to_string(lines) + " " + Quoted(serverLine) +
         " names no server (SERVER=<server>, no space after the \"=\", not 0)";
}

// Outcome 5: the listing of the data directory shows no definition file.
Text NotInDataDir(const RunState& state) {
  Text dir;
  Text whyNot;
  const Text written = NamingOf(state.DataDir + "NET." + state.NetworkId, "");
  if (!LocateName(state.DataDir, true, dir, whyNot)) {
    return written + ": not found (data directory " + NamingOf(state.DataDir, "") + ": " + whyNot +
           ")";
  }
  return written + ": not found in " + dir;
}

}  // namespace

void LookUpNetwork(RunState& state) {
  const ListFindings list = ReadNetworkList(state);
  if (state.NetworkType != 1) {
    state.OutcomeCode = Outcome::NotVnet;
    state.OutcomeDetail = NotType1(state, list);
    return;
  }
  ShowText("Found Networks.lst- ");
  ShowLine(state.NetworkName);
  state.NetworkName = TrimRight(state.NetworkName);

  std::int32_t found = 0;
  FileProbe("NET." + state.NetworkId, found, state.DataDir);
  if (found == 0) {
    state.OutcomeCode = Outcome::NotConfigured;
    state.OutcomeDetail = NotInDataDir(state);
    return;
  }
  ShowText("Found Net.");
  ShowLine(state.NetworkId);

  const Text noServer = ReadServer(state);
  if (state.ServerId.empty()) {
    state.OutcomeCode = Outcome::NoServer;
    state.OutcomeDetail = noServer;
    return;
  }
}

}  // namespace ravlo
