// Standard output as the systemd journal (UTF-8 text with LF line ends, no colours, warning
// priority on diagnostics) against every other redirection (code page 437, CR LF), and the
// version and help words that count only as the whole command tail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

// The title banner as a terminal in a UTF-8 locale shows it, written out from its shapes.
std::string Repeat(int count, const std::string& shape) {
  std::string text;
  for (int i = 0; i < count; ++i) text += shape;
  return text;
}

// Text as the journal gets it from standard output: each line after the program's own priority
// <6>, which journald strips.
std::string Info(const std::string& lines) {
  std::string prioritised;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    const std::size_t next = end == std::string::npos ? lines.size() : end + 1;
    prioritised += "<6>" + lines.substr(at, next - at);
    at = next;
  }
  return prioritised;
}

const std::string kUtf8Banner = Repeat(12, "─") + Repeat(11, "═") + "╡Ravlo/2 2.0╞" +
                                Repeat(11, "═") + Repeat(12, "─") + "\n" + std::string(24, ' ') +
                                "Written By" + std::string(24, ' ') + "\n" + std::string(21, ' ') +
                                "Oskar B. Lemmink" + std::string(21, ' ') + "\n";

TEST(Journal, OutputIsUtf8WithLfAndNoColours) {
  FixtureBbs bbs;
  bbs.Log("ALPHA @12 called\r\n");
  RunOptions options;
  options.journalIsOut = true;
  const RunResult run = bbs.Run({"NETWORKID=1"}, options);
  EXPECT_EQ(
      Visible(run.out),
      Visible(Info(kUtf8Banner + "Data Dir=DATA\\  File Dir=DATA\\CALLERS.LOG\n" +
                   "Net Name=ALPHA  Net Type= 1 \nFound Networks.lst- ALPHA\nFound Net.1\n" +
                   "Server = 12\nFound DATA\\CALLERS.LOG\nAlready Connected.... Returning\n")));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// The journal gets the characters a terminal shows: a tab as spaces to the next stop, other
// control bytes as their code page 437 shapes, never raw control bytes.
TEST(Journal, ControlBytesShowAsOnATerminal) {
  FixtureBbs bbs;
  bbs.Settings("DATA\\\t", "DATA\\\x01.LOG");
  RunOptions options;
  options.journalIsOut = true;
  const RunResult run = bbs.Run({"NETWORKID=1"}, options);
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(Info(kUtf8Banner + "Data Dir=DATA\\  " + "  File Dir=DATA\\☺.LOG\n" +
                         "\nBad file name in module TOLMAN   at address ####:####\n")));
  EXPECT_EQ(run.status, 255);
}

// Under systemd both streams go to the one journal stream: each diagnostic carries <4>, in
// order with the run's lines.
TEST(Journal, DiagnosticsCarryTheWarningPriority) {
  FixtureBbs bbs;
  bbs.Settings("DATA\\", "DATA\\BBS.LOG");
  RunOptions options;
  options.journalIsOut = true;
  options.errToOut = true;
  const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
  const RunResult run = bbs.Run({"NETWORKID=1"}, options);
  EXPECT_EQ(Visible(run.out),
            Visible(Info(kUtf8Banner + "Data Dir=DATA\\  File Dir=DATA\\BBS.LOG\n" +
                         "Net Name=ALPHA  Net Type= 1 \nFound Networks.lst- ALPHA\nFound Net.1\n" +
                         "Server = 12\n") +
                    "<4>ravlo: callers log DATA\\BBS.LOG: not present in " + dir +
                    "/DATA: dialling\n[/DIAL12][NETWORKID=1]\r\n"));
  EXPECT_EQ(run.status, 0);

  std::filesystem::remove(bbs.dir / "ravlo.cfg");
  const RunResult failed = bbs.Run({"NETWORKID=1"}, options);
  EXPECT_EQ(Visible(MaskAddresses(failed.out)),
            Visible(Info(kUtf8Banner) + "<4>ravlo: ravlo.cfg: not found in " + dir +
                    " (the settings file is read from the current directory)\n" +
                    Info("\nFile not found in module TOLMAN   at address ####:####\n")));
  EXPECT_EQ(failed.status, 255);
}

// StandardOutput= to a file and StandardError=journal: JOURNAL_STREAM names standard error, so the
// lines stay code page 437 with CR LF and only the diagnostic carries <4>.
TEST(Journal, OnlyStandardErrorInTheJournal) {
  FixtureBbs bbs;
  bbs.Settings("DATA\\", "DATA\\BBS.LOG");
  const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
  const RunResult run = RunProgram(
      bbs.dir.path(),
      {"/bin/sh", "-c", "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$0\" \"$1\"",
       RavloBinary(), "NETWORKID=1"});
  EXPECT_EQ(Visible(run.out),
            Visible(TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\BBS.LOG") +
                    NetworkLines("ALPHA", "1") + Crlf("Server = 12") + Dialled("12", "1")));
  EXPECT_EQ(run.err,
            "<4>ravlo: callers log DATA\\BBS.LOG: not present in " + dir + "/DATA: dialling\n");
  EXPECT_EQ(run.status, 0);
}

// JOURNAL_STREAM that names another file (a service whose output goes elsewhere), or that is
// not "device:inode" at all, leaves the output as it always was.
TEST(Journal, AnotherStreamLeavesCodePage437) {
  FixtureBbs bbs;
  bbs.Log("ALPHA @12 called\r\n");
  bbs.dir.Write("journal", "");
  struct stat info;
  ASSERT_EQ(stat((bbs.dir / "journal").c_str(), &info), 0);
  const std::string expected = TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
                               NetworkLines("ALPHA", "1") + Crlf("Server = 12") +
                               Crlf("Found DATA\\CALLERS.LOG") + kConnected;
  for (const std::string& value :
       {std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino), std::string("junk"),
        std::string(""), std::to_string(info.st_dev) + ":"}) {
    RunOptions options;
    options.setEnv["JOURNAL_STREAM"] = value;
    options.errToOut = true;
    const RunResult run = bbs.Run({"NETWORKID=1"}, options);
    EXPECT_EQ(Visible(run.out), Visible(expected)) << value;
    EXPECT_EQ(run.status, 0);
  }
}

// Words for scripts, not the console's text: LF line ends wherever they go.
const std::string kVersion =
    "Ravlo/2 2.0\nCopyright (c) 2026 the Ravlo/2 developers. Released under the MIT License.\n";

TEST(Version, WholeTailOnly) {
  ScratchDir dir;
  for (const std::string word : {"--version", "-V"}) {
    const RunResult run = RunRavlo(dir.path(), {word});
    EXPECT_EQ(Visible(run.out), Visible(kVersion)) << word;
    EXPECT_EQ(run.err, "") << word;
    EXPECT_EQ(run.status, 0) << word;
  }
  // No banner, no listing, no closing command: nothing is run.
  RunOptions recording;
  dir.WriteScript("cmd", "echo \"$@\" >> commands\n");
  recording.setEnv["COMSPEC"] = dir / "cmd";
  EXPECT_EQ(RunRavlo(dir.path(), {"-V"}, recording).out, kVersion);
  EXPECT_FALSE(dir.Exists("commands"));

  // In the journal the same lines are text lines.
  RunOptions journal;
  journal.journalIsOut = true;
  EXPECT_EQ(RunRavlo(dir.path(), {"--version"}, journal).out,
            "<6>Ravlo/2 2.0\n<6>Copyright (c) 2026 the Ravlo/2 developers. Released under the "
            "MIT License.\n");
}

// What a script reads of it: the first line is the name and version, nothing more.
TEST(Version, FirstLineInAPipelineIsExactlyTheVersion) {
  ScratchDir dir;
  RunOptions options;
  options.setEnv["RAVLO"] = RAVLO_BINARY;
  for (const std::string word : {"--version", "-V"}) {
    const RunResult run =
        RunProgram(dir.path(), {"sh", "-c", "\"$RAVLO\" " + word + " | head -n 1"}, options);
    EXPECT_EQ(Visible(run.out), Visible("Ravlo/2 2.0\n")) << word;
    EXPECT_EQ(run.status, 0) << word;
  }
}

TEST(Version, DashHIsHelp) {
  ScratchDir dir;
  const RunResult help = RunRavlo(dir.path(), {"HELP"});
  const RunResult dashH = RunRavlo(dir.path(), {"-h"});
  EXPECT_EQ(Visible(dashH.out), Visible(help.out));
  EXPECT_EQ(dashH.err, "");
  EXPECT_EQ(dashH.status, 0);
  EXPECT_EQ(RunRavlo(dir.path(), {"--help"}).out, help.out);
}

// Any other tail is what it always was: a check, or the message of outcome 9.
TEST(Version, OtherTailsAsBefore) {
  const std::string noNetworkId = TitleBannerBytes() + Crlf("Command Line must contain NETWORKID=");
  ScratchDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--versionX"},
                                               {"-v"},
                                               {"-H"},
                                               {"--VERSION"},
                                               {"-V", "-V"},
                                               {"-V "},
                                               {" -h"},
                                               {"version"}}) {
    const RunResult run = RunRavlo(dir.path(), args);
    EXPECT_EQ(Visible(run.out), Visible(noNetworkId)) << args[0];
    EXPECT_EQ(run.status, 0) << args[0];
  }
  FixtureBbs bbs;
  bbs.Log("ALPHA @12 called\r\n");
  const RunResult check = bbs.Run({"NETWORKID=1"});
  const RunResult withVersion = bbs.Run({"NETWORKID=1", "--version"});
  EXPECT_EQ(Visible(withVersion.out), Visible(check.out));
  EXPECT_EQ(withVersion.status, 0);
  EXPECT_NE(check.out.find("Already Connected"), std::string::npos);
}

}  // namespace
}  // namespace ravlo::testing
