#include "platform/host_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped.h"
#include "support/scratch_dir.h"

namespace ravlo {
namespace {

// Runs each test inside a fresh directory; `here` is that directory as the host names it.
class ResolveFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd_.ok());
    here_ = std::filesystem::current_path().string();
  }
  // A test that keeps the run's look-ups leaves none kept for the next.
  void TearDown() override { KeepDirectoryLookUps(false); }

  HostPath Resolve(const Text& name, PathUse use = PathUse::ExistingFile) {
    return ResolveFileName(name, use);
  }

  // A name, what it is wanted for, and the problem or the path (relative to `here_`) it gives.
  struct Case {
    Text name;
    PathUse use;
    PathProblem problem;
    Text path;
  };
  void ExpectResolutions(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      HostPath host = Resolve(c.name, c.use);
      EXPECT_EQ(host.problem, c.problem) << c.name << " (use " << static_cast<int>(c.use) << ")";
      if (c.problem == PathProblem::None) {
        EXPECT_EQ(host.path, here_ + "/" + c.path) << c.name;
      }
    }
  }
  // The same answers whether the run's look-ups are kept or not.
  void ExpectResolutionsEitherWay(const std::vector<Case>& cases) {
    for (bool keep : {false, true}) {
      KeepDirectoryLookUps(keep);
      ExpectResolutions(cases);
    }
  }

  ravlo::testing::ScratchDir dir_;
  testing::ScopedWorkingDirectory cwd_{dir_.path()};
  std::string here_;
};

TEST_F(ResolveFileNameTest, FindsEntriesWhateverTheirCase) {
  dir_.Write("data/networks.lst", "");
  dir_.Write("bbs_files/Net.1234", "");
  const struct {
    Text name, found;
  } cases[] = {
      {"DATA\\NETWORKS.LST", "data/networks.lst"},
      {"data/Networks.Lst", "data/networks.lst"},
      {"BBS_FILE.S\\NET.123", "bbs_files/Net.1234"},
      {"bbs_files/net.1234", "bbs_files/Net.1234"},  // the fourth letter is dropped, then matched
      {"bbs_files/net.12", ""},
      {".\\DATA\\..\\data\\.\\NETWORKS.LST", "data/networks.lst"},
  };
  for (const auto& c : cases) {
    HostPath host = Resolve(c.name);
    if (c.found.empty()) {
      EXPECT_EQ(host.problem, PathProblem::FileNotFound) << c.name;
    } else {
      EXPECT_EQ(host.problem, PathProblem::None) << c.name;
      EXPECT_EQ(host.path, here_ + "/" + c.found) << c.name;
    }
  }
}

TEST_F(ResolveFileNameTest, AbsoluteNamesStartAtTheHostRoot) {
  dir_.Write("Data/NETWORKS.LST", "");
  const Text expected = here_ + "/Data/NETWORKS.LST";
  Text dosStyle = "c:" + here_ + "/data/networks.lst";
  for (char& c : dosStyle) {
    if (c == '/') c = '\\';
  }
  for (const Text& name : {here_ + "/Data/NETWORKS.LST", here_ + "/DATA/networks.lst", dosStyle}) {
    HostPath host = Resolve(name);
    EXPECT_EQ(host.problem, PathProblem::None) << name;
    EXPECT_EQ(host.path, expected) << name;
  }
  EXPECT_EQ(Resolve("C:\\").path, "/");
  EXPECT_EQ(Resolve("\\..", PathUse::Directory).path, "/");
}

TEST_F(ResolveFileNameTest, PrefersTheSpellingPassed) {
  for (const char* name : {"NETWORKS.LST", "Networks.lst", "networks.lst", "abcdefgh.ijk",
                           "abcdefghijk", "LONGERNAme_two", "longername_one"}) {
    dir_.Write(name, "");
  }
  const struct {
    Text name, found;
  } cases[] = {
      {"networks.lst", "networks.lst"},  // exact spelling
      {"Networks.lst", "Networks.lst"},
      {"NetWorks.LST", "NETWORKS.LST"},  // otherwise the first in byte order
      {"abcdefghijk", "abcdefghijk"},    // the whole name before its 8.3 form
      {"ABCDEFGHIJK", "abcdefghijk"},    // ignoring letter case, still before the 8.3 form
      {"abcdefgh.ijk", "abcdefgh.ijk"},
      {"longername_one", "longername_one"},  // a long name passed in full is itself
      {"longername_xyz", "LONGERNAme_two"},
  };
  for (const auto& c : cases) {
    HostPath host = Resolve(c.name);
    EXPECT_EQ(host.problem, PathProblem::None) << c.name;
    EXPECT_EQ(host.path, here_ + "/" + c.found) << c.name;
  }
}

// The spelling passed wins for a directory on the way too, also when the name as a whole is not
// there (a new file), with the run's look-ups kept or not.
TEST_F(ResolveFileNameTest, PrefersTheSpellingPassedForDirectoriesOnTheWay) {
  dir_.Write("Data/net.1", "");
  dir_.Write("data/net.2", "");
  ExpectResolutionsEitherWay({
      {"data\\new.txt", PathUse::NewOrExisting, PathProblem::None, "data/new.txt"},
      {"Data\\new.txt", PathUse::NewOrExisting, PathProblem::None, "Data/new.txt"},
      {"DATA\\new.txt", PathUse::NewOrExisting, PathProblem::None, "Data/new.txt"},
      {"data\\NET.2", PathUse::ExistingFile, PathProblem::None, "data/net.2"},
      {"data\\NET.1", PathUse::ExistingFile, PathProblem::FileNotFound, ""},
      {"data\\net.1", PathUse::FileToDelete, PathProblem::FileNotFound, ""},
  });
}

// Names that share an 8.3 form: the entry with the whole name wins, whatever the byte order
// says (NETWORKS.LST.OLD sorts before networks.lst, bbs_data_2024 before bbs_data_2025).
TEST_F(ResolveFileNameTest, WholeNameBeatsEveryEntryOfTheSame83Form) {
  dir_.Write("data/NETWORKS.LST.OLD", "");
  dir_.Write("data/networks.lst", "");
  dir_.Write("bbs_data_2024/NET.1", "");
  dir_.Write("bbs_data_2025/NET.1", "");
  dir_.Write("only/NETWORKS.LST.OLD", "");
  ExpectResolutions({
      {"DATA\\NETWORKS.LST", PathUse::ExistingFile, PathProblem::None, "data/networks.lst"},
      {"data\\Networks.Lst", PathUse::ExistingFile, PathProblem::None, "data/networks.lst"},
      {"bbs_data_2025\\NET.1", PathUse::ExistingFile, PathProblem::None, "bbs_data_2025/NET.1"},
      {"BBS_DATA_2025\\NET.1", PathUse::ExistingFile, PathProblem::None, "bbs_data_2025/NET.1"},
      {"bbs_data_2024", PathUse::Directory, PathProblem::None, "bbs_data_2024"},
      // No whole name: the 8.3 form decides, for reading only.
      {"BBS_DATA._20\\NET.1", PathUse::ExistingFile, PathProblem::None, "bbs_data_2024/NET.1"},
      {"only\\NETWORKS.LST", PathUse::ExistingFile, PathProblem::FileNotFound, ""},
      {"only\\NETWORKS.LST", PathUse::NewOrExisting, PathProblem::None, "only/NETWORKS.LST"},
  });
}

// A copy (an entry whose name goes on with another point after its extension) is never the file
// through its 8.3 form, even when the file is missing, and a directory copy is no directory of
// the path; the look-up names the first copy it passed over. Long names without such an ending
// are still reached by their 8.3 form, and a copy is itself when its whole name is asked for.
TEST_F(ResolveFileNameTest, CopiesAreNeverTheFile) {
  dir_.Write("logs/CALLERS.LOG.2", "");
  dir_.Write("logs/CALLERS.LOG.1", "");
  dir_.Write("logs/callers.lo.x", "");
  dir_.Write("data/NETWORKS.LST.OLD", "");
  dir_.Write("data/NET.1.bak", "");
  dir_.Write("data/net.abcd.1", "");  // "abcd" is no extension: a long name, not a copy
  dir_.Write("bbs_files/net.1", "");
  dir_.Write("node.bbs.old/net.1", "");
  dir_.Write("data.old/net.1", "");
  dir_.Write("ravlo.cfg.orig", "");
  const struct {
    Text name;
    PathUse use;
    PathProblem problem;
    Text path;  // relative to the directory, when found
    Text copy;  // the copy named when not found
  } cases[] = {
      {"LOGS\\CALLERS.LOG", PathUse::ExistingFile, PathProblem::FileNotFound, "", "CALLERS.LOG.1"},
      {"logs\\callers.log", PathUse::ExistingFile, PathProblem::FileNotFound, "", "CALLERS.LOG.1"},
      {"LOGS\\CALLERS.LOG.1", PathUse::ExistingFile, PathProblem::None, "logs/CALLERS.LOG.1", ""},
      {"LOGS\\CALLERS.LO", PathUse::ExistingFile, PathProblem::FileNotFound, "", "callers.lo.x"},
      {"DATA\\NETWORKS.LST", PathUse::ExistingFile, PathProblem::FileNotFound, "",
       "NETWORKS.LST.OLD"},
      {"DATA\\NET.1", PathUse::ExistingFile, PathProblem::FileNotFound, "", "NET.1.bak"},
      {"DATA\\NET.ABC", PathUse::ExistingFile, PathProblem::None, "data/net.abcd.1", ""},
      {"DATA\\NET.2", PathUse::ExistingFile, PathProblem::FileNotFound, "", ""},
      {"BBS_FILE.S\\NET.1", PathUse::ExistingFile, PathProblem::None, "bbs_files/net.1", ""},
      {"NODE.BBS\\NET.1", PathUse::ExistingFile, PathProblem::PathNotFound, "", "node.bbs.old"},
      {"NODE.BBS", PathUse::Directory, PathProblem::PathNotFound, "", "node.bbs.old"},
      {"NODE.BBS.OLD\\NET.1", PathUse::ExistingFile, PathProblem::None, "node.bbs.old/net.1", ""},
      {"DATA.OLD\\NET.1", PathUse::ExistingFile, PathProblem::None, "data.old/net.1", ""},
      {"RAVLO.CFG", PathUse::ExistingFile, PathProblem::FileNotFound, "", "ravlo.cfg.orig"},
      {"RAVLO.CFG", PathUse::FileToDelete, PathProblem::FileNotFound, "", "ravlo.cfg.orig"},
      {"ravlo.cfg", PathUse::NewOrExisting, PathProblem::None, "ravlo.cfg", ""},
  };
  for (const auto& c : cases) {
    const HostPath host = Resolve(c.name, c.use);
    EXPECT_EQ(host.problem, c.problem) << c.name;
    EXPECT_EQ(host.path, c.path.empty() ? "" : here_ + "/" + c.path) << c.name;
    EXPECT_EQ(host.copy, c.copy) << c.name;
  }
}

TEST_F(ResolveFileNameTest, CurrentDirectoryWithLongNamesResolvesToItself) {
  // Both siblings shorten to MY_LONG_.DIR; the one we stand in must be kept.
  dir_.MakeDir("my_long_directory_a");
  dir_.MakeDir("my_long_.dir");
  dir_.Write("my_long_directory_b/ravlo.cfg", "");
  std::filesystem::current_path(dir_ / "my_long_directory_b");
  HostPath host = Resolve("RAVLO.CFG");
  EXPECT_EQ(host.problem, PathProblem::None);
  EXPECT_EQ(host.path, here_ + "/my_long_directory_b/ravlo.cfg");
}

TEST_F(ResolveFileNameTest, MissingParts) {
  dir_.Write("data/file", "");
  ExpectResolutions({
      {"data\\missing", PathUse::ExistingFile, PathProblem::FileNotFound, ""},
      {"data\\Ravlo.cfg", PathUse::NewOrExisting, PathProblem::None, "data/Ravlo.cfg"},
      {"data\\FILE", PathUse::NewOrExisting, PathProblem::None, "data/file"},
      {"data\\missing", PathUse::Directory, PathProblem::PathNotFound, ""},
      {"data", PathUse::Directory, PathProblem::None, "data"},
      {"nodir\\file", PathUse::ExistingFile, PathProblem::PathNotFound, ""},
      {"nodir\\file", PathUse::NewOrExisting, PathProblem::PathNotFound, ""},
      {"data\\file\\x", PathUse::NewOrExisting, PathProblem::PathNotFound,
       ""},  // a file where a directory should be
      {"data\\file\\", PathUse::Directory, PathProblem::None, "data/file"},
      {"data\\fi?e", PathUse::ExistingFile, PathProblem::BadName, ""},
      {"D:\\data\\file", PathUse::ExistingFile, PathProblem::OtherDrive, ""},
  });
}

TEST_F(ResolveFileNameTest, LinksAndFilesOnTheWay) {
  dir_.Write("data/networks.lst", "");
  ASSERT_EQ(symlink("data", (dir_ / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir_ / "gone").c_str()), 0);
  ExpectResolutions({
      {"LINK\\NETWORKS.LST", PathUse::ExistingFile, PathProblem::None, "link/networks.lst"},
      {"link\\networks.lst", PathUse::ExistingFile, PathProblem::None, "link/networks.lst"},
      {"gone", PathUse::ExistingFile, PathProblem::None,
       "gone"},  // the open reports the dangling link
      {"DATA\\NETWORKS.LST\\X", PathUse::ExistingFile, PathProblem::PathNotFound, ""},
      {"data\\networks.lst\\x", PathUse::NewOrExisting, PathProblem::PathNotFound, ""},
      {"link\\new.lst", PathUse::NewOrExisting, PathProblem::None, "link/new.lst"},
      {"link", PathUse::Directory, PathProblem::None, "link"},
  });
}

// Permissions do not bind root: there the look-ups run in a child process as nobody, which
// exits 0 when both resolve as they should.
TEST_F(ResolveFileNameTest, SearchableButUnreadableDirectory) {
  dir_.Write("locked/ravlo.cfg", "");
  ASSERT_EQ(chmod((dir_ / "locked").c_str(), 0311), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string here = here_;
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
        // The exact spelling needs no listing of the directory.
        HostPath exact = Resolve("locked\\ravlo.cfg");
        if (exact.problem != PathProblem::None || exact.path != here + "/locked/ravlo.cfg")
          _exit(1);
        // Another spelling cannot be looked for; the open itself will tell.
        HostPath other = Resolve("locked\\RAVLO.CFG");
        if (other.problem != PathProblem::None || other.path != here + "/locked/RAVLO.CFG")
          _exit(2);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file to be emptied, replaced or deleted must be the one the name names: abcd.efg.keep, or
// a long name that merely shortens to it, is someone else's file. An entry that is the 8.3 form
// of a long name written is the file that name stands for.
TEST_F(ResolveFileNameTest, DestructiveUsesNeverTakeALongerNameForTheirOwn) {
  dir_.Write("abcd.efg.keep", "keep");
  dir_.Write("data/RAVLO.CFG", "");
  dir_.Write("abcdefghi", "");
  dir_.Write("CALLERS.LOG", "");
  dir_.Write("bbs_file.s", "");
  ExpectResolutions({
      {"abcd.efg", PathUse::ExistingFile, PathProblem::FileNotFound, ""},
      {"ABCDEFGH.I", PathUse::ExistingFile, PathProblem::None, "abcdefghi"},
      {"ABCDEFGH.I", PathUse::NewOrExisting, PathProblem::None, "ABCDEFGH.I"},
      {"ABCDEFGH.I", PathUse::FileToDelete, PathProblem::FileNotFound, ""},
      {"abcd.efg", PathUse::NewOrExisting, PathProblem::None, "abcd.efg"},
      {"ABCD.EFG", PathUse::NewOrExisting, PathProblem::None, "ABCD.EFG"},
      {"abcd.efg", PathUse::FileToDelete, PathProblem::FileNotFound, ""},
      {"data/ravlo.cfg", PathUse::NewOrExisting, PathProblem::None, "data/RAVLO.CFG"},
      {"data/ravlo.cfg", PathUse::FileToDelete, PathProblem::None, "data/RAVLO.CFG"},
      {"callers.logfile", PathUse::FileToDelete, PathProblem::None, "CALLERS.LOG"},
      {"bbs_files", PathUse::FileToDelete, PathProblem::None, "bbs_file.s"},
  });
}

// A run keeps what it has looked up: the same names give the same paths, a directory written in
// another letter case is found again without reading its parent, and one that has gone since is
// looked for afresh.
TEST_F(ResolveFileNameTest, KeptLookUpsGiveTheSameAnswers) {
  dir_.Write("data/networks.lst", "");
  dir_.Write("data/net.1", "");
  const std::vector<Case> cases = {
      {"DATA\\NETWORKS.LST", PathUse::ExistingFile, PathProblem::None, "data/networks.lst"},
      {"DATA\\NET.1", PathUse::ExistingFile, PathProblem::None, "data/net.1"},
      {"DATA\\", PathUse::Directory, PathProblem::None, "data"},
      {"DATA", PathUse::Directory, PathProblem::None, "data"},
      {"DATA\\NET.2", PathUse::ExistingFile, PathProblem::FileNotFound, ""},
      {"DATA\\ABCD.EFG", PathUse::NewOrExisting, PathProblem::None, "data/ABCD.EFG"},
      {"OTHER\\NET.1", PathUse::ExistingFile, PathProblem::PathNotFound, ""},
  };
  KeepDirectoryLookUps(true);
  ExpectResolutions(cases);
  ExpectResolutions(cases);  // now from what was kept
  // The directory goes and another spelling takes its place.
  std::filesystem::rename(dir_ / "data", dir_ / "Data");
  ExpectResolutions({{"DATA\\NET.1", PathUse::ExistingFile, PathProblem::None, "Data/net.1"},
                     {"DATA", PathUse::Directory, PathProblem::None, "Data"}});
  KeepDirectoryLookUps(false);
  ExpectResolutions({{"DATA\\NET.1", PathUse::ExistingFile, PathProblem::None, "Data/net.1"}});
}

// Keeping the look-ups again starts afresh: a directory found in one spelling is not taken as
// found once a better spelling has come, whether or not look-ups were kept between.
TEST_F(ResolveFileNameTest, KeepingLookUpsAgainForgetsTheDirectoriesFound) {
  for (bool keptBetween : {false, true}) {
    std::filesystem::remove_all(dir_ / "DATA");
    dir_.Write("data/NET.1", "");
    KeepDirectoryLookUps(true);
    ExpectResolutions({{"DATA\\NET.1", PathUse::ExistingFile, PathProblem::None, "data/NET.1"},
                       {"DATA", PathUse::Directory, PathProblem::None, "data"}});
    // The spelling passed, which wins over any other.
    dir_.Write("DATA/NET.1", "");
    KeepDirectoryLookUps(keptBetween);
    KeepDirectoryLookUps(true);
    ExpectResolutions({{"DATA\\NET.1", PathUse::ExistingFile, PathProblem::None, "DATA/NET.1"},
                       {"DATA", PathUse::Directory, PathProblem::None, "DATA"}});
  }
}

// A directory found by its 8.3 form stays found for the names beneath it, but a file to make,
// replace or delete under that 8.3 name is still only one of its own name: never the directory.
TEST_F(ResolveFileNameTest, DirectoryFoundByIts83FormIsNoFileOfThatName) {
  dir_.Write("longdirectory/NET.1", "");
  ExpectResolutionsEitherWay({
      {"LONGDIRE.CTO\\NET.1", PathUse::ExistingFile, PathProblem::None, "longdirectory/NET.1"},
      {"LONGDIRE.CTO", PathUse::NewOrExisting, PathProblem::None, "LONGDIRE.CTO"},
      {"LONGDIRE.CTO", PathUse::FileToDelete, PathProblem::FileNotFound, ""},
      {"LONGDIRE.CTO", PathUse::Directory, PathProblem::None, "longdirectory"},
  });
}

// A file to delete that is not there: the path it would be made under is the one a look-up
// for a new file gives.
TEST_F(ResolveFileNameTest, MissingFileToDeleteGivesTheNewFilesPath) {
  dir_.Write("data/net.1", "");
  dir_.Write("abcd.efg.keep", "");
  for (const Text name : {"ABCD.EFG", "abcd.efg", "DATA\\NEW.TXT", "data/Other.Lst", "./x"}) {
    const HostPath missing = Resolve(name, PathUse::FileToDelete);
    ASSERT_EQ(missing.problem, PathProblem::FileNotFound) << name;
    const HostPath made = Resolve(name, PathUse::NewOrExisting);
    ASSERT_EQ(made.problem, PathProblem::None) << name;
    EXPECT_EQ(PathOfMissingFile(missing), made.path) << name;
  }
}

// Below a scratch directory, levels of 255 characters entered one step at a time until the
// working directory's name is `length` characters or more; the scratch directory is entered
// again when the guard goes.
class DeepWorkingDirectory {
 public:
  explicit DeepWorkingDirectory(size_t length) {
    const std::string level(255, 'd');
    std::string name = std::filesystem::current_path().string();
    while (name.size() < length && ok_) {
      ok_ = (mkdir(level.c_str(), 0700) == 0 || errno == EEXIST) && chdir(level.c_str()) == 0;
      name += "/" + level;
    }
  }
  // Longer than the paths std::filesystem can remove: taken apart from the deepest level up.
  ~DeepWorkingDirectory() {
    const std::string level(255, 'd');
    std::vector<int> fds = {open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    while (fds.back() >= 0) {
      fds.push_back(openat(fds.back(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    fds.pop_back();
    while (!fds.empty()) {
      unlinkat(fds.back(), level.c_str(), AT_REMOVEDIR);
      close(fds.back());
      fds.pop_back();
    }
  }
  DeepWorkingDirectory(const DeepWorkingDirectory&) = delete;
  DeepWorkingDirectory& operator=(const DeepWorkingDirectory&) = delete;
  bool ok() const { return ok_; }

 private:
  testing::ScratchDir dir_;
  testing::ScopedWorkingDirectory cwd_{dir_.path()};
  bool ok_ = cwd_.ok();
};

// The system gives the working directory's name in one step only below its path limit; a
// longer name is read whole all the same, and told to be beyond the limit.
TEST(HostWorkingDirectory, NamesBeyondThePathLimitAreToldSo) {
  for (const size_t length : {size_t{0}, size_t{3800}, size_t{4096}, size_t{9000}}) {
    DeepWorkingDirectory deep(length);
    ASSERT_TRUE(deep.ok()) << length;
    const std::optional<std::string> name = HostWorkingDirectory();
    ASSERT_TRUE(name.has_value()) << length;
    EXPECT_GE(name->size(), length);
    EXPECT_EQ(HostWorkingDirectoryBeyondPathLimit(), name->size() >= 4096) << name->size();
  }
}

}  // namespace
}  // namespace ravlo
