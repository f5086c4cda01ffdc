/*
 * Ends runs by failure, break and normal end, and checks the report text and the exit status. The
 * fixture's tests catch RunEnded, so the test goes on after a call that never returns; the last
 * test installs the real handler and lets a child process exit.
 */
#include "app/run_end.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_end_fixture.h"

namespace ravlo {
namespace {

// The default argument is evaluated at the call, so the location is the caller's line, not this
// one.
std::source_location Here(std::source_location where = std::source_location::current()) {
  return where;
}

class FailRunReport : public testing::ThrowingRunEndTest {};

TEST_F(FailRunReport, ReportLineOnStandardOutput) {
  // Kept in a variable so that the failure and the expected address use the same line.
  const std::source_location where = Here();
  ::testing::internal::CaptureStdout();
  int status = -1;
  int code = -1;
  try {
    FailRun(FailureCode::FileNotFound, where);
  } catch (const testing::RunEnded& ended) {
    status = ended.exitStatus;
    code = ended.failureCode;
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 255);
  EXPECT_EQ(code, 53);
  // The module name is padded to eight characters, hence three spaces before "at".
  EXPECT_EQ(out, std::string("\r\nFile not found in module TOLMAN   at address ") +
                     FailureAddress(where) + "\r\n");
}

TEST_F(FailRunReport, UnknownCodeIsUnprintable) {
  ::testing::internal::CaptureStdout();
  try {
    FailRun(static_cast<FailureCode>(99));
  } catch (const testing::RunEnded&) {
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Only the start is compared, as the address varies with the line of the call.
  EXPECT_EQ(out.rfind("\r\nUnprintable error in module TOLMAN   at address ", 0), 0u) << out;
}

TEST_F(FailRunReport, BreakEndsWithStatusZero) {
  ::testing::internal::CaptureStdout();
  int status = -1;
  try {
    BreakRun();
  } catch (const testing::RunEnded& ended) {
    status = ended.exitStatus;
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("*Break*"), std::string::npos) << out;
}

// With the program's own handler, as main installs it.
TEST(EndOfRun, ExitStatuses) {
  SetRunEndHandler(&FinishRunAndExit);
  EXPECT_EXIT(EndRun(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(FailRun(FailureCode::DiskFull), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(BreakRun(), ::testing::ExitedWithCode(0), "");
  SetRunEndHandler(nullptr);
}

}  // namespace
}  // namespace ravlo
