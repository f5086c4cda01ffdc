// The settings editor's roads: answers piped in, exact bytes out, and the settings file after.
#include <gtest/gtest.h>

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

// A settings file as the editor itself writes it, and the values the editor shows for it.
const std::string kOldFile = "C:\\VBBS\\DATA\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n";
const std::string kOldData = "C:\\VBBS\\DATA\\";  // loading appends the backslash
const std::string kOldLog = "C:\\VBBS\\DATA\\CALLERS.LST";

struct EditorCase {
  std::string name;
  std::optional<std::string> startFile;    // "ravlo.cfg" before the run; none when absent
  std::string answers;                     // piped to standard input, one answer a line
  std::string afterFirstScreen;            // everything written after the first screen
  std::optional<std::string> writtenFile;  // none: the file is left as it was (or absent)
};

// Test names show the case's name rather than its bytes.
void PrintTo(const EditorCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<EditorCase> Cases() {
  return {
      // Without settings a value must be typed and confirmed; nothing gets a backslash.
      {"NoSettingsTypedConfirmedAndWritten", std::nullopt,
       "c:\\vbbs\\data\ny\nc:\\vbbs\\data\\callers.lst\ny\n\n",
       DataQuestion() + Confirmation("c:\\vbbs\\data") + LogQuestion() +
           Confirmation("c:\\vbbs\\data\\callers.lst") +
           Summary("c:\\vbbs\\data", "c:\\vbbs\\data\\callers.lst") + Done(),
       "C:\\VBBS\\DATA\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n"},
      {"NoSettingsEnterAsksEachQuestionAgain", std::nullopt, "\n\nd\nY\n\n   \nl\nY\nno\n",
       DataQuestion() + DataQuestion() + DataQuestion() + Confirmation("d") + LogQuestion() +
           LogQuestion() + LogQuestion() + Confirmation("l") + Summary("d", "l") + Done(),
       "D\r\nL\r\n"},
      {"NoSettingsOnlyYConfirms", std::nullopt, "a\nn\nb\nyes\nc\ny\nl1\nN\nl2\n\nl3\nY\nx\n",
       DataQuestion() + Confirmation("a") + DataQuestion() + Confirmation("b") + DataQuestion() +
           Confirmation("c") + LogQuestion() + Confirmation("l1") + LogQuestion() +
           Confirmation("l2") + LogQuestion() + Confirmation("l3") + Summary("c", "l3") + Done(),
       "C\r\nL3\r\n"},
      {"NoSettingsLowerNAtSummaryCreatesNoFile", std::nullopt, "d\ny\nl\ny\nn\n",
       DataQuestion() + Confirmation("d") + LogQuestion() + Confirmation("l") + Summary("d", "l"),
       std::nullopt},
      {"NoSettingsUpperNAtSummaryCreatesNoFile", std::nullopt, "d\ny\nl\ny\nN\n",
       DataQuestion() + Confirmation("d") + LogQuestion() + Confirmation("l") + Summary("d", "l"),
       std::nullopt},
      {"SpacesAroundAValueAreDropped", std::nullopt, "   c:\\data   \ny\n\tc:\\x.log \ny\nY\n",
       DataQuestion() + Confirmation("c:\\data") + LogQuestion() + Confirmation("c:\\x.log") +
           Summary("c:\\data", "c:\\x.log") + Done(),
       "C:\\DATA\r\nC:\\X.LOG\r\n"},
      // A comma outside quotes is refused; between quotes it is kept and written.
      {"CommaRefusedThenQuotedCommaWritten", std::nullopt,
       "c:\\a,b\n\"c:\\a,b\"\ny\n\"l,1\"\ny\n\n",
       DataQuestion() + RedoFromStart("") + Confirmation("c:\\a,b") + LogQuestion() +
           Confirmation("l,1") + Summary("c:\\a,b", "l,1") + Done(),
       "C:\\A,B\r\nL,1\r\n"},
      {"CommaAtYesNoQuestionsShowsOnlyThePromptAgain", std::nullopt, "d\ny,n\ny\nl\ny\nn,y\n\n",
       DataQuestion() + Confirmation("d") + RedoFromStart(")") + LogQuestion() + Confirmation("l") +
           Summary("d", "l") + RedoFromStart("/n)") + Done(),
       "D\r\nL\r\n"},

      // With settings, Enter keeps each value and the rewrite keeps the appended backslash.
      {"SettingsEnterKeepsAndRewrites", kOldFile, "\n\n\n",
       DataQuestion(kOldData) + LogQuestion(kOldLog) + Summary(kOldData, kOldLog) + Done(),
       kOldData + "\r\n" + kOldLog + "\r\n"},
      {"SettingsOnlyYOpensTheNewValue", kOldFile, "yes\nYES\nn\n",
       DataQuestion(kOldData) + LogQuestion(kOldLog) + Summary(kOldData, kOldLog), std::nullopt},
      {"SettingsNoAtChangeKeeps", kOldFile, "n\nx\n\n",
       DataQuestion(kOldData) + LogQuestion(kOldLog) + Summary(kOldData, kOldLog) + Done(),
       kOldData + "\r\n" + kOldLog + "\r\n"},
      {"SettingsNewValuesConfirmed", kOldFile, "y\nd:\\bbs\nY\nY\nd:\\bbs\\bbs.log\ny\n\n",
       DataQuestion(kOldData) + NewDataValue() + Confirmation("d:\\bbs") + LogQuestion(kOldLog) +
           NewLogValue() + Confirmation("d:\\bbs\\bbs.log") +
           Summary("d:\\bbs", "d:\\bbs\\bbs.log") + Done(),
       "D:\\BBS\r\nD:\\BBS\\BBS.LOG\r\n"},
      // A declined data directory asks again with the old value; a declined log path does not.
      {"SettingsDeclinedNewValues", kOldFile, "y\nd:\\new\nn\n\ny\nd:\\new.log\nyes\nN\n",
       DataQuestion(kOldData) + NewDataValue() + Confirmation("d:\\new") + DataQuestion(kOldData) +
           LogQuestion(kOldLog) + NewLogValue() + Confirmation("d:\\new.log") +
           Summary(kOldData, kOldLog),
       std::nullopt},
      {"SettingsEmptyNewValuesKeepTheOldOnes", kOldFile, "y\n\nY\n\n\n",
       DataQuestion(kOldData) + NewDataValue() + LogQuestion(kOldLog) + NewLogValue() +
           Summary(kOldData, kOldLog) + Done(),
       kOldData + "\r\n" + kOldLog + "\r\n"},
      {"SettingsTrailingSpacesKeptBeforeTheBackslash", "C:\\DATA  \r\nC:\\LOG\r\n", "\n\n\n",
       DataQuestion("C:\\DATA  \\") + LogQuestion("C:\\LOG") + Summary("C:\\DATA  \\", "C:\\LOG") +
           Done(),
       "C:\\DATA  \\\r\nC:\\LOG\r\n"},
      {"SettingsThirdLineDroppedByARewrite", "C:\\D\\\r\nC:\\L\r\nC:\\THIRD\r\n", "\n\n\n",
       DataQuestion("C:\\D\\") + LogQuestion("C:\\L") + Summary("C:\\D\\", "C:\\L") + Done(),
       "C:\\D\\\r\nC:\\L\r\n"},
      {"SettingsThirdLineKeptWhenNothingIsWritten", "C:\\D\\\r\nC:\\L\r\nC:\\THIRD\r\n", "\n\nn\n",
       DataQuestion("C:\\D\\") + LogQuestion("C:\\L") + Summary("C:\\D\\", "C:\\L"), std::nullopt},
      // Whole lines: leading spaces, quotes and commas are part of the values; letter case is
      // shown as stored and upper-cased only in the written file.
      {"SettingsReadAsWholeLines", " \"c:\\a,b\"\r\nc:\\log,x\r\n", "\n\n\n",
       DataQuestion(" \"c:\\a,b\"\\") + LogQuestion("c:\\log,x") +
           Summary(" \"c:\\a,b\"\\", "c:\\log,x") + Done(),
       " \"C:\\A,B\"\\\r\nC:\\LOG,X\r\n"},
      {"SettingsEmptyFirstLineGivesABackslash", "\r\nC:\\LOG\r\n", "\n\n\n",
       DataQuestion("\\") + LogQuestion("C:\\LOG") + Summary("\\", "C:\\LOG") + Done(),
       "\\\r\nC:\\LOG\r\n"},
  };
}

class ConfigEditorRoad : public ::testing::TestWithParam<EditorCase> {};

TEST_P(ConfigEditorRoad, WritesTheScreensAndTheFile) {
  const EditorCase& c = GetParam();
  ScratchDir dir;
  if (c.startFile) dir.Write("ravlo.cfg", *c.startFile);

  RunResult run = RunRavlo(dir.path(), {"CONFIG"}, Piped(c.answers));

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(FirstScreen() + c.afterFirstScreen));
  // The listing is gone after the closing step and no temporary file is left behind.
  std::map<std::string, std::string> expected;
  if (c.writtenFile) {
    expected["ravlo.cfg"] = *c.writtenFile;
  } else if (c.startFile) {
    expected["ravlo.cfg"] = *c.startFile;
  }
  EXPECT_EQ(dir.Snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(Roads, ConfigEditorRoad, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// "CONFIG" anywhere in the upper-cased command tail opens the editor, also inside "BBSCONFIG".
TEST(ConfigEditorCommandLine, ConfigKeywordOpensTheEditor) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"CONFIG"}, {"BBSCONFIG"}, {"config"}, {"NETWORKID=1", "Config"}}) {
    ScratchDir dir;
    RunResult run = RunRavlo(dir.path(), args, Piped("d\ny\nl\ny\nn\n"));
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(Visible(run.out), Visible(FirstScreen() + DataQuestion() + Confirmation("d") +
                                        LogQuestion() + Confirmation("l") + Summary("d", "l")))
        << args[0];
    EXPECT_TRUE(dir.Snapshot().empty()) << args[0];
  }
}

}  // namespace
}  // namespace ravlo::testing
