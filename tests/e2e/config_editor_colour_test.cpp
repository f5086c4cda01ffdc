// On a terminal the editor writes everything light blue, except the default letter of each
// yes/no question, which is brown. Run in a tmux pane of its own and read back with colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_ravlo.h"
#include "support/tmux_session.h"

namespace ravlo::testing {
namespace {

// Foreground SGR codes as tmux reports them: PC 9 (light blue) and PC 6 (brown).
constexpr int kLightBlue = 94;
constexpr int kBrown = 33;

// Each visible character of the first line holding `text`, paired with its foreground code.
struct ColouredLine {
  std::string chars;
  std::vector<int> foregrounds;
};

ColouredLine LineHolding(const std::string& captured, const std::string& text) {
  ColouredLine line;
  int foreground = 39;
  for (size_t i = 0; i < captured.size(); ++i) {
    char c = captured[i];
    if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = captured.find('m', i);
      std::string params = captured.substr(i + 2, end - i - 2);
      size_t start = 0;
      while (start <= params.size()) {
        size_t semi = params.find(';', start);
        if (semi == std::string::npos) semi = params.size();
        int code = params.empty() ? 0 : std::atoi(params.substr(start, semi - start).c_str());
        if (code == 38 || code == 48) break;  // extended colours are not used by the program
        if (code == 0 || code == 39) foreground = 39;
        if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) foreground = code;
        start = semi + 1;
      }
      i = end;
    } else if (c == '\n') {
      if (line.chars.find(text) != std::string::npos) return line;
      line = {};
    } else {
      line.chars += c;
      line.foregrounds.push_back(foreground);
    }
  }
  return line.chars.find(text) != std::string::npos ? line : ColouredLine{};
}

// Checks that `text` stands on the screen in light blue except at the given offset, in brown.
void ExpectColours(const std::string& captured, const std::string& text, size_t brownAt) {
  ColouredLine line = LineHolding(captured, text);
  size_t at = line.chars.find(text);
  ASSERT_NE(at, std::string::npos) << "not on the screen: " << text << "\n" << captured;
  for (size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(line.foregrounds[at + i], i == brownAt ? kBrown : kLightBlue)
        << "character " << i << " of \"" << text << "\"";
  }
}

TEST(ConfigEditorColours, DefaultLettersBrownEverythingElseLightBlue) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "no tmux";
  ScratchDir dir;
  const std::string oldFile = "C:\\VBBS\\DATA\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n";
  dir.Write("ravlo.cfg", oldFile);
  TmuxSession pane(dir.path(), {RavloBinary(), "CONFIG"});

  // The screen is read without the spaces at line ends, so prompts are looked for without them.
  ASSERT_TRUE(pane.WaitFor("Change This? (y/N)?"));
  std::string screen = pane.Screen(true);
  ExpectColours(screen, " Path to your DATA directory is: C:\\VBBS\\DATA\\", std::string::npos);
  const std::string change = "Change This? (y/N)?";
  ExpectColours(screen, change, change.find('N'));

  pane.SendText("y");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("New Path to DATA directory: ?"));
  pane.SendText("d:\\x");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("d:\\x is what you want? (y/N)?"));
  const std::string confirmation = "d:\\x is what you want? (y/N)?";
  ExpectColours(pane.Screen(true), confirmation, confirmation.find('N'));

  pane.SendText("y");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("Suggested Files to use:"));
  ExpectColours(pane.Screen(true), "Callers.lst or bbs.log", std::string::npos);
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("Is what you want? (Y/n)?"));
  const std::string final = "Is what you want? (Y/n)?";
  ExpectColours(pane.Screen(true), final, final.find('Y'));

  // Declined at the summary: the file stays as it was.
  pane.SendText("n");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.ExitStatus(), 0);
  EXPECT_EQ(dir.Read("ravlo.cfg"), oldFile);
}

}  // namespace
}  // namespace ravlo::testing
