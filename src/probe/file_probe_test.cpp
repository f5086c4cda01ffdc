#include "probe/file_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/run_end_capture.h"
#include "support/run_ravlo.h"
#include "support/scoped.h"

namespace ravlo {
namespace {

using testing::RunEnded;
using testing::ScratchDir;

// Runs the probe in a scratch directory with a command processor that records the command and
// puts a prepared listing into the scratch file, so any listing can be faked.
class FileProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteScript("comspec.sh", "printf '%s\\n' \"$2\" >> commands.txt\ncp listing abcd.efg\n");
    comspec_.Set(dir_ / "comspec.sh");
    ASSERT_TRUE(cwd_.ok());
  }

  std::int32_t Probe(const std::string& listing, const Text& name, const Text& directory = ".") {
    dir_.Write("listing", listing);
    std::int32_t found = 7;  // whatever the caller held before
    FileProbe(name, found, directory);
    return found;
  }

  ScratchDir dir_;
  testing::ScopedVariable comspec_{"COMSPEC"};
  testing::ScopedWorkingDirectory cwd_{dir_.path()};
  testing::ScopedRunEndHandler runEnd_{&testing::ThrowRunEnded};
};

TEST_F(FileProbeTest, MatchingRules) {
  struct Case {
    const char* name;
    std::string listing;
    std::int32_t found;
  };
  const std::vector<Case> cases = {
      {"ravlo.cfg", "RAVLO    CFG      39  12-19-26\r\n", 1},
      {"ravlo.cfg", "ravlo.cfg\r\n", 1},
      {"ravlo.cfg", "RAVLO.cfg\r\n", 0},
      {"ravlo.cfg", "CFG and then RAVLO\r\n", 1},  // either order
      {"Callers.Lst", "Callers.Lst\r\n", 1},
      {"Callers.Lst", "CALLERS.LST\r\n", 1},
      {"Callers.Lst", "callers.lst\r\n", 1},
      {"Callers.Lst", "CALLERS.lst\r\n", 0},
      {"BBS.LOG", "LOGBBS.TXT\r\n", 1},                 // another file's line holds both pieces
      {"NET.1", "NETWORKS.LST   65  12-19-26\r\n", 1},  // a digit of the date counts
      {"NET.1", "NETWORKS.LST\r\nNET.2\r\n", 0},
      {"NET.A.B", "NET.A.B\r\n", 1},  // split at the first point
      {"NET.A.B", "NET.A\r\n", 0},
      {"NET.1", "NET.1&$\r\n", 1},
      {"NET.12345", "NET.123\r\n", 0},  // pieces are not shortened to 8.3
      {"CALLERS", "ANYTHING\r\n", 1},   // no point: any non-empty line
      {"CALLERS", "\r\n\r\n", 0},
      {"CALLERS", "", 0},
      {"CALLERS.", "X CALLERS\r\n", 1},  // empty extension
      {".LOG", "BBS.LOG\r\n", 1},        // empty base
      {"", "X\r\n", 1},
      {"ravlo.cfg", "", 0},
      {"ravlo.cfg", "\r\n\r\n\r\n", 0},
      {"ravlo.cfg", "first\r\nsecond\r\nRAVLO.CFG\r\n", 1},
      {"ravlo.cfg", "ravlo\ncfg\n", 1},  // LF-only listing reads as one line
      {"ravlo.cfg",
       "x\r\n\x1A"
       "RAVLO.CFG\r\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + testing::Visible(c.listing));
    EXPECT_EQ(Probe(c.listing, c.name), c.found);
  }
}

TEST_F(FileProbeTest, ListsTheDirectoryAndLeavesTheListing) {
  EXPECT_EQ(Probe("RAVLO.CFG\r\n", "ravlo.cfg"), 1);
  EXPECT_EQ(Probe("", "NET.1", "C:\\VBBS\\DATA\\"), 0);
  EXPECT_EQ(dir_.Read("commands.txt"), "dir . > abcd.efg\ndir C:\\VBBS\\DATA\\ > abcd.efg\n");
  EXPECT_TRUE(dir_.Exists("abcd.efg"));
}

TEST_F(FileProbeTest, DirectoryLengthLimit) {
  EXPECT_EQ(Probe("NET.1\r\n", "NET.1", std::string(107, 'D')), 1);
  try {
    Probe("NET.1\r\n", "NET.1", std::string(108, 'D'));
    ADD_FAILURE() << "a listing command over 122 characters ran";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.exitStatus, 255);
    EXPECT_EQ(ended.failureCode, 5);
  }
}

TEST_F(FileProbeTest, MissingListingEndsTheRun) {
  dir_.WriteScript("comspec.sh", "exit 0\n");
  try {
    std::int32_t found = 1;
    FileProbe("NET.1", found, ".");
    ADD_FAILURE() << "the probe returned without a listing";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.failureCode, 53);
  }
}

}  // namespace
}  // namespace ravlo
