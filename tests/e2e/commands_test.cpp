// Command lines as the finished program issues them.
#include <gtest/gtest.h>

#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

TEST(CommandsEndToEnd, ComspecReceivesSlashCAndTheClosingCommand) {
  ScratchDir dir;
  // Appending keeps the lines of every call, so a second call of the script would show in
  // args.txt.
  dir.WriteScript("cmd.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> args.txt\n");
  RunOptions options;
  options.setEnv["COMSPEC"] = dir / "cmd.sh";
  options.unsetEnv.clear();
  const RunResult result = RunRavlo(dir.path(), {}, options);
  EXPECT_EQ(result.status, 0);
  // Two lines mean two arguments: the closing command arrives whole, its redirection not yet acted
  // on.
  EXPECT_EQ(dir.Read("args.txt"), "/C\ndel abcd.efg > nul\n");
}

TEST(CommandsEndToEnd, ClosingCommandDeletesTheScratchListing) {
  ScratchDir dir;
  // Upper case here, while the closing command names abcd.efg, so the deletion has to ignore case.
  dir.Write("ABCD.EFG", "old listing\r\n");
  dir.Write("keep.txt", "");
  const RunResult result = RunRavlo(dir.path(), {"HELP"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(dir.Exists("ABCD.EFG"));
  EXPECT_TRUE(dir.Exists("keep.txt"));
}

TEST(CommandsEndToEnd, OverlongCommandLineIsAnIllegalFunctionCall) {
  ScratchDir dir;
  // "." parts keep the resolved path short while the listing command grows past 122.
  std::string dataDir = "data";
  // Each pass adds two characters, so the path alone reaches 4 + 60 * 2 = 124.
  for (int i = 0; i < 60; ++i) dataDir += "\\.";
  dir.Write("ravlo.cfg", dataDir + "\r\nlog\\callers.log\r\n");
  dir.Write("data/NETWORKS.LST", "1,1,ALPHA\r\n");
  dir.Write("data/NET.1", "SERVER=12 X\r\n");
  const RunResult result = RunRavlo(dir.path(), {"networkid=1"});
  EXPECT_EQ(result.status, 255);
  const std::string report = FailureReport("Illegal function call");
  const std::string out = MaskAddresses(result.out);
  // Stops here on a shorter output, for which the unsigned subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(out.size(), report.size()) << Visible(out);
  EXPECT_EQ(out.substr(out.size() - report.size()), report) << Visible(out);
  // The listing must not exist under either spelling.
  EXPECT_FALSE(dir.Exists("abcd.efg"));
  EXPECT_FALSE(dir.Exists("ABCD.EFG"));
}

}  // namespace
}  // namespace ravlo::testing
