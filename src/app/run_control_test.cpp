#include "app/run_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.h"

namespace ravlo {
namespace {

using testing::ConsoleCaptureTest;

TEST(CommandTailTest, ArgumentsJoinedWithOneSpace) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"networkid=7"}, "networkid=7"},
      {{"networkid=7 "}, "networkid=7 "},
      {{"networkid=12", "force"}, "networkid=12 force"},
      {{"", "x"}, " x"},
      {{"a\tb", "c"}, "a\tb c"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage = {"ravlo"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(CommandTail(static_cast<int>(storage.size()), argv.data()), c.tail);
  }
}

struct IdCase {
  std::string commandLine;  // already upper-cased
  std::string networkId;
  bool forceDial;
  int outcome;
};

TEST(TakeNetworkIdTest, CharacterAfterTheFirstEqualsUpToASpace) {
  const std::vector<IdCase> cases = {
      {"NETWORKID=1", "1", false, 0},        {"NETWORKID=12 FORCE", "12", true, 0},
      {"FORCE NETWORKID=12", "12", true, 0}, {"NETWORKID=AB", "AB", false, 0},
      {"NETWORKID=", "", false, 1},          {"NETWORKID= ", " ", false, 0},
      {"NETWORKID=7 ", "7", false, 0},       {"NETWORKID= 12", " 12", false, 0},
      {"X=5 NETWORKID=1", "5", false, 0},    {"NETWORKID=FORCED", "FORCED", true, 0},
      {"NETWORKID==3", "=3", false, 0},      {"NETWORKID=1\t2 X", "1\t2", false, 0},
  };
  for (const auto& c : cases) {
    RunState state;
    state.CommandLine = c.commandLine;
    TakeNetworkId(state);
    EXPECT_EQ(state.NetworkId, c.networkId) << c.commandLine;
    EXPECT_EQ(state.OutcomeCode, c.outcome) << c.commandLine;
    if (c.outcome == 0) {
      EXPECT_EQ(state.ForceDial, c.forceDial) << c.commandLine;
    }
  }
}

TEST_F(ConsoleCaptureTest, OutcomeMessages) {
  struct Case {
    int code;
    std::string networkId;
    std::string line;
  };
  const std::vector<Case> cases = {
      {9, "", "Command Line must contain NETWORKID="},
      {1, "", "No Network Specified"},
      {2, "1", "Ravlo works only on Type 1 (VNET) type nets currently."},
      {5, "12", "Net 12 not configured in VCONFIG"},
      {5, " X", "Net  X not configured in VCONFIG"},
      {3, "1", "You have no server!"},
  };
  for (const auto& c : cases) {
    Capture(false);
    RunState state;
    state.OutcomeCode = c.code;
    state.NetworkId = c.networkId;
    ShowOutcome(state);
    EXPECT_EQ(output, c.line + "\r\n") << c.code;
  }
}

}  // namespace
}  // namespace ravlo
