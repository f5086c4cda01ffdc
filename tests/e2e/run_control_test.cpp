// Whole runs of the program with redirected output: which road each command line takes, the
// exact bytes it writes, and how it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/banner_bytes.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

std::string Repeat(int count, char c) {
  return std::string(static_cast<size_t>(count), c);
}
std::string Spaces(int count) {
  return Repeat(count, ' ');
}

// Code page 437 box characters.
const char kLine = '\xC4', kDouble = '\xCD', kSide = '\xB3', kTopLeft = '\xDA', kTopRight = '\xBF',
           kBottomLeft = '\xC0', kBottomRight = '\xD9', kJoinLeft = '\xB5', kJoinRight = '\xC6';

const std::string kEnd = "\r\n";

std::string TitleRule(int before, int after) {
  return Repeat(before, kLine) + Repeat(11, kDouble) + kJoinLeft + "Ravlo/2 2.0" + kJoinRight +
         Repeat(11, kDouble) + Repeat(after, kLine);
}

const std::string kBanner = TitleBannerBytes();

std::string Side(const std::string& inside) {
  return kSide + inside + kSide + kEnd;
}

const std::string kHelpBox = kTopLeft + TitleRule(11, 11) + kTopRight + kEnd +                    //
                             Side(Spaces(23) + "Written By" + Spaces(24)) +                       //
                             Side(Spaces(20) + "Oskar B. Lemmink" + Spaces(21)) +                 //
                             Side(Spaces(57)) +                                                   //
                             Side(Spaces(2) + "Command Line Parameters -" + Spaces(30)) +         //
                             Side(Spaces(57)) +                                                   //
                             Side("  Networkid=              -   Required, set to which     ") +  //
                             Side("     Ex.  Networkid=1     -   net Ravlo/2 is to check.   ") +  //
                             Side(Spaces(26) + "-" + Spaces(30)) +                                //
                             Side("  Force                   -   Force dial out even if     ") +  //
                             Side(Spaces(26) + "-   Connected already.         ") +               //
                             Side(Spaces(26) + "-" + Spaces(30)) +                                //
                             Side("  Config                  -   Configure the RAVLO.CFG    ") +  //
                             Side(Spaces(26) + "-   file.                      ") +               //
                             kBottomLeft + Repeat(57, kLine) + kBottomRight + kEnd;

const std::string kHomeBox = kTopLeft + TitleRule(11, 12) + kTopRight + kEnd +              //
                             Side(Spaces(23) + "Written By" + Spaces(25)) +                 //
                             Side(Spaces(20) + "Oskar B. Lemmink" + Spaces(22)) +           //
                             Side(Spaces(58)) +                                             //
                             Side(Spaces(4) + "Call the home of Ravlo/2 -" + Spaces(28)) +  //
                             Side(Spaces(17) + "The Ravlo/2 Support BBS" + Spaces(18)) +    //
                             Side(Spaces(22) + "(555) 555-0142" + Spaces(22)) +             //
                             Side(Spaces(58)) +                                             //
                             kBottomLeft + Repeat(58, kLine) + kBottomRight + kEnd;

const std::string kFileNotFound = FailureReport("File not found");

// The expected screens themselves: 15 lines of 59 cells and 9 lines of 60, one byte a cell.
TEST(ExpectedScreensTest, BoxesHaveTheirLineCountsAndWidths) {
  struct Box {
    const std::string* bytes;
    size_t lines;
    size_t width;
  };
  for (const Box& box : {Box{&kHelpBox, 15, 59}, Box{&kHomeBox, 9, 60}, Box{&kBanner, 3, 0}}) {
    std::vector<size_t> widths;
    for (size_t start = 0, end; (end = box.bytes->find(kEnd, start)) != std::string::npos;
         start = end + 2)
      widths.push_back(end - start);
    EXPECT_EQ(widths.size(), box.lines);
    if (box.width == 0) {
      EXPECT_EQ(widths, (std::vector<size_t>{59, 58, 58}));
    } else {
      EXPECT_EQ(widths, std::vector<size_t>(box.lines, box.width));
    }
  }
}

struct RoadCase {
  std::vector<std::string> args;
  std::string afterBanner;
  std::string err = "";  // standard error: the diagnostic of a failed check, else nothing
};

void PrintTo(const RoadCase& c, std::ostream* os) {
  *os << "ravlo";
  for (const auto& arg : c.args) *os << " [" << arg << "]";
}

class ClosingRoadTest : public ::testing::TestWithParam<RoadCase> {};

// Every one of these runs reaches the closing step: exit status 0, scratch listing gone.
TEST_P(ClosingRoadTest, ShowsItsScreenAndCloses) {
  ScratchDir dir;
  dir.Write("abcd.efg", "left over listing\r\n");
  RunResult result = RunRavlo(dir.path(), GetParam().args);
  EXPECT_EQ(Visible(result.out), Visible(kBanner + GetParam().afterBanner));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(dir.Exists("abcd.efg"));
  EXPECT_EQ(result.err, GetParam().err);
}

const std::string kNoNetworkId = "Command Line must contain NETWORKID=" + kEnd;
const std::string kNoNetwork = "No Network Specified" + kEnd;

// The diagnostics of outcomes 9 and 1 quote the command line as it was typed.
std::string NoNetworkIdErr(const std::string& line) {
  return "ravlo: command line \"" + line + "\": holds none of NETWORKID=, HELP, CONFIG, BBS\n";
}
std::string NoNetworkErr(const std::string& line) {
  return "ravlo: command line \"" + line + "\": nothing follows its first \"=\"\n";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ClosingRoadTest,
    ::testing::Values(RoadCase{{}, kNoNetworkId, NoNetworkIdErr("")},  //
                      RoadCase{{"FORCE"}, kNoNetworkId, NoNetworkIdErr("FORCE")},
                      RoadCase{{"networkid", "7"}, kNoNetworkId, NoNetworkIdErr("networkid 7")},
                      RoadCase{{"network id=7"}, kNoNetworkId, NoNetworkIdErr("network id=7")},
                      RoadCase{{"networkid="}, kNoNetwork, NoNetworkErr("networkid=")},
                      RoadCase{{"NetworkID="}, kNoNetwork, NoNetworkErr("NetworkID=")},
                      RoadCase{
                          {"force", "networkid="}, kNoNetwork, NoNetworkErr("force networkid=")},
                      RoadCase{{"-v"}, kNoNetworkId, NoNetworkIdErr("-v")},
                      RoadCase{{"--VERSION"}, kNoNetworkId, NoNetworkIdErr("--VERSION")},
                      RoadCase{{"HELP"}, kHelpBox},                        //
                      RoadCase{{"help"}, kHelpBox},                        //
                      RoadCase{{"HELPME"}, kHelpBox},                      //
                      RoadCase{{"HELP", "NETWORKID=1"}, kHelpBox},         //
                      RoadCase{{"NETWORKID=HELPDESK"}, kHelpBox},          //
                      RoadCase{{"bbs"}, kHomeBox},                         //
                      RoadCase{{"NETWORKID=BBS2"}, kHomeBox},              //
                      RoadCase{{"BBS", "NETWORKID=1", "FORCE"}, kHomeBox}  //
                      ));

// Runs that take the network check: without "ravlo.cfg" the settings cannot be loaded.
TEST(CheckRoadTest, ReachesTheSettingsFile) {
  const std::vector<std::vector<std::string>> cases = {
      {"networkid= "},  // the identifier is the space after "="
      {"X=5", "NETWORKID=1"},
      {"networkid=1"},
      {"NETWORKID=7", "FORCE"},
  };
  for (const auto& args : cases) {
    ScratchDir dir;
    RunResult result = RunRavlo(dir.path(), args);
    EXPECT_EQ(Visible(MaskAddresses(result.out)), Visible(kBanner + kFileNotFound)) << args[0];
    EXPECT_EQ(result.status, 255) << args[0];
  }
}

// CONFIG is tested before BBS, so both start the settings editor, which opens with its own
// banner. Without input the editor cannot go on; what matters here is the road it took.
TEST(EditorRoadTest, ConfigStartsTheEditor) {
  for (const std::string arg : {"CONFIG", "bbsconfig"}) {
    ScratchDir dir;
    RunResult result = RunRavlo(dir.path(), {arg});
    std::string expected = kBanner + EditorBannerBytes() + kEnd;
    EXPECT_EQ(Visible(result.out.substr(0, expected.size())), Visible(expected)) << arg;
    EXPECT_EQ(result.out.find(kHomeBox), std::string::npos) << arg;
  }
}

TEST(CommandTailRunTest, KeywordsAreFoundAcrossTheJoinedArguments) {
  // "HEL" and "P" as two arguments join to "HEL P", which holds no keyword; "networkid=" and
  // "help" join to a tail that holds HELP.
  ScratchDir dir;
  RunResult split = RunRavlo(dir.path(), {"HEL", "P"});
  EXPECT_EQ(Visible(split.out), Visible(kBanner + kNoNetworkId));
  RunResult joined = RunRavlo(dir.path(), {"networkid=", "help"});
  EXPECT_EQ(Visible(joined.out), Visible(kBanner + kHelpBox));
}

}  // namespace
}  // namespace ravlo::testing
