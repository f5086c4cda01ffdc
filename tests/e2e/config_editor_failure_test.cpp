// Settings-editor runs that end through a failure report: they never leave a changed or
// half-written "ravlo.cfg" behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/editor_expect.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

using namespace editor;

const std::string kOldFile = "C:\\VBBS\\DATA\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n";
const std::string kOldData = "C:\\VBBS\\DATA\\";
const std::string kOldLog = "C:\\VBBS\\DATA\\CALLERS.LST";

// A question whose answer never came: its prompt stands without the line end.
std::string Unanswered(const std::string& question) {
  return question.substr(0, question.size() - kEnd.size());
}

const std::string kPastEnd = FailureReport("Input past end of file");

std::map<std::string, std::string> SettingsOnly(const std::optional<std::string>& file) {
  if (!file) return {};
  return {{"ravlo.cfg", *file}};
}

struct FailureCase {
  std::string name;
  std::optional<std::string> startFile;
  std::string answers;
  std::string output;  // the whole standard output, failure location masked
};

// Test names show the case's name rather than its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<FailureCase> Cases() {
  const std::string first = FirstScreen();
  return {
      // Standard input runs out at each question in turn.
      {"NoSettingsAtDataQuestion", std::nullopt, "", first + Unanswered(DataQuestion()) + kPastEnd},
      {"NoSettingsAtDataConfirmation", std::nullopt, "d\n",
       first + DataQuestion() + Unanswered(Confirmation("d")) + kPastEnd},
      {"NoSettingsAtLogQuestion", std::nullopt, "d\ny\n",
       first + DataQuestion() + Confirmation("d") + Unanswered(LogQuestion()) + kPastEnd},
      {"NoSettingsAtLogConfirmation", std::nullopt, "d\ny\nl\n",
       first + DataQuestion() + Confirmation("d") + LogQuestion() + Unanswered(Confirmation("l")) +
           kPastEnd},
      {"NoSettingsAtSummary", std::nullopt, "d\ny\nl\ny\n",
       first + DataQuestion() + Confirmation("d") + LogQuestion() + Confirmation("l") +
           Unanswered(Summary("d", "l")) + kPastEnd},
      {"SettingsAtDataChange", kOldFile, "", first + Unanswered(DataQuestion(kOldData)) + kPastEnd},
      {"SettingsAtNewDataValue", kOldFile, "y\n",
       first + DataQuestion(kOldData) + Unanswered(NewDataValue()) + kPastEnd},
      {"SettingsAtDataConfirmation", kOldFile, "y\nd\n",
       first + DataQuestion(kOldData) + NewDataValue() + Unanswered(Confirmation("d")) + kPastEnd},
      {"SettingsAtLogChange", kOldFile, "\n",
       first + DataQuestion(kOldData) + Unanswered(LogQuestion(kOldLog)) + kPastEnd},
      {"SettingsAtNewLogValue", kOldFile, "\ny\n",
       first + DataQuestion(kOldData) + LogQuestion(kOldLog) + Unanswered(NewLogValue()) +
           kPastEnd},
      {"SettingsAtLogConfirmation", kOldFile, "\ny\nl\n",
       first + DataQuestion(kOldData) + LogQuestion(kOldLog) + NewLogValue() +
           Unanswered(Confirmation("l")) + kPastEnd},
      {"SettingsAtSummary", kOldFile, "\n\n",
       first + DataQuestion(kOldData) + LogQuestion(kOldLog) +
           Unanswered(Summary(kOldData, kOldLog)) + kPastEnd},
      // A settings file without two whole lines fails while loading, before anything is asked.
      {"SettingsOfOneLine", "C:\\DATA\r\n", "\n\n\n", TitleBannerBytes() + kPastEnd},
      {"SettingsEmpty", "", "\n\n\n", TitleBannerBytes() + kPastEnd},
      {"SettingsWithLineFeedsOnly", "C:\\DATA\nC:\\LOG\n", "\n\n\n", TitleBannerBytes() + kPastEnd},
  };
}

class ConfigEditorFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConfigEditorFailure, EndsWithTheReportAndWritesNothing) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  if (c.startFile) dir.Write("ravlo.cfg", *c.startFile);

  RunResult run = RunRavlo(dir.path(), {"CONFIG"}, Piped(c.answers));

  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)), Visible(c.output));
  EXPECT_EQ(FilesBesideListing(dir), SettingsOnly(c.startFile));
}

INSTANTIATE_TEST_SUITE_P(Failures, ConfigEditorFailure, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The probe takes a directory whose name holds both RAVLO and CFG for the settings file; the
// open then finds no such file.
TEST(ConfigEditorFailures, ProbeMatchWithoutAFileIsFileNotFound) {
  ScratchDir dir;
  dir.MakeDir("RAVLO_CFG");
  RunResult run = RunRavlo(dir.path(), {"CONFIG"}, Piped("\n\n\n"));
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(TitleBannerBytes() + FailureReport("File not found")));
}

// Values long enough that the new file cannot be written within the size limit of the test.
const std::string kLongData = "c:\\" + std::string(40, 'd');
const std::string kLongLog = "c:\\" + std::string(40, 'l');
const std::string kNewValuesAnswers = "y\n" + kLongData + "\ny\ny\n" + kLongLog + "\ny\n\n";

std::string NewValuesUpToSummary() {
  return FirstScreen() + DataQuestion(kOldData) + NewDataValue() + Confirmation(kLongData) +
         LogQuestion(kOldLog) + NewLogValue() + Confirmation(kLongLog) +
         Summary(kLongData, kLongLog);
}

// A file size limit makes the disk look full to the program, root included. The listing of the
// probe and the old settings stay below it; the new settings do not.
TEST(ConfigEditorFailures, DiskFullWhileWritingKeepsTheOldSettings) {
  ScratchDir dir;
  dir.Write("ravlo.cfg", kOldFile);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The shell ignores the signal of an oversized write, so that the write reports an error
  // instead of ending the program; the ignored signal and the limit pass on through exec.
  RunResult run =
      RunProgram(dir.path(), {"/bin/sh", "-c", "trap '' XFSZ; exec \"$0\" CONFIG", RavloBinary()},
                 Piped(kNewValuesAnswers));
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(NewValuesUpToSummary() + FailureReport("Disk full")));
  EXPECT_EQ(FilesBesideListing(dir), SettingsOnly(kOldFile));
}

// A directory the program may not write in. Root writes anyway, so as root the program runs as
// another user, who may read and write the settings file but not create a file beside it.
TEST(ConfigEditorFailures, ReadOnlyDirectoryKeepsTheOldSettings) {
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  ScratchDir dir;
  dir.Write("ravlo.cfg", kOldFile);
  ASSERT_EQ(chmod((dir / "ravlo.cfg").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  if (getuid() != 0) {
    int probe = open((dir / "writable").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (probe >= 0) {
      close(probe);
      unlink((dir / "writable").c_str());
      chmod(dir.path().c_str(), 0755);
      GTEST_SKIP() << "this user can write in a read-only directory";
    }
  }

  RunResult run = RunProgram(dir.path(), AsOtherUser({"CONFIG"}), Piped(kNewValuesAnswers));
  chmod(dir.path().c_str(), 0755);

  EXPECT_EQ(run.status, 255) << run.err;
  // The probe's listing, always created fresh, cannot be created there: the run ends before the
  // first question.
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(TitleBannerBytes() + FailureReport("Permission denied")));
  EXPECT_EQ(dir.Snapshot(), SettingsOnly(kOldFile));
}

// The settings file is a link of the running user's to a file it may write, in a directory where
// it may not create one: the new settings cannot be written beside the old, so the old ones stay
// and the sysop is told which directory refused the new file.
TEST(ConfigEditorFailures, NoNewFileBesideALinkedSettingsFileKeepsTheOldSettings) {
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  ScratchDir dir;
  dir.Write("store/ravlo.cfg", kOldFile);
  ASSERT_EQ(symlink("store/ravlo.cfg", (dir / "ravlo.cfg").c_str()), 0);
  ASSERT_EQ(chmod((dir / "store/ravlo.cfg").c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir / "store").c_str(), 0555), 0);
  // The working directory takes the probe's listing.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  if (getuid() == 0) {
    ASSERT_EQ(lchown((dir / "ravlo.cfg").c_str(), kOtherUser, kOtherUser), 0);
  } else if (access((dir / "store").c_str(), W_OK) == 0) {
    chmod((dir / "store").c_str(), 0755);
    GTEST_SKIP() << "this user can write in a read-only directory";
  }
  const std::string store = std::filesystem::canonical(dir / "store").string();

  RunResult run = RunProgram(dir.path(), AsOtherUser({"CONFIG"}), Piped("\n\n\n"));
  chmod((dir / "store").c_str(), 0755);

  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(FirstScreen() + DataQuestion(kOldData) + LogQuestion(kOldLog) +
                    Summary(kOldData, kOldLog) + FailureReport("Permission denied")));
  EXPECT_EQ(SplitLines(run.err).at(0), "ravlo: ravlo.cfg (" + store +
                                           "/ravlo.cfg): no new file can be made in " + store +
                                           " (Permission denied)");
  // The link and the file it names, and no temporary file anywhere.
  struct stat link;
  ASSERT_EQ(lstat((dir / "ravlo.cfg").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(FilesBesideListing(dir),
            (std::map<std::string, std::string>{{"store/ravlo.cfg", kOldFile}}));
}

}  // namespace
}  // namespace ravlo::testing
