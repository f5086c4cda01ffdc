// Files whose long names shorten to the program's own file names are never emptied, replaced or
// deleted by a run: they belong to someone else.
#include <gtest/gtest.h>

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

TEST(NameAliases, EditorWritesItsOwnSettingsFileBesideABackup) {
  ScratchDir dir;
  const std::string backup = "C:\\OLD\\DATA\\\r\nC:\\OLD\\CALLERS.LST\r\n";
  dir.Write("ravlo.cfg.orig", backup);
  // The backup reads as the settings (its 8.3 name is RAVLO.CFG); keep both values and write.
  RunOptions answers;
  answers.stdinBytes = "\n\n\n";
  RunResult run = RunRavlo(dir.path(), {"CONFIG"}, answers);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.Read("ravlo.cfg.orig"), backup);
  EXPECT_EQ(dir.Read("ravlo.cfg"), backup);
}

}  // namespace
}  // namespace ravlo::testing
