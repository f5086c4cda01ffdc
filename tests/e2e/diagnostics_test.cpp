// What the sysop reads on standard error: one "ravlo: <what>: <why>" line for every run that does
// not end cleanly, while standard output and the exit status stay exactly what they always were.
// Each row gives the exact bytes of both streams.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

// One run of the program and the full bytes it must give. RunCases builds a fresh FixtureBbs for
// each row, lets setup change it, runs the program and compares both streams and the status. The
// last two members have defaults, so a row that needs neither a changed environment nor a shell
// ends at its status.
struct DiagnosticCase {
  std::string name;
  // A null function leaves the fixture as it was built; RunCases tests for that before the call.
  std::function<void(const FixtureBbs&)> setup;
  std::vector<std::string> args;
  // This text does not go through InDir, so an "@" here would be compared as a plain "@"; the
  // directory's name can be expected in err alone.
  std::string out;  // what follows the title banner, failure locations masked
  std::string err;  // "@" stands for the scratch directory as the system names it
  int status;
  std::map<std::string, std::string> env = {};  // "@" in a value: the scratch directory
  // The text is put straight in front of "exec", so it must end its last command itself, as
  // "ulimit -f 0;" does with its semicolon.
  std::string shell = "";  // run through /bin/sh with this before the program, when not empty
};

// Runs the rows in order, each on its own fixture, so nothing that one setup removes or one run
// writes reaches the next. The checks are EXPECT rather than ASSERT: a row that differs is
// reported under its trace name and the remaining rows still run.
void RunCases(const std::vector<DiagnosticCase>& cases) {
  for (const DiagnosticCase& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureBbs bbs;
    if (c.setup) c.setup(bbs);
    // The diagnostics show paths as the system resolves them. If the temporary directory is
    // reached through a symbolic link, the path from the fixture would differ from the one
    // printed, so links are resolved here before "@" is filled in.
    const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
    RunOptions options;
    // Environment values need the real path too: "@/nothing" as PATH must name a place inside this
    // row's own scratch directory, which is known only now.
    for (const auto& [name, value] : c.env) options.setEnv[name] = InDir(value, dir);
    // After "-c" and the script, the shell takes the next argument as $0 and the rest as "$@", so
    // the binary and its arguments pass through without being quoted again. Because exec replaces
    // the shell, the limits set before it hold for the program, and the status that comes back is
    // the program's own.
    std::vector<std::string> argv = {"/bin/sh", "-c", c.shell + " exec \"$0\" \"$@\"",
                                     RavloBinary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The argument list built above is used only when the row has a shell prefix; the other rows
    // start the program directly through the fixture.
    const RunResult run =
        c.shell.empty() ? bbs.Run(c.args, options) : RunProgram(bbs.dir.path(), argv, options);
    // The title banner is added here, which is why no row spells it out. Addresses are masked on
    // this stream alone, since the failure report that carries them goes to standard output.
    EXPECT_EQ(Visible(MaskAddresses(run.out)), Visible(TitleBannerBytes() + c.out));
    EXPECT_EQ(Visible(run.err), Visible(InDir(c.err, dir)));
    EXPECT_EQ(run.status, c.status);
  }
}

// The expected texts rest on the fixture's own data: network 1 is ALPHA of type 1 with server 12,
// and network 2, the last of the two records, is BETA of type 3. A change to the fixture changes
// most rows.
const std::vector<std::string> kNet1 = {"NETWORKID=1"};
// The fixture names this callers log but does not create it. A row that wants an empty standard
// error must therefore write a log in its setup, or pass FORCE, which goes to the dialling without
// the log.
const std::string kSettings = SettingsLine("DATA\\", "DATA\\CALLERS.LOG");
// Standard output of a run that gets through the network list and then stops at the directory
// listing, before any server line is shown.
const std::string kListed =
    Crlf("Net Name=ALPHA  Net Type= 1 ") + Crlf("Found Networks.lst- ALPHA");
// Standard output up to the point where the callers log is looked for. Rows go on from here with
// kLogFound, with the dialler's output, or with a failure report.
const std::string kUpToServer = kSettings + NetworkLines("ALPHA", "1") + Crlf("Server = 12");
const std::string kLogFound = Crlf("Found DATA\\CALLERS.LOG");

// Makes a setup that rewrites the settings file with these two values. The strings are captured by
// copy because the setup is called later, inside RunCases, when the arguments of this call are
// gone.
std::function<void(const FixtureBbs&)> Cfg(const std::string& dataDir, const std::string& log) {
  return [dataDir, log](const FixtureBbs& bbs) { bbs.Settings(dataDir, log); };
}

// A callers log without the hub's call, so that the run dials after the "Found" line.
void QuietLog(const FixtureBbs& bbs) {
  // The line differs from the one in the "connected" row only in the name: "ALPHA @12 called"
  // counts as the call, while "BETA @12 called" with the same number does not.
  bbs.Log("BETA @12 called\r\n");
}

// Makes a setup that puts a script with this body in place as vnet, which the dial command
// VNET.EXE resolves to. The quiet log comes with it: a log holding the call would end the run as
// connected without dialling, and a missing log would add a line of its own to standard error.
std::function<void(const FixtureBbs&)> Dialler(const std::string& body) {
  return [body](const FixtureBbs& bbs) {
    QuietLog(bbs);
    bbs.dir.WriteScript("vnet", body);
  };
}

// What a sysop setting the program up gets wrong: the run started in another directory, a
// mistyped or missing file or directory, a dialler that is missing, fails or cannot start, a
// COMSPEC naming nothing. Each gets one line that names the file or command and what to fix.
TEST(Diagnostics, WhatTheSysopGotWrong) {
  RunCases({
      {"started in the wrong directory",
       [](const FixtureBbs& bbs) { std::filesystem::remove(bbs.dir / "ravlo.cfg"); }, kNet1,
       FailureReport("File not found"),
       "ravlo: ravlo.cfg: not found in @ (the settings file is read from the current "
       "directory)\n",
       255},
      {"a typo in the data directory", Cfg("DTA\\", "DATA\\CALLERS.LOG"), kNet1,
       SettingsLine("DTA\\", "DATA\\CALLERS.LOG") + FailureReport("Path not found"),
       "ravlo: DTA\\NETWORKS.LST: no directory DTA in @\n", 255},
      {"a typo in the callers log's name", Cfg("DATA\\", "DATA\\BBS.LOG"), kNet1,
       SettingsLine("DATA\\", "DATA\\BBS.LOG") + NetworkLines("ALPHA", "1") + Crlf("Server = 12") +
           Dialled("12", "1"),
       "ravlo: callers log DATA\\BBS.LOG: not present in @/DATA: dialling\n", 0},
      {"the callers log's directory missing", Cfg("DATA\\", "DATA\\LOGS\\CALLERS.LOG"), kNet1,
       SettingsLine("DATA\\", "DATA\\LOGS\\CALLERS.LOG") + NetworkLines("ALPHA", "1") +
           Crlf("Server = 12") + Dialled("12", "1"),
       "ravlo: callers log DATA\\LOGS\\CALLERS.LOG: not present (directory DATA\\LOGS\\: no "
       "directory LOGS in @/DATA): dialling\n",
       0},
      {"no dialler on PATH",
       [](const FixtureBbs& bbs) {
         QuietLog(bbs);
         std::filesystem::remove(bbs.dir / "vnet");
       },
       kNet1,
       kUpToServer + kLogFound,
       "ravlo: dial \"VNET.EXE /DIAL12 NETWORKID=1\": program VNET.EXE not found in @ or on "
       "PATH (@/nothing)\n",
       0,
       {{"PATH", "@/nothing"}}},
      {"the dialler ended with status 3", Dialler("echo dialling\nexit 3\n"), kNet1,
       kUpToServer + kLogFound + "dialling\n",
       "ravlo: dial \"VNET.EXE /DIAL12 NETWORKID=1\": @/vnet ended with status 3\n", 0},
      {"the dialler was killed", Dialler("kill -KILL $$\n"), kNet1, kUpToServer + kLogFound,
       "ravlo: dial \"VNET.EXE /DIAL12 NETWORKID=1\": @/vnet ended by signal 9 (Killed)\n", 0},
      {"the dialler cannot start",
       [](const FixtureBbs& bbs) {
         QuietLog(bbs);
         bbs.dir.Write("vnet", "neither a program nor a script\n");
       },
       kNet1, kUpToServer + kLogFound,
       "ravlo: dial \"VNET.EXE /DIAL12 NETWORKID=1\": @/vnet cannot be started (Exec format "
       "error)\n",
       0},
      {"NET.4 missing",
       [](const FixtureBbs& bbs) { bbs.List("4,1,DELTA\r\n"); },
       {"NETWORKID=4"},
       kSettings + Crlf("Net Name=DELTA  Net Type= 1 ") + Crlf("Found Networks.lst- DELTA") +
           Outcome5("4"),
       "ravlo: DATA\\NET.4: not found in @/DATA\n",
       0},
      {"COMSPEC naming nothing",
       nullptr,
       kNet1,
       kSettings + kListed + FailureReport("Illegal function call"),
       "ravlo: command \"dir DATA\\ > abcd.efg\": COMSPEC /nonexistent cannot be started (No "
       "such file or directory)\n",
       255,
       {{"COMSPEC", "/nonexistent"}}},
  });
}

// Outcomes 2, 5 and 3 name the file and the record or line that decided them; a check that
// dials for want of a log says so. Runs that end cleanly say nothing.
TEST(Diagnostics, OutcomesNameWhatDecided) {
  auto net1 = [](const std::string& bytes) {
    return [bytes](const FixtureBbs& bbs) { bbs.Net("1", bytes); };
  };
  // For a network that is not listed, the name stays blank but the type is the one of the last
  // record read. The fixture's list ends with type 3, so network 7 shows type 3 and outcome 2; an
  // empty list leaves the type at 0, with the same outcome.
  RunCases({
      {"connected", [](const FixtureBbs& bbs) { bbs.Log("ALPHA @12 called\r\n"); }, kNet1,
       kUpToServer + kLogFound + kConnected, "", 0},
      {"forced dial", nullptr, {"NETWORKID=1", "FORCE"}, kUpToServer + Dialled("12", "1"), "", 0},
      {"dialled, no call in the log", QuietLog, kNet1, kUpToServer + kLogFound + Dialled("12", "1"),
       "", 0},
      {"dialled, no log", nullptr, kNet1, kUpToServer + Dialled("12", "1"),
       "ravlo: callers log DATA\\CALLERS.LOG: not present in @/DATA: dialling\n", 0},
      {"network of type 3",
       nullptr,
       {"NETWORKID=2"},
       kSettings + Crlf("Net Name=BETA  Net Type= 3 ") + kOutcome2,
       "ravlo: DATA\\NETWORKS.LST (@/DATA/NETWORKS.LST): record 2 gives network 2 type 3, and "
       "only type 1 is checked\n",
       0},
      {"network not in the list",
       nullptr,
       {"NETWORKID=7"},
       kSettings + Crlf("Net Name=  Net Type= 3 ") + kOutcome2,
       "ravlo: DATA\\NETWORKS.LST (@/DATA/NETWORKS.LST): no record of network 7 in 2 records; "
       "the last one gives type 3\n",
       0},
      {"empty network list", [](const FixtureBbs& bbs) { bbs.List(""); }, kNet1,
       kSettings + Crlf("Net Name=  Net Type= 0 ") + kOutcome2,
       "ravlo: DATA\\NETWORKS.LST (@/DATA/NETWORKS.LST): holds no record, so no network 1\n", 0},
      {"no SERVER line", net1("HUB 12\r\nPHONE 555\r\n"), kNet1,
       kSettings + NetworkLines("ALPHA", "1") + kOutcome3,
       "ravlo: DATA\\NET.1 (@/DATA/NET.1): no line holds SERVER (2 lines)\n", 0},
      {"server 0", net1("NAME=ALPHA\r\nSERVER=0\r\n"), kNet1,
       kSettings + NetworkLines("ALPHA", "1") + kOutcome3,
       "ravlo: DATA\\NET.1 (@/DATA/NET.1): line 2 \"SERVER=0\" names no server "
       "(SERVER=<server>, no space after the \"=\", not 0)\n",
       0},
      {"a data directory ending in a slash",
       Cfg("DATA/", "DATA/CALLERS.LOG"),
       {"NETWORKID=3"},
       SettingsLine("DATA/", "DATA/CALLERS.LOG") + Crlf("Net Name=  Net Type= 3 ") + kOutcome2,
       "ravlo: DATA/NETWORKS.LST (@/DATA/NETWORKS.LST): no record of network 3 in 2 records; "
       "the last one gives type 3\n",
       0},
  });
}

// A copy beside a missing file (a rotated callers log, a backup of the network list, of a
// definition file, of the settings or of the data directory) is never read in its place: the
// listing shows the copy, so the check opens the file and reports it not found, naming the copy.
// A long name that merely shortens to the name written is still the file.
TEST(Diagnostics, CopiesAreNotTheFile) {
  auto remove = [](const FixtureBbs& bbs, const char* name) {
    std::filesystem::remove(bbs.dir / name);
  };
  RunCases({
      {"a rotated callers log, the hub's call in it",
       [](const FixtureBbs& bbs) { bbs.dir.Write("DATA/CALLERS.LOG.1", "ALPHA @12 called\r\n"); },
       kNet1, kUpToServer + kLogFound + FailureReport("File not found"),
       "ravlo: DATA\\CALLERS.LOG: not found in @/DATA; CALLERS.LOG.1 there is a copy and is not "
       "read in its place\n",
       255},
      {"the network list's backup",
       [remove](const FixtureBbs& bbs) {
         remove(bbs, "DATA/NETWORKS.LST");
         bbs.dir.Write("DATA/NETWORKS.LST.OLD", "1,1,ALPHA\r\n");
       },
       kNet1, kSettings + FailureReport("File not found"),
       "ravlo: DATA\\NETWORKS.LST: not found in @/DATA; NETWORKS.LST.OLD there is a copy and is "
       "not read in its place\n",
       255},
      {"a definition file's backup",
       [remove](const FixtureBbs& bbs) {
         remove(bbs, "DATA/NET.1");
         bbs.dir.Write("DATA/NET.1.bak", "SERVER=12\r\n");
       },
       kNet1, kSettings + kListed + Crlf("Found Net.1") + FailureReport("File not found"),
       "ravlo: DATA\\NET.1: not found in @/DATA; NET.1.bak there is a copy and is not read in its "
       "place\n",
       255},
      {"the settings file's backup",
       [remove](const FixtureBbs& bbs) {
         bbs.dir.Write("ravlo.cfg.orig", bbs.dir.Read("ravlo.cfg"));
         remove(bbs, "ravlo.cfg");
       },
       kNet1, FailureReport("File not found"),
       "ravlo: ravlo.cfg: not found in @; ravlo.cfg.orig there is a copy and is not read in its "
       "place (the settings file is read from the current directory)\n",
       255},
      {"the data directory's backup",
       [](const FixtureBbs& bbs) {
         bbs.Settings("DATA.BBS\\", "DATA.BBS\\CALLERS.LOG");
         std::filesystem::rename(bbs.dir / "DATA", bbs.dir / "data.bbs.old");
       },
       kNet1, SettingsLine("DATA.BBS\\", "DATA.BBS\\CALLERS.LOG") + FailureReport("Path not found"),
       "ravlo: DATA.BBS\\NETWORKS.LST: no directory DATA.BBS in @; data.bbs.old there is a copy "
       "and is not read in its place\n",
       255},
      {"a data directory with a point in its name is itself",
       [](const FixtureBbs& bbs) {
         bbs.Settings("DATA.OLD\\", "DATA.OLD\\CALLERS.LOG");
         std::filesystem::rename(bbs.dir / "DATA", bbs.dir / "data.old");
         bbs.dir.Write("data.old/CALLERS.LOG", "ALPHA @12 called\r\n");
       },
       kNet1,
       SettingsLine("DATA.OLD\\", "DATA.OLD\\CALLERS.LOG") + NetworkLines("ALPHA", "1") +
           Crlf("Server = 12") + Crlf("Found DATA.OLD\\CALLERS.LOG") + kConnected,
       "", 0},
      {"a long name reached by its 8.3 form",
       [](const FixtureBbs& bbs) {
         bbs.Settings("BBS_FILE.S\\", "BBS_FILE.S\\CALLERS.LOG");
         std::filesystem::rename(bbs.dir / "DATA", bbs.dir / "bbs_files");
         bbs.dir.Write("bbs_files/callers.log", "ALPHA @12 called\r\n");
       },
       kNet1,
       SettingsLine("BBS_FILE.S\\", "BBS_FILE.S\\CALLERS.LOG") + NetworkLines("ALPHA", "1") +
           Crlf("Server = 12") + Crlf("Found BBS_FILE.S\\CALLERS.LOG") + kConnected,
       "", 0},
  });
}

// Every failure report a check can give, with its diagnostic before it.
TEST(Diagnostics, FailureReportsOfTheCheck) {
  auto list = [](const std::string& bytes) {
    return [bytes](const FixtureBbs& bbs) { bbs.List(bytes); };
  };
  auto cfgBytes = [](const std::string& bytes) {
    return [bytes](const FixtureBbs& bbs) { bbs.dir.Write("ravlo.cfg", bytes); };
  };
  // "." parts keep the resolved path short while the listing command grows past 122.
  std::string longDir = "DATA";
  for (int i = 0; i < 60; ++i) longDir += "\\.";
  const std::string longListing = "dir " + longDir + "\\ > abcd.efg";
  std::string deepDir = "C:\\";
  for (int i = 0; i < 15; ++i) deepDir += "ABCDEFGH\\";
  RunCases({
      {"Illegal function call: a command line over 122 characters", Cfg(longDir, "DATA\\C.LOG"),
       kNet1,
       SettingsLine(longDir, "DATA\\C.LOG") + kListed + FailureReport("Illegal function call"),
       "ravlo: command \"" + longListing + "\": " + std::to_string(longListing.size()) +
           " characters, more than the 122 a command line may have\n",
       255},
      {"Illegal function call: a callers log without a directory", Cfg("DATA\\", "CALLERS.LOG"),
       kNet1,
       SettingsLine("DATA\\", "CALLERS.LOG") + NetworkLines("ALPHA", "1") + Crlf("Server = 12") +
           FailureReport("Illegal function call"),
       "ravlo: callers log \"CALLERS.LOG\": no directory in the name (ravlo.cfg needs its full "
       "path, such as C:\\BBS\\CALLERS.LOG or /srv/bbs/callers.log)\n",
       255},
      {"Illegal function call: a server line without =",
       [](const FixtureBbs& bbs) { bbs.Net("1", "SERVER 12\r\n"); }, kNet1,
       kSettings + NetworkLines("ALPHA", "1") + FailureReport("Illegal function call"),
       "ravlo: DATA\\NET.1 (@/DATA/NET.1): line 1 \"SERVER 12\" has no \"=\" before the "
       "server\n",
       255},
      {"Illegal function call: a long server line without =, quoted up to its bound",
       [](const FixtureBbs& bbs) { bbs.Net("1", "SERVER" + std::string(63, 'A') + "\r\n"); }, kNet1,
       kSettings + NetworkLines("ALPHA", "1") + FailureReport("Illegal function call"),
       "ravlo: DATA\\NET.1 (@/DATA/NET.1): line 1 \"SERVER" + std::string(54, 'A') +
           "...\" has no \"=\" before the server\n",
       255},
      {"Overflow", list("1,1E39,ALPHA\r\n"), kNet1, kSettings + FailureReport("Overflow"),
       "ravlo: DATA\\NETWORKS.LST (@/DATA/NETWORKS.LST): the number \"1E39\" is beyond the "
       "single-precision range (each record is id,type,name on a line of its own ending in CR "
       "LF)\n",
       255},
      {"File not found: the network list",
       [](const FixtureBbs& bbs) { std::filesystem::remove(bbs.dir / "DATA/NETWORKS.LST"); }, kNet1,
       kSettings + FailureReport("File not found"),
       "ravlo: DATA\\NETWORKS.LST: not found in @/DATA\n", 255},
      {"File not found: a command processor that writes no listing",
       [](const FixtureBbs& bbs) { bbs.dir.WriteScript("cmd", "exit 0\n"); },
       kNet1,
       kSettings + kListed + FailureReport("File not found"),
       "ravlo: abcd.efg: not found in @ (the listing that \"dir DATA\\ > abcd.efg\" writes)\n",
       255,
       {{"COMSPEC", "@/cmd"}}},
      {"Input past end of file: one value in ravlo.cfg", cfgBytes("DATA\\\r\n"), kNet1,
       FailureReport("Input past end of file"),
       "ravlo: ravlo.cfg (@/ravlo.cfg): ends before the value read next (it holds the data "
       "directory and the callers log, each on a line ending in CR LF; ravlo CONFIG writes "
       "it)\n",
       255},
      {"Input past end of file: a record cut short", list("1,1\r\n"), kNet1,
       kSettings + FailureReport("Input past end of file"),
       "ravlo: DATA\\NETWORKS.LST (@/DATA/NETWORKS.LST): ends before the value read next (each "
       "record is id,type,name on a line of its own ending in CR LF)\n",
       255},
      {"Bad file name: a forbidden character", Cfg("DA+TA\\", "DATA\\C.LOG"), kNet1,
       SettingsLine("DA+TA\\", "DATA\\C.LOG") + FailureReport("Bad file name"),
       "ravlo: DA+TA\\NETWORKS.LST: the character \"+\" is not allowed in a file name\n", 255},
      {"Bad file name: a colon after no drive letter", Cfg("1:\\", "DATA\\C.LOG"), kNet1,
       SettingsLine("1:\\", "DATA\\C.LOG") + FailureReport("Bad file name"),
       "ravlo: 1:\\NETWORKS.LST: the character \":\" is not allowed in a file name\n", 255},
      {"Bad file name: a tab at the end", Cfg("DATA\\\t", "DATA\\C.LOG"), kNet1,
       SettingsLine("DATA\\\t", "DATA\\C.LOG") + FailureReport("Bad file name"),
       "ravlo: DATA\\\\x09\\NETWORKS.LST: the character \"\\x09\" is not allowed in a file "
       "name\n",
       255},
      {"Bad file name: a full path over 128 characters", Cfg(deepDir, "DATA\\C.LOG"), kNet1,
       SettingsLine(deepDir, "DATA\\C.LOG") + FailureReport("Bad file name"),
       "ravlo: " + deepDir + "NETWORKS.LST: the full path is longer than 128 characters\n", 255},
      {"Device unavailable", Cfg("D:\\BBS\\", "D:\\BBS\\C.LOG"), kNet1,
       SettingsLine("D:\\BBS\\", "D:\\BBS\\C.LOG") + FailureReport("Device unavailable"),
       "ravlo: D:\\BBS\\NETWORKS.LST: there is no drive D: (C: is the root of the file system)\n",
       255},
      {"Path/File access error",
       [](const FixtureBbs& bbs) {
         std::filesystem::remove(bbs.dir / "DATA/NETWORKS.LST");
         bbs.dir.MakeDir("DATA/NETWORKS.LST");
       },
       kNet1, kSettings + FailureReport("Path/File access error"),
       "ravlo: DATA\\NETWORKS.LST (@/DATA/NETWORKS.LST): is a directory, not a file\n", 255},
      {"Too many files",
       nullptr,
       kNet1,
       FailureReport("Too many files"),
       "ravlo: ravlo.cfg (@/ravlo.cfg): Too many open files (the settings file is read from "
       "the current directory)\n",
       255,
       // Descriptors that the test runner left open would take the few places; the leak check
       // at the end of a sanitized run needs descriptors of its own.
       {{"ASAN_OPTIONS", "detect_leaks=0"}},
       // 0 to 2, the working directory, the place of the turn's lock file and the lock file.
       "exec 3>&- 4>&- 5>&-; ulimit -n 6;"},
      {"Disk full: no room for the listing",
       nullptr,
       kNet1,
       kSettings + kListed + FailureReport("Disk full"),
       "ravlo: command \"dir DATA\\ > abcd.efg\": cannot be carried out (File too large)\n",
       255,
       {},
       "ulimit -f 0;"},
      {"Path not found: a file where the data directory belongs",
       [](const FixtureBbs& bbs) {
         bbs.Settings("FILE\\", "DATA\\C.LOG");
         bbs.dir.Write("FILE", "");
       },
       kNet1, SettingsLine("FILE\\", "DATA\\C.LOG") + FailureReport("Path not found"),
       "ravlo: FILE\\NETWORKS.LST: @/FILE is not a directory\n", 255},
  });
}

// Two runs share one fixture: first the check meets a network list it may not read, then the
// editor meets a directory it may not write in. Neither fits RunCases, which has no way to run the
// program as another user.
TEST(Diagnostics, PermissionDeniedNamesTheSystemsReason) {
  // Root passes over permission bits, so without another user to run as, the refusal expected
  // below would not come.
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  FixtureBbs bbs;
  // Opens the scratch directory to the other user, so that the list's own mode, set next, is what
  // stops the first run.
  chmod(bbs.dir.path().c_str(), 0777);
  chmod((bbs.dir / "DATA/NETWORKS.LST").c_str(), 0);
  const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
  const RunResult run = RunProgram(bbs.dir.path(), AsOtherUser({"NETWORKID=1"}));
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(TitleBannerBytes() + kSettings + FailureReport("Permission denied")));
  // The reason is the system's own text for the error, and the resolved path stands in brackets
  // after the name as the settings give it.
  EXPECT_EQ(run.err,
            "ravlo: DATA\\NETWORKS.LST (" + dir + "/DATA/NETWORKS.LST): Permission denied\n");
  EXPECT_EQ(run.status, 255);

  // The editor in a directory that the user may not write: its first listing cannot be made.
  chmod(bbs.dir.path().c_str(), 0755);
  // The network list still has mode 0, but that plays no part here: the expected line names only
  // abcd.efg, the listing the editor tries to create.
  const RunResult editor = RunProgram(bbs.dir.path(), AsOtherUser({"CONFIG"}));
  const std::string report = FailureReport("Permission denied");
  const std::string out = MaskAddresses(editor.out);
  // Both sizes are unsigned. If the output were shorter than the report, the subtraction below
  // would wrap round to a huge position and substr would throw, so the test stops here and shows
  // the output instead.
  ASSERT_GE(out.size(), report.size()) << Visible(out);
  // Only the tail is compared, because the screens before the report are checked in full by the
  // editor's own tests.
  EXPECT_EQ(Visible(out.substr(out.size() - report.size())), Visible(report));
  EXPECT_EQ(editor.err, "ravlo: abcd.efg: cannot open for output (Permission denied)\n");
  EXPECT_EQ(editor.status, 255);
}

// The editor where the listing's full DOS name would pass 128 characters: the reason is said.
TEST(Diagnostics, ListingBeyondTheLongestFullPathSaysWhy) {
  ScratchDir dir;
  std::string deep = dir.path();
  for (int i = 0; i < 16; ++i) {
    deep += "/abcdefgh";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep;
  }
  const RunResult editor = RunProgram(deep, {RavloBinary(), "CONFIG"});
  const std::string report = FailureReport("Bad file name");
  const std::string out = MaskAddresses(editor.out);
  ASSERT_GE(out.size(), report.size()) << Visible(out);
  EXPECT_EQ(Visible(out.substr(out.size() - report.size())), Visible(report));
  EXPECT_EQ(editor.err,
            "ravlo: abcd.efg: cannot open for output (the full path is longer than 128 "
            "characters)\n");
  EXPECT_EQ(editor.status, 255);
}

// The dialler that is there: one without execute permission (the sysop forgot chmod +x), or in
// a PATH directory the user may not read or search, is named with the system's reason; one that
// the user may run in a directory it may search but not read is run. Where nothing is found the
// line names PATH, which is short under cron. The run dials, or not, and ends with 0 as ever.
TEST(Diagnostics, TheDiallerThatIsThere) {
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  const std::string dial = "ravlo: dial \"VNET.EXE /DIAL12 NETWORKID=1\": ";
  const struct Row {
    std::string name;
    const char* where;  // where the fixture's dialler goes, below the working directory
    mode_t dialler;     // its mode
    mode_t bin;         // the mode of bin/, the directory on PATH
    std::string out;    // after the "Found" line of the log
    std::string err;    // "@": the working directory
  } rows[] = {
      {"the dialler without execute permission", "vnet", 0644, 0755, "",
       dial + "@/vnet cannot be started (Permission denied)\n"},
      {"on PATH without execute permission", "bin/vnet", 0644, 0755, "",
       dial + "@/bin/vnet cannot be started (Permission denied)\n"},
      {"on PATH in a directory that may be listed but not searched", "bin/vnet", 0755, 0744, "",
       dial + "@/bin/vnet cannot be started (Permission denied)\n"},
      {"on PATH in a directory that may be searched but not listed", "bin/vnet", 0755, 0711,
       Dialled("12", "1"), ""},
      {"on PATH in a directory closed to the user", "bin/vnet", 0755, 0700, "",
       dial + "program VNET.EXE not found in @ or on PATH (@/bin:/usr/bin:/bin); directory @/bin "
              "cannot be read (Permission denied)\n"},
      {"not executable here, executable on PATH", nullptr, 0755, 0755, Dialled("12", "1"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixtureBbs bbs;
    QuietLog(bbs);
    chmod(bbs.dir.path().c_str(), 0777);
    bbs.dir.MakeDir("bin");
    if (row.where == nullptr) {
      std::filesystem::copy_file(bbs.dir / "vnet", bbs.dir / "bin/vnet");
      chmod((bbs.dir / "vnet").c_str(), 0644);
    } else if (std::string(row.where) != "vnet") {
      std::filesystem::rename(bbs.dir / "vnet", bbs.dir / row.where);
    }
    if (row.where != nullptr) chmod((bbs.dir / row.where).c_str(), row.dialler);
    chmod((bbs.dir / "bin").c_str(), row.bin);
    const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
    RunOptions options;
    options.setEnv["PATH"] = dir + "/bin:/usr/bin:/bin";
    const RunResult run = RunProgram(bbs.dir.path(), AsOtherUser(kNet1), options);
    chmod((bbs.dir / "bin").c_str(), 0755);
    EXPECT_EQ(Visible(run.out), Visible(TitleBannerBytes() + kUpToServer + kLogFound + row.out));
    EXPECT_EQ(Visible(run.err), Visible(InDir(row.err, dir)));
    EXPECT_EQ(run.status, 0);
  }
}

// The roads of the editor: piped answers that run out, a settings file it cannot read, and a
// file system that takes nothing more.
TEST(Diagnostics, FailureReportsOfTheEditor) {
  // Unlike DiagnosticCase, a row carries piped answers, and gives only the message of the closing
  // report instead of the whole output. There is no status, since every row here ends with 255.
  struct Row {
    std::string name;
    std::function<void(const FixtureBbs&)> setup;
    std::string input;
    std::string shell;  // run through /bin/sh with this before the program, when not empty
    std::string reportLine;
    std::string err;
  };
  // The limit of 0 in the last row leaves no room even for the listing, so its diagnostic names
  // the dir command. The settings-editor failure tests use 64 bytes instead, which lets the
  // listing through and stops the new settings.
  const std::vector<Row> rows = {
      {"answers run out",
       [](const FixtureBbs& bbs) { std::filesystem::remove(bbs.dir / "ravlo.cfg"); }, "", "",
       "Input past end of file",
       "ravlo: standard input: no line left to answer the question (each answer is one line of "
       "the piped input)\n"},
      {"ravlo.cfg of one line",
       [](const FixtureBbs& bbs) { bbs.dir.Write("ravlo.cfg", "DATA\\\r\n"); }, "", "",
       "Input past end of file",
       "ravlo: ravlo.cfg (@/ravlo.cfg): ends before the value read next (the editor reads two "
       "lines, each ending in CR LF)\n"},
      {"ravlo.cfg a directory",
       [](const FixtureBbs& bbs) {
         std::filesystem::remove(bbs.dir / "ravlo.cfg");
         bbs.dir.MakeDir("ravlo.cfg");
       },
       "", "", "Path/File access error",
       "ravlo: ravlo.cfg (@/ravlo.cfg): is a directory, not a file\n"},
      {"no room for the new settings", nullptr, "n\nn\nY\n", "ulimit -f 0;", "Disk full",
       "ravlo: command \"dir . > abcd.efg\": cannot be carried out (File too large)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixtureBbs bbs;
    if (row.setup) row.setup(bbs);
    const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
    RunOptions options;
    options.stdinBytes = row.input;
    // Both branches pass the same options, so the answers reach the program either way; exec hands
    // the shell's standard input on to it. CONFIG is written into the script because it is the
    // only argument these rows use.
    const RunResult run =
        row.shell.empty()
            ? bbs.Run({"CONFIG"}, options)
            : RunProgram(bbs.dir.path(),
                         {"/bin/sh", "-c", row.shell + " exec \"$0\" CONFIG", RavloBinary()},
                         options);
    const std::string out = MaskAddresses(run.out);
    const std::string report = FailureReport(row.reportLine);
    // Guards the subtraction below against wrapping. Being an ASSERT, it leaves the whole test, so
    // the rows after a failing one are not run.
    ASSERT_GE(out.size(), report.size()) << Visible(out);
    EXPECT_EQ(Visible(out.substr(out.size() - report.size())), Visible(report));
    EXPECT_EQ(Visible(run.err), Visible(InDir(row.err, dir)));
    EXPECT_EQ(run.status, 255);
  }
}

// With both streams in one pipe (cron's mail, 2>&1) every diagnostic comes after the lines the
// run showed before it, and the report after the diagnostic.
TEST(Diagnostics, OneStreamKeepsTheOrder) {
  FixtureBbs bbs;
  // BBS.LOG does not exist, which gives a diagnostic in the middle of a run that then goes on to
  // dial: there are lines before it and after it to compare.
  bbs.Settings("DATA\\", "DATA\\BBS.LOG");
  RunOptions options;
  // Standard error joins standard output in run.out. Output to a pipe is usually buffered, so
  // lines still held back when the diagnostic is written would appear after it, and the comparison
  // below would fail.
  options.errToOut = true;
  const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
  const RunResult run = bbs.Run(kNet1, options);
  EXPECT_EQ(Visible(run.out), Visible(TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\BBS.LOG") +
                                      NetworkLines("ALPHA", "1") + Crlf("Server = 12") +
                                      "ravlo: callers log DATA\\BBS.LOG: not present in " + dir +
                                      "/DATA: dialling\n" + Dialled("12", "1")));
  EXPECT_EQ(run.status, 0);

  // The second run uses the same settings but ends at the missing list. The missing log is no
  // longer mentioned, because the run does not get that far, and the diagnostic must stand between
  // the settings line and the report.
  std::filesystem::remove(bbs.dir / "DATA/NETWORKS.LST");
  const RunResult failed = bbs.Run(kNet1, options);
  EXPECT_EQ(Visible(MaskAddresses(failed.out)),
            Visible(TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\BBS.LOG") +
                    "ravlo: DATA\\NETWORKS.LST: not found in " + dir + "/DATA\n" +
                    FailureReport("File not found")));
  EXPECT_EQ(failed.status, 255);
}

// The four digits before the colon of a failure's address tell the source file of the failing
// step: a step of the settings load and one of the network look-up differ there.
TEST(Diagnostics, FailureAddressesDifferBetweenSourceFiles) {
  auto segment = [](const std::function<void(const FixtureBbs&)>& setup) {
    FixtureBbs bbs;
    setup(bbs);
    const RunResult run = bbs.Run(kNet1);
    EXPECT_EQ(run.status, 255) << run.out;
    const std::string marker = "Input past end of file in module TOLMAN   at address ";
    const size_t at = run.out.find(marker);
    EXPECT_NE(at, std::string::npos) << Visible(run.out);
    return at == std::string::npos ? std::string() : run.out.substr(at + marker.size(), 4);
  };
  const std::string settings =
      segment([](const FixtureBbs& bbs) { bbs.dir.Write("ravlo.cfg", "DATA\\\r\n"); });
  const std::string lookUp = segment([](const FixtureBbs& bbs) { bbs.List("1,1\r\n"); });
  EXPECT_EQ(settings.size(), 4u);
  EXPECT_EQ(lookUp.size(), 4u);
  EXPECT_NE(settings, lookUp);
}

}  // namespace
}  // namespace ravlo::testing
