// A small BBS in a scratch directory for end-to-end runs of the network check, and the exact
// bytes the program writes when its output is redirected.
#pragma once

#include <string>
#include <vector>

#include "support/banner_bytes.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {

// Line ends of redirected output.
inline std::string Crlf(const std::string& text) {
  return text + "\r\n";
}

inline std::string SettingsLine(const std::string& dataDir, const std::string& logFile) {
  return Crlf("Data Dir=" + dataDir + "  File Dir=" + logFile);
}

inline std::string NetworkLines(const std::string& name, const std::string& id) {
  return Crlf("Net Name=" + name + "  Net Type= 1 ") + Crlf("Found Networks.lst- " + name) +
         Crlf("Found Net." + id);
}

inline const std::string kConnected = Crlf("Already Connected.... Returning");
inline const std::string kOutcome2 = Crlf("Ravlo works only on Type 1 (VNET) type nets currently.");
inline const std::string kOutcome3 = Crlf("You have no server!");
inline std::string Outcome5(const std::string& id) {
  return Crlf("Net " + id + " not configured in VCONFIG");
}

// What the fixture's dialler writes: each argument it received in brackets.
inline std::string Dialled(const std::string& server, const std::string& id) {
  return Crlf("[/DIAL" + server + "][NETWORKID=" + id + "]");
}

// DATA/ holds network 1 (ALPHA, type 1, server 12) and network 2 (BETA, type 3); ravlo.cfg names
// DATA relative to the current directory, so the output does not depend on where the scratch
// directory lies. There is no callers log until a test writes one. The dialler `vnet` in the
// current directory is found by the program's own command processor.
struct FixtureBbs {
  ScratchDir dir;

  FixtureBbs() {
    Settings("DATA\\", "DATA\\CALLERS.LOG");
    List("1,1,ALPHA\r\n2,3,BETA\r\n");
    Net("1", "SERVER=12 A\r\n");
    dir.WriteScript("vnet", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\r\\n'\n");
  }

  void Settings(const std::string& dataDir, const std::string& logFile) const {
    dir.Write("ravlo.cfg", Crlf(dataDir) + Crlf(logFile));
  }
  void List(const std::string& bytes) const { dir.Write("DATA/NETWORKS.LST", bytes); }
  void Net(const std::string& id, const std::string& bytes) const {
    dir.Write("DATA/NET." + id, bytes);
  }
  void Log(const std::string& bytes) const { dir.Write("DATA/CALLERS.LOG", bytes); }

  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    return RunRavlo(dir.path(), args, options);
  }
};

}  // namespace ravlo::testing
