#include "check/connection_check.h"

#include <cstdint>

#include "base/failure_cause.h"
#include "base/program_files.h"
#include "console/console.h"
#include "console/diagnostics.h"
#include "fileio/commands.h"
#include "fileio/file_diagnostics.h"
#include "fileio/file_search.h"
#include "fileio/files.h"
#include "probe/file_probe.h"

namespace ravlo {

namespace {

// The host takes a slash for a backslash in every file name, so the log path may use either.
bool IsSeparator(const Text& character) {
  return character == "\\" || character == "/";
}

Text Quoted(const Text& name) {
  return "\"" + QuotedData(name) + "\"";
}

Text LogNotPresent(const Text& logFile, const Text& logDir) {
  Text dir;
  Text whyNot;
  if (!LocateName(logDir, true, dir, whyNot)) {
    return "callers log " + QuotedData(logFile) + ": not present (directory " + QuotedData(logDir) +
           ": " + whyNot + "): dialling";
  }
  return "callers log " + QuotedData(logFile) + ": not present in " + dir + ": dialling";
}

}  // namespace

void SplitLogFile(const Text& logFile, Text& logDir, Text& logName) {
  logDir.clear();
  logName.clear();
  // Walk back from the end; a path without a separator walks off its start and fails there.
  long k = 0;
  Text character;
  do {
    character = TextMid(logFile, TextLength(logFile) - k, 1);
    ++k;
  } while (!IsSeparator(character));
  logName = TextRight(logFile, k - 1);
  logDir = TextLeft(logFile, TextLength(logFile) - k + 1);
}

void CheckConnection(RunState& state) {
  // The space stops the tag at the server's end: @123 does not hold the tag of server 12.
  state.ServerTag = "@" + state.ServerId + " ";
  ShowText("Server = ");
  ShowLine(state.ServerId);

  if (!state.ForceDial) {
    Text logDir;
    Text logName;
    {
      FailureCause cause("callers log " + Quoted(state.LogFile),
                         "no directory in the name (ravlo.cfg needs its full path, such as "
                         "C:\\BBS\\CALLERS.LOG or /srv/bbs/callers.log)");
      SplitLogFile(state.LogFile, logDir, logName);
    }
    std::int32_t found = 0;
    FileProbe(logName, found, logDir);
    if (found == 0) {
      // No log yet means no connection yet; the sysop hears of it in case the name is wrong.
      ShowDiagnostic(LogNotPresent(state.LogFile, logDir));
    } else {
      ShowText("Found ");
      ShowLine(state.LogFile);
      OpenFile(kDataFileNumber, state.LogFile, FileMode::ForReading);
      // The same answer as a loop of AtEnd, ReadLine and FindText over the lines, at the speed
      // of reading the file and in the same memory whatever its size: logs are never trimmed.
      // The file is closed as soon as the answer is known.
      const Text naming = OpenFileNaming(kDataFileNumber);
      bool lfWithoutCr = false;
      const bool connected = FindLineWithBothAndClose(kDataFileNumber, state.NetworkName,
                                                      state.ServerTag, lfWithoutCr);
      if (lfWithoutCr) {
        ShowDiagnostic(LfWithoutCrWarning(
            naming, "its lines run together and the name and the tag count wherever they stand"));
      }
      if (connected) {
        ShowLine("Already Connected.... Returning");
        return;
      }
    }
  }

  const Text dial = "VNET.EXE /DIAL" + state.ServerId + " NETWORKID=" + state.NetworkId;
  Text trouble;
  RunCommand(dial, trouble);
  // The run goes on as after a dial; the sysop hears that the dialler did not do its work.
  if (!trouble.empty()) ShowDiagnostic("dial \"" + QuotedData(dial) + "\"", trouble);
}

}  // namespace ravlo
