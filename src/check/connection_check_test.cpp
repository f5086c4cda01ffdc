/*
 * Tests how SplitLogFile cuts a log path in two, with either kind of separator, and how it fails
 * when there is none.
 */
#include "check/connection_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_end_fixture.h"

namespace ravlo {
namespace {

TEST(SplitLogFile, AtTheLastSeparator) {
  struct Case {
    Text logFile, logDir, logName;
  };
  const std::vector<Case> cases = {
      {"C:\\VBBS\\DATA\\CALLERS.LST", "C:\\VBBS\\DATA\\", "CALLERS.LST"},
      {"D:\\BBS.LOG", "D:\\", "BBS.LOG"},
      {"\\LOGS\\BBS.LOG", "\\LOGS\\", "BBS.LOG"},
      {"C:\\LOGS\\", "C:\\LOGS\\", ""},
      {"\\", "\\", ""},
      {"LOGS\\A.B.C", "LOGS\\", "A.B.C"},
      // The host takes a slash for a backslash.
      {"/var/bbs/callers.log", "/var/bbs/", "callers.log"},
      {"C:\\BBS/LOGS\\X.LOG", "C:\\BBS/LOGS\\", "X.LOG"},
      {"C:\\BBS\\LOGS/X.LOG", "C:\\BBS\\LOGS/", "X.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logFile);
    // Filled beforehand so that a row expecting an empty name fails if the old content is left in
    // place.
    Text dir = "old", name = "old";
    SplitLogFile(c.logFile, dir, name);
    EXPECT_EQ(dir, c.logDir);
    EXPECT_EQ(name, c.logName);
  }
}

class SplitLogFileFailure : public testing::ThrowingRunEndTest {};

TEST_F(SplitLogFileFailure, WithoutSeparatorEndsTheRun) {
  // A colon is no separator. The walk back through CALLERS.LST tries positions 11 down to 1 and
  // fails at 0; the empty text asks for 0 at once.
  for (const Text logFile : {"CALLERS.LST", "C:CALLERS.LST", ""}) {
    Text dir, name;
    EXPECT_EQ(testing::FailureOf([&] { SplitLogFile(logFile, dir, name); }), 5) << logFile;
  }
}

}  // namespace
}  // namespace ravlo
