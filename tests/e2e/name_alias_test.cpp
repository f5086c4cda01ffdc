// Files whose long names shorten to the program's own file names are never emptied, replaced or
// deleted by a run: they belong to someone else; and a copy of one is never read in its place.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/check_fixture.h"

namespace ravlo::testing {
namespace {

TEST(NameAliases, ScratchListingNeverTakesAnotherFile) {
  FixtureBbs bbs;
  bbs.dir.Write("abcd.efg.keep", "the sysop's own notes\r\n");
  for (const char* tail : {"", "NETWORKID=1", "NETWORKID=1 FORCE"}) {
    RunResult run = RunRavlo(bbs.dir.path(), {tail});
    EXPECT_EQ(run.status, 0) << tail << run.err;
    EXPECT_EQ(bbs.dir.Read("abcd.efg.keep"), "the sysop's own notes\r\n") << tail;
    EXPECT_FALSE(bbs.dir.Exists("abcd.efg")) << tail;
  }
}

TEST(NameAliases, EditorNeverReadsABackupAsTheSettingsFile) {
  ScratchDir dir;
  const std::string backup = "C:\\OLD\\DATA\\\r\nC:\\OLD\\CALLERS.LST\r\n";
  dir.Write("ravlo.cfg.orig", backup);
  // The listing shows the backup, so the editor takes the settings as there; the backup is a
  // copy, never read as the settings, and the open finds no file.
  RunOptions answers;
  answers.stdinBytes = "\n\n\n";
  RunResult run = RunRavlo(dir.path(), {"CONFIG"}, answers);
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_NE(run.out.find("File not found"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "ravlo: ravlo.cfg: not found in " +
                         std::filesystem::canonical(dir.path()).string() +
                         "; ravlo.cfg.orig there is a copy and is not read in its place\n");
  EXPECT_EQ(dir.Read("ravlo.cfg.orig"), backup);
  EXPECT_FALSE(dir.Exists("ravlo.cfg"));
}

}  // namespace
}  // namespace ravlo::testing
