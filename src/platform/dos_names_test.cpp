#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(ShortenComponent, EightPlusThree) {
  const struct {
    Text given, shortened, dos;
  } cases[] = {
      {"ravlo.cfg", "ravlo.cfg", "RAVLO.CFG"},
      {"NETWORKS.LST", "NETWORKS.LST", "NETWORKS.LST"},
      {"bbs_files", "bbs_file.s", "BBS_FILE.S"},           // a ninth character starts the extension
      {"ABCDEFGHIJKLMN", "ABCDEFGH.IJK", "ABCDEFGH.IJK"},  // and the extension keeps three
      {"NET.abcd", "NET.abc", "NET.ABC"},  // a four-letter identifier loses its last letter
      {"NET.", "NET", "NET"},              // an empty extension leaves no point
      {"abcdefghi.txt", "abcdefgh.i.t",
       "ABCDEFGH.I.T"},  // the ninth character, then the rest as it stands
      {"abcdefgh.txt", "abcdefgh.txt", "ABCDEFGH.TXT"},
      {"net.a.b", "net.a.b", "NET.A.B"},
      {".profile", ".pro", ".PRO"},
  };
  // Both functions get the same input: the first must keep the letter case, the second must give
  // the same form in upper case. The name after << tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(ShortenComponent(c.given), c.shortened) << c.given;
    EXPECT_EQ(DosComponent(c.given), c.dos) << c.given;
  }
}

// A copy: one to eight characters, a point, at most three, then another point.
TEST(CopiedName, OnlyNamesThatGoOnAfterTheirExtension) {
  const struct {
    Text entry;
    std::optional<Text> copied;
  } cases[] = {
      {"CALLERS.LOG.1", "CALLERS.LOG"},
      {"NETWORKS.LST.OLD", "NETWORKS.LST"},  // eight characters of base
      {"NET.1.bak", "NET.1"},
      {"ravlo.cfg.orig", "ravlo.cfg"},
      {"abcd.efg.", "abcd.efg"},  // a point and nothing more
      {"NET..x", "NET."},         // an empty extension
      {"callers.log", std::nullopt},
      {"bbs_files", std::nullopt},
      {"bbs.data.1", std::nullopt},          // four characters after the first point
      {"networks_x.lst.old", std::nullopt},  // nine before it
      {".profile.bak", std::nullopt},        // no base
      {"..", std::nullopt},
      {"a.b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CopiedName(c.entry), c.copied) << c.entry;
}

// The empty text given for a problem equals none of the expected paths, so a refused name cannot
// pass as a match.
Text Dos(const FullName& full) {
  return full.problem != PathProblem::None ? "" : DosPathText(full.components);
}

TEST(MakeFullName, FullPaths) {
  // The last part is longer than eight characters: "my_long_" becomes the name and "dir" the
  // extension, hence MY_LONG_.DIR in the paths below.
  const std::vector<Text> cwd = {"home", "sysop", "my_long_directory"};
  const struct {
    Text name, path;
  } cases[] = {
      {"ravlo.cfg", "C:\\HOME\\SYSOP\\MY_LONG_.DIR\\RAVLO.CFG"},
      {"C:ravlo.cfg", "C:\\HOME\\SYSOP\\MY_LONG_.DIR\\RAVLO.CFG"},
      {"c:\\bbs\\data\\networks.lst", "C:\\BBS\\DATA\\NETWORKS.LST"},
      {"/bbs/data/", "C:\\BBS\\DATA"},
      {"\\bbs/./data\\..\\net.1234", "C:\\BBS\\NET.123"},
      {"..\\..\\x", "C:\\HOME\\X"},
      {"\\..\\..\\x", "C:\\X"},  // ".." at the root stays at the root
      {".", "C:\\HOME\\SYSOP\\MY_LONG_.DIR"},
      {"C:\\", "C:\\"},
      {"a//b", "C:\\HOME\\SYSOP\\MY_LONG_.DIR\\A\\B"},
      {"dir with space\\f", "C:\\HOME\\SYSOP\\MY_LONG_.DIR\\DIR WITH. SP\\F"},
  };
  for (const auto& c : cases) {
    FullName full = MakeFullName(c.name, cwd);
    EXPECT_EQ(full.problem, PathProblem::None) << c.name;
    EXPECT_EQ(Dos(full), c.path) << c.name;
  }
}

// A relative name is taken from the current directory of that call, whichever came before.
TEST(MakeFullName, EachCallsCurrentDirectory) {
  const struct {
    std::vector<Text> cwd;
    Text path;
  } cases[] = {
      {{"home", "sysop"}, "C:\\HOME\\SYSOP\\A.TXT"},
      {{"home", "sysop"}, "C:\\HOME\\SYSOP\\A.TXT"},
      {{"srv", "bbs", "nodes"}, "C:\\SRV\\BBS\\NODES\\A.TXT"},
      {{}, "C:\\A.TXT"},
      {{"home", "sysop"}, "C:\\HOME\\SYSOP\\A.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dos(MakeFullName("a.txt", c.cwd)), c.path) << c.path;
}

TEST(MakeFullName, KeepsTheGivenSpellings) {
  // The ".." removes "bbs_files_here", so three components remain: "home" from the current
  // directory, then two from the name.
  FullName full = MakeFullName("..\\Data\\NetWorks.lst", {"home", "bbs_files_here"});
  ASSERT_EQ(full.problem, PathProblem::None);
  // Asserted, not just expected, since the lines below index the list and would read past the end
  // of a shorter one.
  ASSERT_EQ(full.components.size(), 3u);
  EXPECT_EQ(full.components[0].given, "home");
  EXPECT_TRUE(full.components[0].fromHost);
  EXPECT_FALSE(full.components[1].fromHost);
  EXPECT_EQ(full.components[1].given, "Data");
  EXPECT_EQ(full.components[2].given, "NetWorks.lst");
  EXPECT_EQ(full.components[2].shortened, "NetWorks.lst");
  EXPECT_EQ(full.components[2].dos, "NETWORKS.LST");
}

TEST(MakeFullName, Failures) {
  // The row with a NUL states its length of 3, since a text made from the bare literal would end
  // at the NUL.
  const struct {
    Text name;
    PathProblem problem;
    Text offending;  // what the sysop is told is wrong
  } cases[] = {
      {"a+b", PathProblem::BadName, "+"},
      {"a,b", PathProblem::BadName, ","},
      {"ab:c", PathProblem::BadName, ":"},
      {"a;b", PathProblem::BadName, ";"},
      {"a<b", PathProblem::BadName, "<"},
      {"a=b", PathProblem::BadName, "="},
      {"a>b", PathProblem::BadName, ">"},
      {"a[b", PathProblem::BadName, "["},
      {"a]b", PathProblem::BadName, "]"},
      {"a|b", PathProblem::BadName, "|"},
      {"a\"b", PathProblem::BadName, "\""},
      {"*.cfg", PathProblem::BadName, "*"},
      {"ravlo.cf?", PathProblem::BadName, "?"},
      {"a\tb", PathProblem::BadName, "\t"},
      {Text("a\0b", 3), PathProblem::BadName, Text(1, '\0')},
      {"C:a:b", PathProblem::BadName, ":"},
      {"1:x", PathProblem::BadName, ":"},
      {"D:\\x", PathProblem::OtherDrive, "D:"},
      {"a:ravlo.cfg", PathProblem::OtherDrive, "a:"},
      {"z:", PathProblem::OtherDrive, "z:"},
  };
  for (const auto& c : cases) {
    const FullName full = MakeFullName(c.name, {"tmp"});
    EXPECT_EQ(full.problem, c.problem) << c.name;
    EXPECT_EQ(full.offending, c.offending) << c.name;
  }
}

TEST(MakeFullName, LengthCountsTheShortForms) {
  // C:\ then components of "ABCDEFGH.IJK\" (13 characters each).
  std::vector<Text> cwd;
  for (int i = 0; i < 9; ++i) cwd.push_back("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(DosPathText(MakeFullName("", cwd).components).size(), 3u + 9 * 13 - 1);
  EXPECT_EQ(MakeFullName("ABCDEFGH", cwd).problem, PathProblem::None);       // 128 characters
  EXPECT_EQ(MakeFullName("ABCDEFG.I", cwd).problem, PathProblem::BadName);   // 129
  EXPECT_EQ(MakeFullName("ABCDEFGH.I", cwd).problem, PathProblem::BadName);  // 130
  EXPECT_EQ(MakeFullName("ABCDEFGH.I", cwd).offending, "");  // no character is to blame
  EXPECT_EQ(MakeFullName("\\ABCDEFGH.I", cwd).problem,
            PathProblem::None);  // from the root: short again
}

}  // namespace
}  // namespace ravlo
