/*
 * Runs three parts of run control against tables of cases: joining the arguments, taking the
 * network id out of the command line, and printing the outcome line. CommandTail and TakeNetworkId
 * are checked through what they return or leave in a RunState, ShowOutcome through captured
 * console output. The cases are independent, since each builds its own input or RunState.
 */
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
    // The pointers refer into storage, so storage must be complete first: growing it later could
    // move the strings.
    for (auto& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(CommandTail(static_cast<int>(storage.size()), argv.data()), c.tail);
  }
}

struct IdCase {
  std::string commandLine;  // already upper-cased
  std::string networkId;
  bool forceDial;
  Outcome outcome;
};

// The id starts after the first "=" on the line, whichever word holds it: in "X=5 NETWORKID=1"
// that "=" is character 2, so the id is "5". FORCE is searched for in the whole line, so "FORCED"
// as an id also turns ForceDial on.
TEST(TakeNetworkIdTest, CharacterAfterTheFirstEqualsUpToASpace) {
  const std::vector<IdCase> cases = {
      {"NETWORKID=1", "1", false, Outcome::None},
      {"NETWORKID=12 FORCE", "12", true, Outcome::None},
      {"FORCE NETWORKID=12", "12", true, Outcome::None},
      {"NETWORKID=AB", "AB", false, Outcome::None},
      {"NETWORKID=", "", false, Outcome::NoNetworkSpecified},
      {"NETWORKID= ", " ", false, Outcome::None},
      {"NETWORKID=7 ", "7", false, Outcome::None},
      {"NETWORKID= 12", " 12", false, Outcome::None},
      {"X=5 NETWORKID=1", "5", false, Outcome::None},
      {"NETWORKID=FORCED", "FORCED", true, Outcome::None},
      {"NETWORKID==3", "=3", false, Outcome::None},
      {"NETWORKID=1\t2 X", "1\t2", false, Outcome::None},
  };
  for (const auto& c : cases) {
    RunState state;
    state.CommandLine = c.commandLine;
    TakeNetworkId(state);
    EXPECT_EQ(state.NetworkId, c.networkId) << c.commandLine;
    EXPECT_EQ(state.OutcomeCode, c.outcome) << c.commandLine;
    // With nothing after the "=", TakeNetworkId returns before it sets ForceDial, so the flag is
    // compared only on success.
    if (c.outcome == Outcome::None) {
      EXPECT_EQ(state.ForceDial, c.forceDial) << c.commandLine;
    }
  }
}

TEST_F(ConsoleCaptureTest, OutcomeMessages) {
  struct Case {
    Outcome code;
    std::string networkId;
    std::string line;
  };
  // The id goes into the message unchanged, so " X" gives two spaces after "Net".
  const std::vector<Case> cases = {
      {Outcome::NoNetworkIdKeyword, "", "Command Line must contain NETWORKID="},
      {Outcome::NoNetworkSpecified, "", "No Network Specified"},
      {Outcome::NotVnet, "1", "Ravlo works only on Type 1 (VNET) type nets currently."},
      {Outcome::NotConfigured, "12", "Net 12 not configured in VCONFIG"},
      {Outcome::NotConfigured, " X", "Net  X not configured in VCONFIG"},
      {Outcome::NoServer, "1", "You have no server!"},
  };
  for (const auto& c : cases) {
    Capture(false);
    RunState state;
    state.OutcomeCode = c.code;
    state.NetworkId = c.networkId;
    ShowOutcome(state);
    EXPECT_EQ(output, c.line + "\r\n") << static_cast<int>(c.code);
  }
}

}  // namespace
}  // namespace ravlo
