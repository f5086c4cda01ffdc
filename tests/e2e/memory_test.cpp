// A run whose texts outgrow the memory it may use ends with its failure report, not an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace ravlo::testing
