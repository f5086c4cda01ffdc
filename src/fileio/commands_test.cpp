#include "fileio/commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "console/console.h"
#include "platform/host_commands.h"
#include "support/run_end_fixture.h"
#include "support/run_ravlo.h"
#include "support/scoped.h"

namespace ravlo {
namespace {

std::vector<Text> ranLines;
CommandResult fakeResult;

CommandResult FakeRunner(const Text& line) {
  ranLines.push_back(line);
  return fakeResult;
}

class RunCommandTest : public testing::ThrowingRunEndTest {
 protected:
  void SetUp() override {
    testing::ThrowingRunEndTest::SetUp();
    SetCommandRunnerForTesting(FakeRunner);
    ranLines.clear();
    fakeResult = CommandResult();
  }
  void TearDown() override {
    SetCommandRunnerForTesting(nullptr);
    testing::ThrowingRunEndTest::TearDown();
  }

  // The failure code the run ended with, or nothing when RunCommand returned.
  std::optional<int> Outcome(const Text& line) {
    try {
      RunCommand(line);
    } catch (const testing::RunEnded& ended) {
      EXPECT_EQ(ended.exitStatus, 255);
      return ended.failureCode;
    }
    return std::nullopt;
  }
};

TEST_F(RunCommandTest, LinesUpTo122CharactersRun) {
  const Text longest(122, 'x');
  EXPECT_EQ(Outcome(longest), std::nullopt);
  EXPECT_EQ(Outcome(""), std::nullopt);
  EXPECT_EQ(ranLines, (std::vector<Text>{longest, ""}));
}

TEST_F(RunCommandTest, LongerLineIsAnIllegalFunctionCall) {
  EXPECT_EQ(Outcome(Text(123, 'x')), 5);
  EXPECT_TRUE(ranLines.empty());
}

TEST_F(RunCommandTest, ProcessorThatCannotStart) {
  const struct {
    CommandStart start;
    int code;
  } cases[] = {{CommandStart::CannotStart, 5}, {CommandStart::NoMemory, 7}};
  for (const auto& c : cases) {
    fakeResult.start = c.start;
    EXPECT_EQ(Outcome("dir"), c.code);
  }
}

// The real host: COMSPEC is run directly, after what the console holds has been written.
TEST_F(RunCommandTest, ComspecRunsAfterTheConsoleIsFlushed) {
  SetCommandRunnerForTesting(nullptr);
  ravlo::testing::ScratchDir dir;
  dir.WriteScript("cmd.sh", "printf '[%s|%s]' \"$1\" \"$2\"\n");
  testing::ScopedVariable comspec("COMSPEC", dir / "cmd.sh");

  // Text buffered in stdout so far must go to the old output; otherwise it could land in the file
  // ahead of "before ".
  std::fflush(stdout);
  const int savedOut = dup(1);
  const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  close(out);
  ShowText("before ");
  const std::optional<int> ran = Outcome("VNET.EXE /DIAL@1 NETWORKID=7");
  comspec.Set(dir / "missing");
  const std::optional<int> missing = Outcome("dir");
  // What the console still holds must be written while descriptor 1 is the file.
  FlushConsole();
  dup2(savedOut, 1);
  close(savedOut);

  EXPECT_EQ(ran, std::nullopt);
  EXPECT_EQ(missing, 5);
  // Searching back from position 0 tests only the start, since the report of the second run may
  // follow.
  EXPECT_EQ(dir.Read("out").rfind("before [/C|VNET.EXE /DIAL@1 NETWORKID=7]", 0), 0u)
      << dir.Read("out");
}

// A dialler found nowhere is reported with the working directory's whole name, also when that
// is longer than the 4096 bytes a path handed to the system may have.
TEST_F(RunCommandTest, ProgramNotFoundNamesADeepWorkingDirectory) {
  SetCommandRunnerForTesting(nullptr);
  ravlo::testing::ScratchDir dir;
  const std::string segment = "." + std::string(254, 'b');
  std::string deep = std::filesystem::canonical(dir.path()).string();
  Text trouble;
  {
    testing::ScopedWorkingDirectory cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(mkdir(segment.c_str(), 0700), 0);
      ASSERT_EQ(chdir(segment.c_str()), 0);
      deep += "/" + segment;
    }
    testing::ScopedVariable comspec("COMSPEC");
    comspec.Unset();
    testing::ScopedVariable path("PATH", dir / "nothing");
    RunCommand("VNET.EXE /DIAL12 NETWORKID=1", trouble);
  }
  // Deeper than std::filesystem removes; rm walks it step by step.
  testing::RunProgram(dir.path(), {"/bin/rm", "-rf", segment});
  ASSERT_GE(deep.size(), 4096u);
  EXPECT_EQ(trouble,
            "program VNET.EXE not found in " + deep + " or on PATH (" + (dir / "nothing") + ")");
}

}  // namespace
}  // namespace ravlo
