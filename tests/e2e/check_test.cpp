// The network check run end to end over small fixture BBS directories: exact bytes of the
// redirected output and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"

namespace ravlo::testing {
namespace {

// Runs the program on small variations of one BBS and compares all it prints after the banner, and
// its exit status. For each table row RunCases builds a new BBS, applies the row's setup step and
// runs the program. Expected texts are joined from shared pieces in printing order, so where a
// text stops shows how far the run got. The groups follow the run from settings to callers log,
// then cover length limits and the failure addresses that the tables mask.
struct CheckCase {
  std::string name;
  std::function<void(const FixtureBbs&)> setup;
  std::vector<std::string> args;
  std::string expected;  // what follows the title banner, failure locations masked
  int status;
};

// The BBS is built inside the loop, so no row sees files left by another. Without a setup step the
// fixture has no callers log, and a run for network 1 dials.
void RunCases(const std::vector<CheckCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureBbs bbs;
    if (c.setup) c.setup(bbs);
    RunResult result = bbs.Run(c.args);
    EXPECT_EQ(Visible(MaskAddresses(result.out)), Visible(TitleBannerBytes() + c.expected));
    EXPECT_EQ(result.status, c.status) << result.err;
  }
}

const std::vector<std::string> kNet1 = {"NETWORKID=1"};
const std::string kSettings = SettingsLine("DATA\\", "DATA\\CALLERS.LOG");
// Printed once the probe finds the log, before its lines are judged, so it precedes a dial as well
// as the connected message. FORCE skips the probe and this line.
const std::string kFoundLog = Crlf("Found DATA\\CALLERS.LOG");

// What a type 1 network with a definition file and a server prints before the log is looked at. An
// id missing from the list can get this far with an empty name.
std::string Head(const std::string& name = "ALPHA", const std::string& id = "1",
                 const std::string& server = "12") {
  return NetworkLines(name, id) + Crlf("Server = " + server);
}

std::function<void(const FixtureBbs&)> Cfg(const std::string& bytes) {
  // Replaces the settings the fixture wrote. The bytes are captured by value because the returned
  // function runs after the argument is gone.
  return [bytes](const FixtureBbs& bbs) { bbs.dir.Write("ravlo.cfg", bytes); };
}

std::function<void(const FixtureBbs&)> LogOf(const std::string& bytes) {
  return [bytes](const FixtureBbs& bbs) { bbs.Log(bytes); };
}

TEST(CheckSettings, FieldsOfTheSettingsFile) {
  const std::string fullRun = Head() + Dialled("12", "1");
  // A comma or a line end closes a value. DATA,B therefore fills both settings from one line, and
  // the run fails only after the server line, because the log path B has no backslash. Quotes keep
  // C:\A,B whole, and it is then refused as a file name. LF alone does not end a line, so the
  // LF-only file reads as one value and asking for the second runs past the end.
  RunCases({
      {"path ending in a backslash", Cfg("DATA\\\r\nDATA\\CALLERS.LOG\r\n"), kNet1,
       kSettings + fullRun, 0},
      {"backslash appended after the line is shown", Cfg("DATA\r\nDATA\\CALLERS.LOG\r\n"), kNet1,
       SettingsLine("DATA", "DATA\\CALLERS.LOG") + fullRun, 0},
      {"drive without a path", Cfg("D:\r\nD:\\BBS.LOG\r\n"), kNet1,
       SettingsLine("D:", "D:\\BBS.LOG") + FailureReport("Device unavailable"), 255},
      {"empty first line is the root", Cfg("\r\nDATA\\CALLERS.LOG\r\n"), kNet1,
       SettingsLine("", "DATA\\CALLERS.LOG") + FailureReport("File not found"), 255},
      {"comma ends the first value", Cfg("DATA,B\r\nC:\\LOG\\BBS.LOG\r\n"), kNet1,
       SettingsLine("DATA", "B") + Head() + FailureReport("Illegal function call"), 255},
      {"quoted value keeps its comma", Cfg("\"C:\\A,B\"\r\nC:\\LOG\\BBS.LOG\r\n"), kNet1,
       SettingsLine("C:\\A,B", "C:\\LOG\\BBS.LOG") + FailureReport("Bad file name"), 255},
      {"spaces around a value", Cfg("  DATA\\  \r\nDATA\\CALLERS.LOG\r\n"), kNet1,
       kSettings + fullRun, 0},
      {"trailing spaces inside quotes", Cfg("\"DATA\\  \"\r\nDATA\\CALLERS.LOG\r\n"), kNet1,
       kSettings + fullRun, 0},
      {"lower case kept as stored",
       [](const FixtureBbs& bbs) {
         // The settings use lower case while the files on disk are in upper case. They must still
         // be found, and the output must repeat the stored spelling.
         bbs.dir.Write("ravlo.cfg", "data\\\r\ndata\\callers.log\r\n");
         bbs.Log("ALPHA @12 in\r\n");
       },
       kNet1,
       SettingsLine("data\\", "data\\callers.log") + Head() + Crlf("Found data\\callers.log") +
           kConnected,
       0},
      {"trailing tab stays", Cfg("DATA\\\t\r\nDATA\\CALLERS.LOG\r\n"), kNet1,
       SettingsLine("DATA\\\t", "DATA\\CALLERS.LOG") + FailureReport("Bad file name"), 255},
      {"third line ignored", Cfg("DATA\\\r\nDATA\\CALLERS.LOG\r\nOTHER\\\r\n"), kNet1,
       kSettings + fullRun, 0},
      {"Ctrl-Z after the second line", Cfg("DATA\\\r\nDATA\\CALLERS.LOG\r\n\x1AJUNK"), kNet1,
       kSettings + fullRun, 0},
      {"one line without a comma", Cfg("DATA\\\r\n"), kNet1,
       FailureReport("Input past end of file"), 255},
      {"empty file", Cfg(""), kNet1, FailureReport("Input past end of file"), 255},
      {"file beginning with Ctrl-Z",
       Cfg("\x1A"
           "DATA\\\r\nDATA\\CALLERS.LOG\r\n"),
       kNet1, FailureReport("Input past end of file"), 255},
      {"LF-only line ends", Cfg("DATA\\\nDATA\\CALLERS.LOG\n"), kNet1,
       FailureReport("Input past end of file"), 255},
      {"no settings file",
       [](const FixtureBbs& bbs) { std::filesystem::remove(bbs.dir / "ravlo.cfg"); }, kNet1,
       FailureReport("File not found"), 255},
  });
}

TEST(CheckNetworkList, RecordsOfTheList) {
  // The fixture defines only NET.1, so a row that has to get past the definition file with another
  // id passes it as netId.
  auto list = [](const std::string& bytes, const std::string& netId = "") {
    return [bytes, netId](const FixtureBbs& bbs) {
      bbs.List(bytes);
      if (!netId.empty()) bbs.Net(netId, "SERVER=12 A\r\n");
    };
  };
  const std::string twoNets = "1,1,ALPHA\r\n2,3,BETA\r\n";
  // Fields are read in threes regardless of line ends. With ALPHA,X the records become 1,1,ALPHA
  // then X,2,1 then BETA, where the input runs out; an empty line likewise starts a record that
  // cannot be finished. When no id matches, the name is empty but the type is that of the last
  // record: id 3 stops after BETA's type 3 and goes on to NET.3 after ALPHA's type 1. Ids are
  // compared as text and types as numbers, so 01 differs from 1 while 1.0 equals 1.
  RunCases({
      {"first record matches", list(twoNets), kNet1, kSettings + Head() + Dialled("12", "1"), 0},
      {"network of type 3",
       list(twoNets),
       {"NETWORKID=2"},
       kSettings + Crlf("Net Name=BETA  Net Type= 3 ") + kOutcome2,
       0},
      {"not in the list, last record type 3",
       list(twoNets),
       {"NETWORKID=3"},
       kSettings + Crlf("Net Name=  Net Type= 3 ") + kOutcome2,
       0},
      {"not in the list, last record type 1",
       list("2,3,BETA\r\n1,1,ALPHA\r\n", "3"),
       {"NETWORKID=3"},
       kSettings + Head("", "3") + Dialled("12", "3"),
       0},
      {"empty list", list(""), kNet1, kSettings + Crlf("Net Name=  Net Type= 0 ") + kOutcome2, 0},
      {"list beginning with Ctrl-Z",
       list("\x1A"
            "1,1,ALPHA\r\n"),
       kNet1, kSettings + Crlf("Net Name=  Net Type= 0 ") + kOutcome2, 0},
      {"01 is not 1",
       list("1,1,ALPHA\r\n", "01"),
       {"NETWORKID=01"},
       kSettings + Head("", "01") + Dialled("12", "01"),
       0},
      {"spaces around the fields", list("1 , 1 , ALPHA\r\n"), kNet1,
       kSettings + Head() + Dialled("12", "1"), 0},
      {"type written 1.0", list("1,1.0,ALPHA\r\n"), kNet1, kSettings + Head() + Dialled("12", "1"),
       0},
      {"one record over three lines", list("1\r\n1\r\nALPHA\r\n"), kNet1,
       kSettings + Head() + Dialled("12", "1"), 0},
      {"name shown with its trailing spaces, searched without",
       [](const FixtureBbs& bbs) {
         // The quotes keep two trailing spaces in the name. The log has one space after ALPHA, so
         // the connection is found only if the search drops them.
         bbs.List("1,1,\"ALPHA  \"\r\n");
         bbs.Log("ALPHA @12 in\r\n");
       },
       kNet1,
       kSettings + Crlf("Net Name=ALPHA    Net Type= 1 ") + Crlf("Found Networks.lst- ALPHA  ") +
           Crlf("Found Net.1") + Crlf("Server = 12") + kFoundLog + kConnected,
       0},
      {"fourth field puts the records out of step",
       list("1,1,ALPHA,X\r\n2,1,BETA\r\n"),
       {"NETWORKID=2"},
       kSettings + FailureReport("Input past end of file"),
       255},
      {"empty line after the last record",
       list("1,1,ALPHA\r\n\r\n"),
       {"NETWORKID=3"},
       kSettings + FailureReport("Input past end of file"),
       255},
      {"a match before the empty line ends the search", list("1,1,ALPHA\r\n\r\n"), kNet1,
       kSettings + Head() + Dialled("12", "1"), 0},
      {"no definition file",
       [](const FixtureBbs& bbs) { std::filesystem::remove(bbs.dir / "DATA/NET.1"); }, kNet1,
       kSettings + Crlf("Net Name=ALPHA  Net Type= 1 ") + Crlf("Found Networks.lst- ALPHA") +
           Outcome5("1"),
       0},
      {"no network list",
       [](const FixtureBbs& bbs) { std::filesystem::remove(bbs.dir / "DATA/NETWORKS.LST"); }, kNet1,
       kSettings + FailureReport("File not found"), 255},
      {"no data directory", Cfg("NOSUCH\\\r\nDATA\\CALLERS.LOG\r\n"), kNet1,
       SettingsLine("NOSUCH\\", "DATA\\CALLERS.LOG") + FailureReport("Path not found"), 255},
  });
}

TEST(CheckNetworkList, DefinitionFileServerLine) {
  const std::string upToServer = kSettings + NetworkLines("ALPHA", "1");
  auto net = [](const std::string& bytes) {
    return [bytes](const FixtureBbs& bbs) { bbs.Net("1", bytes); };
  };
  auto server = [&](const std::string& id) {
    return upToServer + Crlf("Server = " + id) + Dialled(id, "1");
  };
  // The first line containing SERVER in any case decides, even without an =. "Ask the server
  // first" therefore fails the run although a good line follows, and SERVER=0 is not replaced by a
  // later SERVER=12. The value runs from the first = to the next space or the line's end: A=B C
  // gives A=B, and a space right after the = gives an empty id, which ends like 0 or a missing
  // line.
  RunCases({
      {"server ends at a space", net("SERVER=12 A\r\n"), kNet1, server("12"), 0},
      {"line upper-cased first", net("server=ab c\r\n"), kNet1, server("AB"), 0},
      {"SERVER inside a word", net("MYSERVER=12 X\r\n"), kNet1, server("12"), 0},
      {"only the first = counts", net("SERVER=A=B C\r\n"), kNet1, server("A=B"), 0},
      {"server last on its line", net("SERVER=12\r\n"), kNet1, server("12"), 0},
      {"server last before trailing spaces", net("SERVER=12   \r\n"), kNet1, server("12"), 0},
      {"server on a later line", net("NAME=ALPHA\r\nNODE=3\r\nSERVER=12 A\r\n"), kNet1,
       server("12"), 0},
      {"server 0", net("SERVER=0 X\r\n"), kNet1, upToServer + kOutcome3, 0},
      {"server 0 last on its line", net("SERVER=0\r\n"), kNet1, upToServer + kOutcome3, 0},
      {"space right after the =", net("SERVER= 12\r\n"), kNet1, upToServer + kOutcome3, 0},
      {"nothing after the =", net("SERVER=\r\n"), kNet1, upToServer + kOutcome3, 0},
      {"no server line", net("NAME=ALPHA\r\nNODE=3\r\n"), kNet1, upToServer + kOutcome3, 0},
      {"empty definition file", net(""), kNet1, upToServer + kOutcome3, 0},
      {"only the first server line is looked at", net("SERVER=0\r\nSERVER=12\r\n"), kNet1,
       upToServer + kOutcome3, 0},
      {"server line without =", net("SERVER 12\r\n"), kNet1,
       upToServer + FailureReport("Illegal function call"), 255},
      {"server named in words first", net("Ask the server first\r\nSERVER=12\r\n"), kNet1,
       upToServer + FailureReport("Illegal function call"), 255},
  });
}

TEST(CheckConnection, CallersLogLines) {
  const std::string connected = kSettings + Head() + kFoundLog + kConnected;
  const std::string dialled = kSettings + Head() + kFoundLog + Dialled("12", "1");
  // A line counts when it holds the name and the tag "@12 " with its space, in either order and in
  // matching case. "@123 in" does not contain that tag, nor does a line ending in "@12". LF does
  // not end a line, so the LF-only log matches across its two.
  RunCases({
      {"name and tag", LogOf("12/19 ALPHA hub @12 in\r\n"), kNet1, connected, 0},
      {"tag before the name", LogOf("@12 called for ALPHA\r\n"), kNet1, connected, 0},
      {"tag followed by two spaces", LogOf("ALPHA @12  in\r\n"), kNet1, connected, 0},
      {"another server's tag", LogOf("ALPHA @123 in\r\n"), kNet1, dialled, 0},
      {"tag last on the line", LogOf("ALPHA @12\r\n"), kNet1, dialled, 0},
      {"tag without the name", LogOf("BETA @12 in\r\n"), kNet1, dialled, 0},
      {"name in lower case", LogOf("alpha @12 in\r\n"), kNet1, dialled, 0},
      {"name and tag on different lines", LogOf("ALPHA in\r\n@12 in\r\n"), kNet1, dialled, 0},
      {"a match anywhere in the log",
       LogOf("user logon\r\nALPHA @99 in\r\n\r\nALPHA @12 in\r\nuser logoff\r\n"), kNet1, connected,
       0},
      {"LF-only log is one line", LogOf("ALPHA in\n@12 in\n"), kNet1, connected, 0},
      {"Ctrl-Z ends the log",
       LogOf("user logon\r\n\x1A"
             "ALPHA @12 in\r\n"),
       kNet1, dialled, 0},
      {"empty log", LogOf(""), kNet1, dialled, 0},
      {"no log", nullptr, kNet1, kSettings + Head() + Dialled("12", "1"), 0},
  });
}

TEST(CheckConnection, ServerAndNameForms) {
  auto setup = [](const std::string& serverLine, const std::string& log) {
    return [serverLine, log](const FixtureBbs& bbs) {
      bbs.Net("1", serverLine);
      bbs.Log(log);
    };
  };
  // The server id is upper-cased when read but the log is searched as it stands, so ab becomes AB,
  // which matches @AB and misses @ab.
  RunCases({
      {"server with letters, log in upper case", setup("SERVER=ab\r\n", "ALPHA @AB in\r\n"), kNet1,
       kSettings + Head("ALPHA", "1", "AB") + kFoundLog + kConnected, 0},
      {"server with letters, log in lower case", setup("SERVER=ab\r\n", "ALPHA @ab in\r\n"), kNet1,
       kSettings + Head("ALPHA", "1", "AB") + kFoundLog + Dialled("AB", "1"), 0},
      {"empty name: the tag alone decides",
       [](const FixtureBbs& bbs) {
         // Id 3 is not listed, so its type comes from the last record, which must be ALPHA's 1 for
         // the run to go on. The log line leaves ALPHA out, so only the tag can match.
         bbs.List("2,3,BETA\r\n1,1,ALPHA\r\n");
         bbs.Net("3", "SERVER=12\r\n");
         bbs.Log("\r\nsomeone @12 in\r\n");
       },
       {"NETWORKID=3"},
       kSettings + Head("", "3") + kFoundLog + kConnected,
       0},
  });
}

TEST(CheckConnection, ForceAndLogPaths) {
  // FORCE skips the log step as a whole, so a log path that would fail goes unnoticed; it works on
  // either side of NETWORKID= and inside the same argument. Without it the path is split only
  // after the server is known, which is why the failing rows still print the whole head. A drive
  // letter is no substitute for the backslash: C:CALLERS.LST fails like the bare name.
  RunCases({
      {"FORCE dials although the server has connected",
       LogOf("ALPHA @12 in\r\n"),
       {"NETWORKID=1", "FORCE"},
       kSettings + Head() + Dialled("12", "1"),
       0},
      {"FORCE before NETWORKID=",
       LogOf("ALPHA @12 in\r\n"),
       {"force", "networkid=1"},
       kSettings + Head() + Dialled("12", "1"),
       0},
      {"FORCE needs no usable log path",
       Cfg("DATA\\\r\nCALLERS.LST\r\n"),
       {"NETWORKID=1 FORCE"},
       SettingsLine("DATA\\", "CALLERS.LST") + Head() + Dialled("12", "1"),
       0},
      {"log path without a backslash", Cfg("DATA\\\r\nCALLERS.LST\r\n"), kNet1,
       SettingsLine("DATA\\", "CALLERS.LST") + Head() + FailureReport("Illegal function call"),
       255},
      {"drive and bare name", Cfg("DATA\\\r\nC:CALLERS.LST\r\n"), kNet1,
       SettingsLine("DATA\\", "C:CALLERS.LST") + Head() + FailureReport("Illegal function call"),
       255},
      {"empty log path", Cfg("DATA\\\r\n\r\n"), kNet1,
       SettingsLine("DATA\\", "") + Head() + FailureReport("Illegal function call"), 255},
      // An empty log name is found on any listing line, and the directory is then opened.
      {"log path ending in a backslash", Cfg("DATA\\\r\nDATA\\\r\n"), kNet1,
       SettingsLine("DATA\\", "DATA\\") + Head() + Crlf("Found DATA\\") +
           FailureReport("Path/File access error"),
       255},
      {"log in another directory",
       [](const FixtureBbs& bbs) {
         bbs.dir.Write("ravlo.cfg", "DATA\\\r\nLOGS\\BBS.LOG\r\n");
         bbs.dir.Write("LOGS/BBS.LOG", "ALPHA @12 in\r\n");
       },
       kNet1,
       SettingsLine("DATA\\", "LOGS\\BBS.LOG") + Head() + Crlf("Found LOGS\\BBS.LOG") + kConnected,
       0},
      // NETWORKS.LST holds both pieces of NET.LST, so the probe takes it for the log.
      {"log taken for present by the probe but missing", Cfg("DATA\\\r\nDATA\\NET.LST\r\n"), kNet1,
       SettingsLine("DATA\\", "DATA\\NET.LST") + Head() + Crlf("Found DATA\\NET.LST") +
           FailureReport("File not found"),
       255},
  });
}

TEST(CheckConnection, AbsoluteLinuxPaths) {
  FixtureBbs bbs;
  bbs.Log("ALPHA @12 in\r\n");
  const std::string slashes = bbs.dir / "DATA/";
  std::string backslashes = "C:" + slashes;
  for (char& c : backslashes) c = c == '/' ? '\\' : c;
  // The slash form holds no backslash, yet its log path must work, unlike the bare CALLERS.LST in
  // the table above. The output must repeat each form as it was written.
  for (const auto& data : {slashes, backslashes}) {
    SCOPED_TRACE(data);
    bbs.Settings(data, data + "CALLERS.LOG");
    RunResult result = bbs.Run(kNet1);
    EXPECT_EQ(Visible(result.out),
              Visible(TitleBannerBytes() + SettingsLine(data, data + "CALLERS.LOG") + Head() +
                      Crlf("Found " + data + "CALLERS.LOG") + kConnected));
    EXPECT_EQ(result.status, 0) << result.err;
  }
}

TEST(CheckLimits, CommandLineLengths) {
  // The listing command is the directory and 15 characters more; 122 is the most a command
  // line may hold. "." components keep the directory the same while making it longer.
  std::string dots;
  for (int i = 0; i < 51; ++i) dots += ".\\";
  const std::string dir107 = dots + "DATA\\";
  const std::string dir108 = dots + "DATAX\\";
  ASSERT_EQ(dir107.size(), 107u);
  ASSERT_EQ(dir108.size(), 108u);
  // "VNET.EXE /DIAL" has 14 characters and " NETWORKID=1" has 12, so 96 more make 122 and 97 go
  // one over.
  const std::string server96(96, 'S');
  const std::string server97(97, 'S');
  auto longServer = [](const std::string& id) {
    return [id](const FixtureBbs& bbs) { bbs.Net("1", "SERVER=" + id + "\r\n"); };
  };
  // A command that is too long ends the run where it would be issued. For the directory that is
  // the probe for NET.1, after the list's lines are printed; for the dialler it is after the
  // server is shown.
  RunCases({
      {"directory of 107 characters",
       [&](const FixtureBbs& bbs) { bbs.Settings(dir107, "DATA\\CALLERS.LOG"); }, kNet1,
       SettingsLine(dir107, "DATA\\CALLERS.LOG") + Head() + Dialled("12", "1"), 0},
      {"directory of 108 characters",
       [&](const FixtureBbs& bbs) {
         bbs.Settings(dir108, "DATA\\CALLERS.LOG");
         // The fixture fills only DATA, so DATAX needs its own list. It needs no NET.1, as the run
         // ends before looking for one.
         bbs.dir.Write("DATAX/NETWORKS.LST", "1,1,ALPHA\r\n");
       },
       kNet1,
       SettingsLine(dir108, "DATA\\CALLERS.LOG") + Crlf("Net Name=ALPHA  Net Type= 1 ") +
           Crlf("Found Networks.lst- ALPHA") + FailureReport("Illegal function call"),
       255},
      {"dial command of 122 characters", longServer(server96), kNet1,
       kSettings + Head("ALPHA", "1", server96) + Dialled(server96, "1"), 0},
      {"dial command of 123 characters", longServer(server97), kNet1,
       kSettings + Head("ALPHA", "1", server97) + FailureReport("Illegal function call"), 255},
  });
}

}  // namespace
}  // namespace ravlo::testing

namespace ravlo::testing {
namespace {

// The address after " at address " in a failure report.
std::string ReportedAddress(const std::string& out) {
  const std::string marker = " at address ";
  const auto at = out.find(marker);
  // An output without a failure report gives an empty string. The test checks for length 9 first,
  // as two empty results would compare equal.
  return at == std::string::npos ? "" : out.substr(at + marker.size(), 9);
}

TEST(CheckFailures, EachFailingStepReportsItsOwnAddress) {
  auto run = [](const std::function<void(const FixtureBbs&)>& setup) {
    FixtureBbs bbs;
    setup(bbs);
    return ReportedAddress(bbs.Run(kNet1).out);
  };
  // A server line without = and a log path without a backslash both report Illegal function call,
  // so only the address tells these two steps apart.
  const std::string serverLine = run([](const FixtureBbs& bbs) { bbs.Net("1", "SERVER 12\r\n"); });
  const std::string logPath = run(Cfg("DATA\\\r\nCALLERS.LST\r\n"));
  const std::string missingList =
      run([](const FixtureBbs& bbs) { std::filesystem::remove(bbs.dir / "DATA/NETWORKS.LST"); });
  ASSERT_EQ(serverLine.size(), 9u);
  EXPECT_NE(serverLine, logPath);
  EXPECT_NE(serverLine, missingList);
  EXPECT_NE(logPath, missingList);
  // The same failure in a new scratch directory must report the same address, so the address can
  // identify the step across runs.
  EXPECT_EQ(run([](const FixtureBbs& bbs) { bbs.Net("1", "SERVER 12\r\n"); }), serverLine);
}

}  // namespace
}  // namespace ravlo::testing
