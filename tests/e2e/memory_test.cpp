// A run whose texts outgrow the memory it may use ends with its failure report, not an abort;
// and a small stack is enough for every road of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/check_fixture.h"

namespace ravlo::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(MemoryExhausted, OneHugeLineEndsWithOutOfStringSpace) {
  // The sanitizers reserve far more address space than the limit allows.
  if (kSanitized) GTEST_SKIP() << "not under AddressSanitizer";
  FixtureBbs bbs;
  {
    // 100 MB of LF-only lines read as one line, with the server line last.
    std::ofstream net(bbs.dir / "DATA/NET.1", std::ios::binary);
    const std::string line = std::string(99, 'x') + "\n";
    for (int i = 0; i < 1'000'000; ++i) net << line;
    net << "SERVER=12 X\n";
  }
  RunResult run =
      RunProgram(bbs.dir.path(), {"prlimit", "--as=80000000", RavloBinary(), "NETWORKID=1"});
  EXPECT_EQ(MaskAddresses(run.out),
            TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
                NetworkLines("ALPHA", "1") + FailureReport("Out of string space"));
  EXPECT_EQ(run.err, "ravlo: DATA\\NET.1 (" + std::filesystem::canonical(bbs.dir.path()).string() +
                         "/DATA/NET.1): holds a field or line of more than 1048576 characters "
                         "(LF-only line ends make one line of the whole file)\n");
  EXPECT_EQ(run.status, 255) << run.err;
}

// The command line that runs the program with `args` under a stack limit of 64 KiB, as
// `ulimit -s 64` sets it (which also sizes a new thread's stack, unless the program sets it).
std::vector<std::string> UnderSmallStack(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -s 64 && exec \"$0\" \"$@\"",
                                   RavloBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A callers log of more than 32 MiB is searched in two halves on two threads (where there are
// two processors); the connection is in the second half.
TEST(SmallStack, LargeLogSearchedInTwoHalves) {
  FixtureBbs bbs;
  {
    std::ofstream log(bbs.dir / "DATA/CALLERS.LOG", std::ios::binary);
    const std::string line = std::string(70, 'x') + "\r\n";
    for (int i = 0; i < 600'000; ++i) log << line;
    log << "HUB ALPHA @12 called\r\n";
  }
  const RunResult run = RunProgram(bbs.dir.path(), UnderSmallStack({"NETWORKID=1"}));
  EXPECT_EQ(Visible(run.out),
            Visible(TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
                    NetworkLines("ALPHA", "1") + Crlf("Server = 12") +
                    Crlf("Found DATA\\CALLERS.LOG") + kConnected));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

struct SmallStackRoad {
  std::vector<std::string> args;
  std::string stdinBytes;
};

// Each road gives under the small stack exactly what it gives without a limit.
TEST(SmallStack, EveryRoadAsWithoutALimit) {
  const std::vector<SmallStackRoad> roads = {
      {{"HELP"}, ""},
      {{"BBS"}, ""},
      {{"NETWORKID=1"}, ""},
      {{"NETWORKID=2"}, ""},
      {{"CONFIG"}, "C:\\BBS\\\r\ny\r\nC:\\BBS\\CALLERS.LOG\r\ny\r\nY\r\n"},
      {{"CONFIG"}, "a,b\r\n"},
  };
  for (const SmallStackRoad& road : roads) {
    RunOptions options;
    options.stdinBytes = road.stdinBytes;
    FixtureBbs unlimitedBbs, smallBbs;
    for (const FixtureBbs* bbs : {&unlimitedBbs, &smallBbs}) bbs->Log("HUB ALPHA @13 called\r\n");
    const RunResult unlimited = unlimitedBbs.Run(road.args, options);
    const RunResult small = RunProgram(smallBbs.dir.path(), UnderSmallStack(road.args), options);
    EXPECT_EQ(Visible(small.out), Visible(unlimited.out)) << road.args[0];
    // The diagnostics name the directory each run was in.
    const auto where = [](const FixtureBbs& bbs, std::string err) {
      const std::string dir = std::filesystem::canonical(bbs.dir.path()).string();
      for (auto at = err.find(dir); at != std::string::npos; at = err.find(dir))
        err.replace(at, dir.size(), "DIR");
      return err;
    };
    EXPECT_EQ(where(smallBbs, small.err), where(unlimitedBbs, unlimited.err)) << road.args[0];
    EXPECT_EQ(small.status, unlimited.status) << road.args[0];
    EXPECT_EQ(smallBbs.dir.Snapshot(), unlimitedBbs.dir.Snapshot()) << road.args[0];
  }
}

}  // namespace
}  // namespace ravlo::testing
