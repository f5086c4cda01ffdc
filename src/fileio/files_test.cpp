/*
 * Runs the numbered text files against real files in a scratch directory and checks the exact
 * bytes written, the failure number of each refused call and what stands on disk afterwards.
 * Nearly all tests open through a helper that hands over a ready path; two go through OpenFile and
 * OpenOwnFile, where the name lookup is under test too. FailureOf turns a call's outcome into a
 * number, 0 when nothing was refused. Open numbers outlive a single call, so the steps of a test
 * build on what earlier ones left open. Later fixtures add a swapped descriptor, a file size limit
 * and a child process with fewer rights.
 */
#include "fileio/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/run_end.h"
#include "base/failure_cause.h"
#include "fileio/file_search.h"
#include "fileio/file_table.h"
#include "fileio/reading.h"
#include "support/run_end_fixture.h"
#include "support/run_ravlo.h"

namespace ravlo {
namespace {

using ravlo::testing::FailureOf;
using ravlo::testing::ScratchDir;
using ravlo::testing::Visible;

void Open(int number, const std::string& path, FileMode mode) {
  // The fixed "NAME" is what ReadRefusal expects to find in the noted failure cause, so changing
  // it here means changing it there.
  fileio::OpenResolvedFile(number, "NAME", path, mode, std::source_location::current());
}

mode_t Permissions(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  // The mask drops the file type bits of st_mode, so a regular file with mode 0640 compares equal
  // to plain 0640.
  return status.st_mode & 07777;
}

// Names in the directory, to see that no temporary file stays behind.
std::size_t EntryCount(const std::string& dir) {
  std::size_t count = 0;
  // The iterator skips "." and "..", so a directory holding one file counts as 1.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++count;
  }
  return count;
}

// googletest builds a new fixture object for each test, so no test sees the files of another.
class Files : public testing::ThrowingRunEndTest {
 protected:
  ScratchDir dir_;
};

TEST_F(Files, WriteLineThenCloseGivesExactBytes) {
  for (FileMode mode : {FileMode::ForWriting, FileMode::ForReplacing}) {
    // The old contents are longer than the new ones so that a file not cut to length would show a
    // leftover tail.
    dir_.Write("out.txt", "old contents that are longer than the new ones\r\n");
    Open(1, dir_ / "out.txt", mode);
    WriteLine(1, "C:\\BBS\\DATA\\");
    WriteLine(1, "");
    WriteLine(1, "a,\"b\" ");
    CloseFile(1);
    // An empty text still gives its CR LF, and the quotes and the trailing space go out unchanged.
    EXPECT_EQ(Visible(dir_.Read("out.txt")), Visible("C:\\BBS\\DATA\\\r\n\r\na,\"b\" \r\n"));
    EXPECT_EQ(EntryCount(dir_.path()), 1u);
  }
}

TEST_F(Files, LargeWritesArriveWhole) {
  // One line is longer than a block, and three come to four and a half blocks plus six bytes of
  // line ends, so the writes cannot line up with the buffer.
  const std::string line(3 * kBlockSize / 2, 'z');
  Open(1, dir_ / "big.txt", FileMode::ForWriting);
  for (int i = 0; i < 3; ++i) WriteLine(1, line);
  CloseFile(1);
  EXPECT_EQ(dir_.Read("big.txt"), line + "\r\n" + line + "\r\n" + line + "\r\n");
}

TEST_F(Files, NothingWrittenGivesAnEmptyFile) {
  // Opening for writing must empty the file by itself, as no write follows that could do it.
  dir_.Write("out.txt", "old");
  Open(1, dir_ / "out.txt", FileMode::ForWriting);
  CloseFile(1);
  EXPECT_EQ(dir_.Read("out.txt"), "");
}

TEST_F(Files, CloseOfANumberNotOpenDoesNothing) {
  // Covers a number never opened, numbers outside the range on both sides and, below, a second
  // close.
  CloseFile(1);
  CloseFile(0);
  CloseFile(999);
  Open(1, dir_ / "a.txt", FileMode::ForWriting);
  CloseFile(1);
  CloseFile(1);
}

TEST_F(Files, NumberMayBeReusedAfterClose) {
  Open(1, dir_ / "a.txt", FileMode::ForWriting);
  WriteLine(1, "x");
  CloseFile(1);
  Open(1, dir_ / "a.txt", FileMode::ForReading);
  EXPECT_EQ(ReadLine(1), "x");
  // ReadLine has taken the CR LF along with the line; a leftover line end would make this false.
  EXPECT_TRUE(AtEnd(1));
  CloseFile(1);
}

TEST_F(Files, OpenFailures) {
  dir_.Write("data.txt", "keep\r\n");
  dir_.MakeDir("sub");
  ASSERT_EQ(symlink("data.txt", (dir_ / "alias").c_str()), 0);
  // A hard link has a path of its own and no link to resolve, so the conflict in that case can be
  // seen only by comparing the files' identity, not their paths.
  ASSERT_EQ(link((dir_ / "data.txt").c_str(), (dir_ / "hard").c_str()), 0);
  const std::string data = dir_ / "data.txt";
  // Some rows also fix the order of the checks. "number open" asks for other.txt, which does not
  // exist, yet expects 55 and not 53: the number is checked before the file is looked for. "new
  // file replaced twice" expects 55 although nothing stands at n.txt yet, so the conflict check
  // must work for a target without a file.
  const struct {
    const char* what;
    int firstNumber;
    FileMode firstMode;  // opened first under firstNumber, when that is not 0
    std::string firstPath;
    int number;
    std::string name;
    FileMode mode;
    std::string path;
    int failure;
  } cases[] = {
      {"number 0", 0, {}, "", 0, "X", FileMode::ForReading, data, 52},
      {"number 256", 0, {}, "", 256, "X", FileMode::ForWriting, data, 52},
      {"empty name", 0, {}, "", 1, "", FileMode::ForReading, data, 52},
      {"number open", 1, FileMode::ForReading, dir_ / "sub/../data.txt", 1, "X",
       FileMode::ForReading, dir_ / "other.txt", 55},
      {"read twice is fine", 1, FileMode::ForReading, data, 2, "X", FileMode::ForReading, data, 0},
      {"write while read", 1, FileMode::ForReading, data, 2, "X", FileMode::ForWriting, data, 55},
      {"read while written", 1, FileMode::ForWriting, dir_ / "new.txt", 2, "X",
       FileMode::ForReading, dir_ / "new.txt", 55},
      {"replace while read", 1, FileMode::ForReading, data, 2, "X", FileMode::ForReplacing, data,
       55},
      {"read while replaced", 1, FileMode::ForReplacing, data, 2, "X", FileMode::ForReading, data,
       55},
      {"new file replaced twice", 1, FileMode::ForReplacing, dir_ / "n.txt", 2, "X",
       FileMode::ForWriting, dir_ / "n.txt", 55},
      {"write through a link", 1, FileMode::ForReading, data, 2, "X", FileMode::ForWriting,
       dir_ / "alias", 55},
      {"write through a hard link", 1, FileMode::ForReading, data, 2, "X", FileMode::ForWriting,
       dir_ / "hard", 55},
      // The other file under the highest number there is: every open number is looked at.
      {"write while read under 255", 255, FileMode::ForReading, data, 1, "X", FileMode::ForWriting,
       data, 55},
      {"missing file", 0, {}, "", 1, "X", FileMode::ForReading, dir_ / "missing.txt", 53},
      {"missing directory, reading",
       0,
       {},
       "",
       1,
       "X",
       FileMode::ForReading,
       dir_ / "nodir/a.txt",
       76},
      {"missing directory, writing",
       0,
       {},
       "",
       1,
       "X",
       FileMode::ForWriting,
       dir_ / "nodir/a.txt",
       76},
      {"missing directory, replacing",
       0,
       {},
       "",
       1,
       "X",
       FileMode::ForReplacing,
       dir_ / "nodir/a.txt",
       76},
      {"file used as a directory",
       0,
       {},
       "",
       1,
       "X",
       FileMode::ForReading,
       dir_ / "data.txt/a.txt",
       76},
      {"directory read", 0, {}, "", 1, "X", FileMode::ForReading, dir_ / "sub", 75},
      {"directory written", 0, {}, "", 1, "X", FileMode::ForWriting, dir_ / "sub", 75},
      {"directory replaced", 0, {}, "", 1, "X", FileMode::ForReplacing, dir_ / "sub", 75},
  };
  for (const auto& c : cases) {
    // With firstNumber 0 nothing is opened first, and the empty mode and path of that row go
    // unused.
    if (c.firstNumber != 0) Open(c.firstNumber, c.firstPath, c.firstMode);
    EXPECT_EQ(FailureOf([&] {
                fileio::OpenResolvedFile(c.number, c.name, c.path, c.mode,
                                         std::source_location::current());
              }),
              c.failure)
        << c.what;
    // Abandoning matters for "read while replaced": a normal close would commit the empty
    // replacement over data.txt and spoil the check below and the later rows.
    CloseAllFiles(/*abandon=*/true);
    // A refused open never touches the file that was open.
    EXPECT_EQ(dir_.Read("data.txt"), "keep\r\n") << c.what;
  }
}

TEST_F(Files, OpenFileResolvesDosNames) {
  dir_.Write("networks.lst", "VNET,1,Net\r\n");
  EXPECT_EQ(FailureOf([&] { OpenFile(1, dir_.path() + "/NETWORKS.LST", FileMode::ForReading); }),
            0);
  EXPECT_EQ(ReadField(1), "VNET");
  CloseFile(1);
  EXPECT_EQ(FailureOf([&] { OpenFile(1, dir_.path() + "/MISSING.LST", FileMode::ForReading); }),
            53);
  // A pattern is refused as a bad name with 64, not reported as a missing file with 53.
  EXPECT_EQ(FailureOf([&] { OpenFile(1, dir_.path() + "/A*.LST", FileMode::ForReading); }), 64);
  EXPECT_EQ(FailureOf([&] { OpenFile(0, "X", FileMode::ForReading); }), 52);
  EXPECT_EQ(FailureOf([&] { OpenFile(3, "", FileMode::ForReading); }), 52);
}

// The scratch listing is read back only as the file standing under its own name: a longer name
// that shortens to it, a link or a special file there is never read in its place.
TEST_F(Files, OwnFileIsOnlyTheRegularFileUnderItsName) {
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the directory is passed in
    // as an argument.
    void (*make)(const ScratchDir&);
    int failure;
  };
  // A link to an ordinary file expects the same 75 as one to /dev/zero, because the link itself is
  // refused whatever it leads to. The FIFO has no writer, so an open that waits for one would hang
  // the test instead of failing it.
  const Case cases[] = {
      {"own file", [](const ScratchDir& d) { d.Write("abcd.efg", "LISTING\r\n"); }, 0},
      {"other letter case", [](const ScratchDir& d) { d.Write("ABCD.EFG", "LISTING\r\n"); }, 0},
      {"longer name only", [](const ScratchDir& d) { d.Write("abcd.efg.keep", "KEEP\r\n"); }, 53},
      {"link to a file",
       [](const ScratchDir& d) {
         d.Write("real", "REAL\r\n");
         EXPECT_EQ(symlink("real", (d / "abcd.efg").c_str()), 0);
       },
       75},
      {"FIFO", [](const ScratchDir& d) { EXPECT_EQ(mkfifo((d / "abcd.efg").c_str(), 0600), 0); },
       75},
      {"link to /dev/zero",
       [](const ScratchDir& d) { EXPECT_EQ(symlink("/dev/zero", (d / "abcd.efg").c_str()), 0); },
       75},
      {"directory", [](const ScratchDir& d) { d.MakeDir("abcd.efg"); }, 75},
  };
  for (const Case& c : cases) {
    // Each case puts its entry under the same name, so it needs a directory of its own; otherwise
    // the entry of the case before would still be there.
    ScratchDir scratch;
    c.make(scratch);
    EXPECT_EQ(FailureOf([&] { OpenOwnFile(9, scratch / "abcd.efg"); }), c.failure) << c.name;
    if (c.failure == 0) {
      EXPECT_EQ(ReadLine(9), "LISTING") << c.name;
    }
    CloseFile(9);
  }
}

TEST_F(Files, WriteFailures) {
  EXPECT_EQ(FailureOf([] { WriteLine(1, "x"); }), 52);
  EXPECT_EQ(FailureOf([] { WriteLine(300, "x"); }), 52);
  dir_.Write("in.txt", "x\r\n");
  Open(1, dir_ / "in.txt", FileMode::ForReading);
  // A number open in the wrong mode gives 54, as distinct from 52 for one that is not open.
  EXPECT_EQ(FailureOf([] { WriteLine(1, "x"); }), 54);
  CloseFile(1);
  // Only regular files are written: a device such as /dev/full is refused at the open.
  EXPECT_EQ(FailureOf([] { Open(1, "/dev/full", FileMode::ForWriting); }), 75);
  // The refused open must not keep the number occupied.
  EXPECT_EQ(fileio::FindOpenFile(1), nullptr);
}

// A read the system refuses ends the run as a path/file access error, with the file and the
// system's reason noted; the line readers and the log search read through the same call. The
// open file's descriptor is swapped for a directory's, whose reads fail with EISDIR.
class ReadRefusal : public testing::BareRunEndTest {
 protected:
  void TearDown() override {
    // An assertion that fails in the test body returns early with number 1 still open; this closes
    // it before the base fixture is torn down.
    CloseAllFiles(/*abandon=*/true);
    testing::BareRunEndTest::TearDown();
  }
  ScratchDir dir_;
};

TEST_F(ReadRefusal, EndsTheRunNamingTheFile) {
  const std::function<void()> readers[] = {
      [] { ReadLine(1); },
      [] { FindLineWithBoth(1, "a", "b"); },
  };
  for (const auto& read : readers) {
    dir_.Write("in.txt", "a b\r\n");
    Open(1, dir_ / "in.txt", FileMode::ForReading);
    fileio::FileEntry* file = fileio::FindOpenFile(1);
    ASSERT_NE(file, nullptr);
    const int directory = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    // dup2 closes the text file and puts the directory under the same descriptor number, so the
    // table entry stays as it was and the next read meets the directory. The extra descriptor can
    // then be closed without touching file->fd.
    ASSERT_GE(dup2(directory, file->fd), 0);
    close(directory);
    EXPECT_EQ(FailureOf(read), 75);
    Text what, why;
    EXPECT_TRUE(TakeFailureCause(what, why));
    EXPECT_EQ(what, "NAME (" + (dir_ / "in.txt") + ")");
    EXPECT_EQ(why, std::strerror(EISDIR));
    CloseAllFiles(/*abandon=*/true);
  }
}

// A file size limit makes the system write fewer bytes than asked.
class SizeLimited : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
    // The signal has to be ignored before the limit is set: its default action kills the process,
    // while an ignored one lets the write fail with an error that can be tested.
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    // Only the soft limit is lowered, since an ordinary process may raise that again in TearDown
    // but not a lowered hard limit.
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  void TearDown() override {
    // Limit and signal action belong to the whole process, so both must be put back or later tests
    // would fail on their own writes.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
    Files::TearDown();
  }
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

TEST_F(SizeLimited, ShortWriteIsDiskFull) {
  Open(1, dir_ / "out.txt", FileMode::ForWriting);
  // The call stands outside FailureOf, so the test counts on these 1502 bytes staying in the
  // buffer. At the close the system takes 1000 of them and refuses the rest.
  WriteLine(1, std::string(1500, 'a'));
  EXPECT_EQ(FailureOf([] { CloseFile(1); }), 61);
  EXPECT_EQ(dir_.Read("out.txt").size(), 1000u);
  EXPECT_EQ(fileio::FindOpenFile(1), nullptr) << "the number is free after the failure";
  // Refused when the buffer fills, too.
  Open(1, dir_ / "out2.txt", FileMode::ForWriting);
  // With its CR LF this line is two bytes longer than a block, so WriteLine itself has to write
  // and meets the limit before any close.
  EXPECT_EQ(FailureOf([] { WriteLine(1, std::string(kBlockSize, 'x')); }), 61);
}

TEST_F(SizeLimited, FailedReplacementKeepsTheOldFile) {
  dir_.Write("ravlo.cfg", "C:\\OLD\\\r\nC:\\OLD\\LOG\r\n");
  Open(1, dir_ / "ravlo.cfg", FileMode::ForReplacing);
  WriteLine(1, std::string(1500, 'a'));
  EXPECT_EQ(FailureOf([] { CloseFile(1); }), 61);
  EXPECT_EQ(dir_.Read("ravlo.cfg"), "C:\\OLD\\\r\nC:\\OLD\\LOG\r\n");
  // Only the old file is left, so the unfinished temporary file was removed as well.
  EXPECT_EQ(EntryCount(dir_.path()), 1u);
}

TEST_F(Files, ReplacementTakesPlaceOnlyAtClose) {
  dir_.Write("ravlo.cfg", "old\r\n");
  Open(1, dir_ / "ravlo.cfg", FileMode::ForReplacing);
  WriteLine(1, "new");
  EXPECT_EQ(dir_.Read("ravlo.cfg"), "old\r\n");
  CloseFile(1);
  EXPECT_EQ(dir_.Read("ravlo.cfg"), "new\r\n");

  // An abandoned replacement (a failing run) leaves the old file and no temporary file.
  Open(1, dir_ / "ravlo.cfg", FileMode::ForReplacing);
  // Three blocks are more than the buffer holds, so part of the text is already in the temporary
  // file and abandoning has to remove a file, not just drop pending bytes.
  WriteLine(1, std::string(3 * kBlockSize, 'q'));
  Open(2, dir_ / "other.txt", FileMode::ForWriting);
  WriteLine(2, "written in place");
  CloseAllFiles(/*abandon=*/true);
  EXPECT_EQ(dir_.Read("ravlo.cfg"), "new\r\n");
  // Abandoning discards replacements only; text pending for a file written in place still reaches
  // it.
  EXPECT_EQ(dir_.Read("other.txt"), "written in place\r\n");
  EXPECT_EQ(EntryCount(dir_.path()), 2u);

  // A failure report abandons it the same way.
  Open(1, dir_ / "ravlo.cfg", FileMode::ForReplacing);
  WriteLine(1, "never");
  // Number 7 has nothing to do with the replacement under 1. Its failure ends the run, and that
  // alone must discard the replacement, since no close is called here.
  EXPECT_EQ(FailureOf([] { ReadLine(7); }), 52);
  EXPECT_EQ(dir_.Read("ravlo.cfg"), "new\r\n");
  EXPECT_EQ(EntryCount(dir_.path()), 2u);

  // A normal end commits it.
  Open(1, dir_ / "ravlo.cfg", FileMode::ForReplacing);
  WriteLine(1, "last");
  CloseAllFiles();
  EXPECT_EQ(dir_.Read("ravlo.cfg"), "last\r\n");
}

TEST_F(Files, ReplacementPermissions) {
  dir_.Write("kept.cfg", "old\r\n");
  chmod((dir_ / "kept.cfg").c_str(), 0640);
  Open(1, dir_ / "kept.cfg", FileMode::ForReplacing);
  WriteLine(1, "new");
  CloseFile(1);
  // The replacement is a new file with a mode of its own, so 0640 has to be carried over from the
  // old one.
  EXPECT_EQ(Permissions(dir_ / "kept.cfg"), 0640u);

  // With this umask an ordinary new file gets 0666 less 022, which is 0644, so the two modes
  // checked below differ. The umask is process-wide and is restored before the checks.
  const mode_t saved = umask(022);
  Open(1, dir_ / "fresh.cfg", FileMode::ForReplacing);
  CloseFile(1);
  Open(2, dir_ / "plain.cfg", FileMode::ForWriting);
  CloseFile(2);
  umask(saved);
  // A new settings file is the run's own, whatever the umask would let others do.
  EXPECT_EQ(Permissions(dir_ / "fresh.cfg"), 0600u);
  EXPECT_EQ(Permissions(dir_ / "plain.cfg"), 0644u);
}

TEST_F(Files, ReplacementThroughALinkReplacesTheLinkedFile) {
  dir_.Write("real.cfg", "old\r\n");
  ASSERT_EQ(symlink("real.cfg", (dir_ / "link.cfg").c_str()), 0);
  Open(1, dir_ / "link.cfg", FileMode::ForReplacing);
  WriteLine(1, "new");
  CloseFile(1);
  EXPECT_EQ(dir_.Read("real.cfg"), "new\r\n");
  // Renaming onto the link's own name would leave a regular file here and the old text in
  // real.cfg; the two checks together rule that out.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.cfg"));
}

// Refusals by permission, checked in a child process that is not the superuser (the
// superuser is never refused).
class FilePermissions : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    // Other users must be able to pass through the scratch directory, or the child would be
    // refused there and 70 would say nothing about the file under test.
    chmod(dir_.path().c_str(), 0755);
  }
  // Runs `step` in a child as an ordinary user; the child's exit status is the failure code.
  static void AsOrdinaryUser(const std::function<void()>& step) {
    SetRunEndHandler([](const RunEnd& end) {
      FinishRun(end);
      _exit(FailureNumberOf(end));
    });
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Status 200 keeps a failed change of user apart from the expected 70. A run that is not the
    // superuser's stays as it is.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
    step();
    _exit(0);
  }
  void GiveToOrdinaryUser(const std::string& path) {
    // Without superuser rights the files already belong to the user the child runs as.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
  }
};

TEST_F(FilePermissions, Refusals) {
  dir_.Write("secret.txt", "s\r\n");
  chmod((dir_ / "secret.txt").c_str(), 0);
  EXPECT_EXIT(AsOrdinaryUser([&] { Open(1, dir_ / "secret.txt", FileMode::ForReading); }),
              ::testing::ExitedWithCode(70), "");

  dir_.MakeDir("locked");
  dir_.Write("locked/ravlo.cfg", "old\r\n");
  chmod((dir_ / "locked/ravlo.cfg").c_str(), 0666);
  // The directory is locked only after its file is in place. The file itself is writable by all,
  // so the refused replacement below comes from the directory, where no temporary file can be
  // created.
  chmod((dir_ / "locked").c_str(), 0555);
  EXPECT_EXIT(AsOrdinaryUser([&] { Open(1, dir_ / "locked/new.txt", FileMode::ForWriting); }),
              ::testing::ExitedWithCode(70), "");
  EXPECT_EXIT(AsOrdinaryUser([&] { Open(1, dir_ / "locked/ravlo.cfg", FileMode::ForReplacing); }),
              ::testing::ExitedWithCode(70), "");
  EXPECT_EQ(dir_.Read("locked/ravlo.cfg"), "old\r\n");

  dir_.MakeDir("open");
  chmod((dir_ / "open").c_str(), 0777);
  dir_.Write("open/readonly.cfg", "old\r\n");
  // The reverse case: the directory would allow a rename over the file, so the refusal has to come
  // from the file's own missing write permission.
  chmod((dir_ / "open/readonly.cfg").c_str(), 0444);
  EXPECT_EXIT(AsOrdinaryUser([&] { Open(1, dir_ / "open/readonly.cfg", FileMode::ForReplacing); }),
              ::testing::ExitedWithCode(70), "");
  EXPECT_EQ(dir_.Read("open/readonly.cfg"), "old\r\n");
}

TEST_F(FilePermissions, RenameRefusedKeepsTheOldFile) {
  dir_.MakeDir("mine");
  dir_.Write("mine/ravlo.cfg", "old\r\n");
  // The child must own the directory, both to create the temporary file in it and to change its
  // mode later.
  GiveToOrdinaryUser(dir_ / "mine");
  GiveToOrdinaryUser(dir_ / "mine/ravlo.cfg");
  const std::string dir = dir_ / "mine";
  EXPECT_EXIT(AsOrdinaryUser([&] {
                Open(1, dir + "/ravlo.cfg", FileMode::ForReplacing);
                WriteLine(1, "new");
                // Locking the directory between open and close lets the temporary file be created
                // but makes the rename at the close fail.
                chmod(dir.c_str(), 0555);
                CloseFile(1);
              }),
              ::testing::ExitedWithCode(70), "");
  EXPECT_EQ(dir_.Read("mine/ravlo.cfg"), "old\r\n");
}

}  // namespace
}  // namespace ravlo
