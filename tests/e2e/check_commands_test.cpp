// What the network check hands to the command processor, and a check over the example BBS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built program end to end and checks the commands it issues, first through a recording
// script named in COMSPEC and then through the program's own processor. The recording script
// supplies a prepared directory listing, so the commands can be compared as text without a
// dialler. The later tests run on a copy of the example BBS, compare the output and check that no
// run changes the copy. The last one runs the example script itself.
const std::vector<std::string> kNet1 = {"NETWORKID=1"};

// A stand-in command processor: records its arguments and, for a listing, puts `listing` into
// the scratch file as a real one would.
void WriteRecordingProcessor(const FixtureBbs& bbs,
                             const std::string& listing = "CALLERS.LOG\r\nNET.1\r\n") {
  bbs.dir.Write("listing", listing);
  // Argument count and switch go to one file and the command text to another, so each can be
  // compared alone. Dial and del commands are only recorded, so abcd.efg stays behind after such a
  // run.
  bbs.dir.WriteScript("comspec.sh", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" +
                                        (bbs.dir / "arguments.txt") +
                                        "'\n"
                                        "printf '%s\\n' \"$2\" >> '" +
                                        (bbs.dir / "commands.txt") +
                                        "'\n"
                                        "case \"$2\" in 'dir '*) cp '" +
                                        (bbs.dir / "listing") + "' abcd.efg ;; esac\n");
}

// Each probe issues its own listing, one for NET.1 and one for CALLERS.LOG; FORCE skips the log
// probe, which leaves one. The faked listing names both files, so the log's contents decide
// whether a dial follows.
TEST(CheckCommands, LinesGivenToComspec) {
  const std::string listing = "dir DATA\\ > abcd.efg\n";
  const std::string dial = "VNET.EXE /DIAL12 NETWORKID=1\n";
  const std::string closing = "del abcd.efg > nul\n";
  struct Case {
    std::string name;
    std::string log;
    std::vector<std::string> args;
    std::string commands;
  };
  const std::vector<Case> cases = {
      {"dial", "ALPHA @99 in\r\n", kNet1, listing + listing + dial + closing},
      {"already connected", "ALPHA @12 in\r\n", kNet1, listing + listing + closing},
      {"forced", "ALPHA @12 in\r\n", {"NETWORKID=1", "FORCE"}, listing + dial + closing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureBbs bbs;
    bbs.Log(c.log);
    WriteRecordingProcessor(bbs);
    RunOptions options;
    options.setEnv["COMSPEC"] = bbs.dir / "comspec.sh";
    RunResult result = bbs.Run(c.args, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(bbs.dir.Read("commands.txt"), c.commands);
    std::string arguments;
    // One newline ends each command, so counting them gives the number of calls. Each call must
    // pass two arguments: /C and the whole command as one string.
    for (size_t i = 0; i < c.commands.size(); ++i)
      if (c.commands[i] == '\n') arguments += "2|/C\n";
    EXPECT_EQ(bbs.dir.Read("arguments.txt"), arguments);
  }
}

// The script prints one argument per line, so two lines show that the dial command was split at
// its space. Here the closing del really runs.
TEST(CheckCommands, BuiltInProcessorRunsTheDialler) {
  FixtureBbs bbs;
  bbs.Log("ALPHA @99 in\r\n");
  bbs.dir.WriteScript("vnet", "printf '%s\\n' \"$@\" > received.txt\n");
  RunResult result = bbs.Run(kNet1);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(bbs.dir.Read("received.txt"), "/DIAL12\nNETWORKID=1\n");
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

TEST(CheckCommands, ShellCharactersReachTheDiallerLiterally) {
  FixtureBbs bbs;
  // EVIL on PATH and in the current directory tells whether anything ran it.
  const std::string evil = "touch '" + (bbs.dir / "EVIL-RAN") + "'\n";
  bbs.dir.WriteScript("bin/EVIL", evil);
  bbs.dir.WriteScript("EVIL", evil);
  // Neither id has a space or a lower-case letter, because the server value ends at a space and
  // its line is upper-cased first. The network id also avoids a slash, since it becomes part of a
  // file name.
  const std::string networkId = "1&EVIL$(EVIL)";
  const std::string serverId = "A;./EVIL&./EVIL|./EVIL$(./EVIL)`./EVIL`";
  bbs.List(networkId + ",1,ALPHA\r\n");
  bbs.Net(networkId, "SERVER=" + serverId + "\r\n");
  bbs.dir.WriteScript("vnet", "printf '%s\\n' \"$@\" > received.txt\n");
  const std::string path = bbs.dir / "bin";
  const char* inherited = std::getenv("PATH");
  RunOptions options;
  options.setEnv["PATH"] = path + ":" + (inherited ? inherited : "/usr/bin:/bin");

  RunResult builtIn = bbs.Run({"NETWORKID=" + networkId}, options);
  EXPECT_EQ(builtIn.status, 0) << builtIn.err;
  EXPECT_EQ(bbs.dir.Read("received.txt"), "/DIAL" + serverId + "\nNETWORKID=" + networkId + "\n");
  EXPECT_FALSE(bbs.dir.Exists("EVIL-RAN"));

  // This listing names only the definition file, so the log probe finds nothing and the run goes
  // on to dial. The ids must appear in the recorded command unquoted and unescaped.
  WriteRecordingProcessor(bbs, "NET." + networkId + "\r\n");
  options.setEnv["COMSPEC"] = bbs.dir / "comspec.sh";
  RunResult comspec = bbs.Run({"NETWORKID=" + networkId}, options);
  EXPECT_EQ(comspec.status, 0) << comspec.err;
  EXPECT_EQ(bbs.dir.Read("commands.txt"),
            "dir DATA\\ > abcd.efg\ndir DATA\\ > abcd.efg\nVNET.EXE /DIAL" + serverId +
                " NETWORKID=" + networkId + "\ndel abcd.efg > nul\n");
  EXPECT_FALSE(bbs.dir.Exists("EVIL-RAN"));
}

// The example BBS copied into a scratch directory with ravlo.cfg written for it, the way
// examples/run-example.sh does.
struct ExampleBbs {
  ScratchDir dir;
  std::string data;

  ExampleBbs() {
    fs::copy(SourceDir() + "/examples/bbs", dir.path(), fs::copy_options::recursive);
    data = "C:" + dir.path() + "/data/";
    for (char& c : data) c = c == '/' ? '\\' : c;
    dir.Write("ravlo.cfg", Crlf(data) + Crlf(data + "CALLERS.LOG"));
  }
};

TEST(CheckExample, ConnectedAndDialledNetworks) {
  ExampleBbs example;
  const std::string head =
      TitleBannerBytes() + SettingsLine(example.data, example.data + "CALLERS.LOG");
  const std::string found = Crlf("Found " + example.data + "CALLERS.LOG");

  // Both networks print the Found line because the log exists. Network 1 stops there as connected;
  // network 2 dials, since no log line matches its server 40.
  RunResult ravnet = RunRavlo(example.dir.path(), {"NETWORKID=1"});
  EXPECT_EQ(Visible(ravnet.out),
            Visible(head + NetworkLines("RAVNET", "1") + Crlf("Server = 12") + found + kConnected));
  EXPECT_EQ(ravnet.status, 0) << ravnet.err;

  RunResult baylink = RunRavlo(example.dir.path(), {"NETWORKID=2"});
  EXPECT_EQ(Visible(baylink.out),
            Visible(head + NetworkLines("BAYLINK", "2") + Crlf("Server = 40") + found +
                    "vnet (stand-in): dialling server 40 for network 2\n"));
  EXPECT_EQ(baylink.status, 0) << baylink.err;
}

TEST(CheckExample, NoRoadChangesTheBbsOrLeavesTheListing) {
  ExampleBbs example;
  // All roads share this copy and this one snapshot, so a change left by an early run also fails
  // the comparisons after it.
  const auto before = example.dir.Snapshot();
  struct Road {
    std::vector<std::string> args;
    std::string ending;
  };
  const std::vector<Road> roads = {
      {{"NETWORKID=1"}, kConnected},
      {{"NETWORKID=2"}, "dialling server 40 for network 2\n"},
      {{"NETWORKID=1", "FORCE"}, "dialling server 12 for network 1\n"},
      {{"NETWORKID=3"}, kOutcome2},
      {{"NETWORKID=4"}, Outcome5("4")},
      {{"NETWORKID=5"}, kOutcome3},
      {{"NETWORKID=9"}, Outcome5("9")},
      {{"NETWORKID="}, Crlf("No Network Specified")},
      {{}, Crlf("Command Line must contain NETWORKID=")},
      {{"HELP"}, ""},
      {{"BBS"}, ""},
  };
  for (const auto& road : roads) {
    std::string shown;
    for (const auto& arg : road.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    RunResult result = RunRavlo(example.dir.path(), road.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.ends_with(road.ending)) << Visible(result.out);
    EXPECT_FALSE(example.dir.Exists("abcd.efg"));
    EXPECT_EQ(example.dir.Snapshot(), before);
  }
}

TEST(CheckExample, ScriptShowsBothOutcomes) {
  RunResult result =
      RunProgram(SourceDir(), {"bash", SourceDir() + "/examples/run-example.sh", RavloBinary()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("$ ravlo NETWORKID=1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Ravlo/2 2.0"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Already Connected.... Returning\n"), std::string::npos);
  EXPECT_NE(result.out.find("vnet (stand-in): dialling server 40 for network 2\n"),
            std::string::npos);
  // The program ends redirected lines with CR LF, so the script has to drop the CR; the texts
  // expected above therefore end in a bare newline.
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
  // The script is started in the source directory, so a stray listing could land there or in the
  // example itself.
  EXPECT_FALSE(fs::exists(SourceDir() + "/examples/bbs/abcd.efg"));
  EXPECT_FALSE(fs::exists(SourceDir() + "/abcd.efg"));
}

}  // namespace
}  // namespace ravlo::testing
