// The BBS's data cannot speak for the program: a line break in a network name or a server value
// gives the journal no line of its own priority, and text quoted on standard error is shown in
// the locale's character set with every control character and every character the locale
// cannot show escaped, each piece cut to a bounded length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

// Every line of standard output in the journal carries the program's priority <6>, also the
// lines that a line break inside a network name or a server value begins: "<0>" (an emergency,
// which journald would broadcast to every terminal) stays text of an ordinary line.
TEST(JournalPriority, TextFromFilesCannotChooseIt) {
  FixtureBbs bbs;
  bbs.List("1,1,\"ALPHA\n<0>EMERG\"\r\n");
  bbs.Net("1", "SERVER=12\n<0>x A\r\n");
  bbs.Log("ALPHA\n<0>EMERG @12\n<0>X called\r\n");
  RunOptions options;
  options.journalIsOut = true;
  const RunResult run = bbs.Run({"NETWORKID=1"}, options);
  std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_GE(lines.size(), 12u) << Visible(run.out);
  // Past the banner: the lines as they stand, each with its priority.
  lines.erase(lines.begin(), lines.begin() + 3);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<6>Data Dir=DATA\\  File Dir=DATA\\CALLERS.LOG", "<6>Net Name=ALPHA",
                       "<6><0>EMERG  Net Type= 1 ", "<6>Found Networks.lst- ALPHA", "<6><0>EMERG",
                       "<6>Found Net.1", "<6>Server = 12", "<6><0>X", "<6>Found DATA\\CALLERS.LOG",
                       "<6>Already Connected.... Returning"}));
  for (const std::string& line : SplitLines(run.out)) EXPECT_EQ(line.substr(0, 3), "<6>") << line;
  EXPECT_EQ(run.status, 0);
}

// A diagnostic in the middle of a line of standard output (a prompt), both in the one journal
// stream, starts a line of its own: the prompt's line is ended first, and the next line of
// standard output carries <6> again.
TEST(JournalPriority, ADiagnosticAfterAPartialLineHasALineOfItsOwn) {
  ScratchDir dir;
  RunOptions options;
  options.journalIsOut = true;
  options.errToOut = true;
  const RunResult run = RunRavlo(dir.path(), {"CONFIG"}, options);
  std::vector<std::string> lines = SplitLines(MaskAddresses(run.out));
  ASSERT_GE(lines.size(), 4u) << Visible(run.out);
  lines.erase(lines.begin(), lines.end() - 4);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "<6> Path to your DATA directory:? ",
                "<4>ravlo: standard input: no line left to answer the question (each "
                "answer is one line of the piped input)",
                "<6>", "<6>Input past end of file in module TOLMAN   at address ####:####"}));
  EXPECT_EQ(run.status, 255);
}

struct ShownCase {
  std::string name;
  std::string locale;  // LC_ALL of the run
  std::string shown;   // how the server line is quoted
};

// A server line holding a C1 control (0x9B is CSI to an xterm), an escape sequence that would set
// the terminal's title, and code page 437 letters. In a UTF-8 locale each code page 437
// character is shown as itself; under the C locale every byte above 127 is escaped; control
// bytes always are.
TEST(DiagnosticText, InTheLocalesCharacterSetWithControlsEscaped) {
  const std::vector<ShownCase> cases = {
      {"UTF-8", "C.UTF-8", "SERVER= \\x07\xC2\xA2]0;OWNED\\x07 \xC2\xA5\\x1B]2;T\\x1B\\"},
      {"C", "C", "SERVER= \\x07\\x9B]0;OWNED\\x07 \\x9D\\x1B]2;T\\x1B\\"},
  };
  for (const ShownCase& c : cases) {
    FixtureBbs bbs;
    bbs.Net("1", "SERVER= \x07\x9B]0;owned\x07 \x9D\x1B]2;t\x1B\\\r\n");
    RunOptions options;
    options.setEnv["LC_ALL"] = c.locale;
    const RunResult run = bbs.Run({"NETWORKID=1"}, options);
    const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
    EXPECT_EQ(Visible(run.err),
              Visible("ravlo: DATA\\NET.1 (" + dir + "/DATA/NET.1): line 1 \"" + c.shown +
                      "\" names no server (SERVER=<server>, no space after "
                      "the \"=\", not 0)\n"))
        << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
  }
}

// A data directory of 300 KB: the report and standard output as always, and the diagnostic
// quotes the first 200 characters of the name and "...", not a line of 300 KB.
TEST(DiagnosticText, EachQuotedPieceIsCutToItsBound) {
  FixtureBbs bbs;
  const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
  const std::string cut = std::string(200, 'D') + "...";
  const std::string longDir = std::string(300 * 1024, 'D') + "\\";
  bbs.Settings(longDir, "DATA\\CALLERS.LOG");
  const RunResult run = bbs.Run({"NETWORKID=1"});
  EXPECT_EQ(MaskAddresses(run.out), TitleBannerBytes() +
                                        SettingsLine(longDir, "DATA\\CALLERS.LOG") +
                                        FailureReport("Path not found"));
  EXPECT_EQ(run.err, "ravlo: " + cut + ": no directory " + cut + " in " + dir + "\n");
  EXPECT_EQ(run.status, 255);

  // Three arguments of 100 KB make a network id of 300 KB.
  bbs.Settings("DATA\\", "DATA\\CALLERS.LOG");
  const std::string piece(100 * 1024, '7');
  const RunResult noRecord = bbs.Run({"NETWORKID=" + piece, piece, piece});
  EXPECT_EQ(noRecord.err, "ravlo: DATA\\NETWORKS.LST (" + dir +
                              "/DATA/NETWORKS.LST): no record of network " + std::string(200, '7') +
                              "... in 2 records; the last one gives type 3\n");
}

}  // namespace
}  // namespace ravlo::testing
