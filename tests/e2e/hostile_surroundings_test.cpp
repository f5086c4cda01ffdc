// Surroundings a real multi-user system gives a run: special files where files belong, links
// left by other users, names that share an 8.3 form, closed standard descriptors, a console that
// refuses its lines, a file-size limit and files of hundreds of megabytes. Each run ends the one
// way the program allows (a message, a dial, or a report with status 255), within seconds, and
// every file it does not own stays byte for byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/check_fixture.h"
#include "e2e/editor_expect.h"
#include "e2e/turns.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

// Bound on every run here: a run that blocks or spins is killed and reported (status -2).
constexpr double kFewSeconds = 10;

RunOptions Bounded(const std::string& stdinBytes = "") {
  RunOptions options;
  options.stdinBytes = stdinBytes;
  options.timeoutSeconds = kFewSeconds;
  return options;
}

const std::string kBannerAndSettings =
    TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG");
const std::string kUpToDefinition = kBannerAndSettings + NetworkLines("ALPHA", "1");
const std::string kUpToLog =
    kUpToDefinition + Crlf("Server = 12") + Crlf("Found DATA\\CALLERS.LOG");

// --- Special files where a file is read ---------------------------------------------------------

struct SpecialFileCase {
  std::string name;
  std::string file;  // relative to the BBS
  std::vector<std::string> args;
  std::string shownBefore;
  bool fifo;  // a FIFO, else a link to /dev/zero
};

void PrintTo(const SpecialFileCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<SpecialFileCase> SpecialFileCases() {
  std::vector<SpecialFileCase> cases;
  // The editor reads the settings before its first screen: only the title banner stands.
  const std::string editorShown = TitleBannerBytes();
  for (bool fifo : {true, false}) {
    const std::string kind = fifo ? "Fifo" : "DevZero";
    cases.push_back({kind + "Settings", "ravlo.cfg", {"NETWORKID=1"}, TitleBannerBytes(), fifo});
    cases.push_back(
        {kind + "NetworkList", "DATA/NETWORKS.LST", {"NETWORKID=1"}, kBannerAndSettings, fifo});
    cases.push_back({kind + "Definition", "DATA/NET.1", {"NETWORKID=1"}, kUpToDefinition, fifo});
    cases.push_back({kind + "CallersLog", "DATA/CALLERS.LOG", {"NETWORKID=1"}, kUpToLog, fifo});
    cases.push_back({kind + "EditorSettings", "ravlo.cfg", {"CONFIG"}, editorShown, fifo});
  }
  return cases;
}

class SpecialFile : public ::testing::TestWithParam<SpecialFileCase> {};

TEST_P(SpecialFile, IsPathFileAccessErrorAtOnce) {
  const SpecialFileCase& c = GetParam();
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  unlink((bbs.dir / c.file).c_str());
  if (c.fifo) {
    ASSERT_EQ(mkfifo((bbs.dir / c.file).c_str(), 0644), 0);
  } else {
    ASSERT_EQ(symlink("/dev/zero", (bbs.dir / c.file).c_str()), 0);
  }
  const auto before = FilesBesideListing(bbs.dir);

  RunResult run = bbs.Run(c.args, Bounded());

  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(c.shownBefore + FailureReport("Path/File access error")));
  EXPECT_EQ(FilesBesideListing(bbs.dir), before);
}

INSTANTIATE_TEST_SUITE_P(Reads, SpecialFile, ::testing::ValuesIn(SpecialFileCases()),
                         [](const auto& info) { return info.param.name; });

// --- Writes through symbolic links --------------------------------------------------------------

// The settings another user's file holds, and a line of theirs a rewrite would lose.
const std::string kTheirFile =
    "C:\\VBBS\\DATA\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\nTHEIR OWN LINE\r\n";
const std::string kRewritten = "C:\\VBBS\\DATA\\\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n";

std::string EditorEnterAtEveryQuestion() {
  using namespace editor;
  const std::string data = "C:\\VBBS\\DATA\\";
  const std::string log = "C:\\VBBS\\DATA\\CALLERS.LST";
  return FirstScreen() + DataQuestion(data) + LogQuestion(log) + Summary(data, log);
}

struct LinkCase {
  std::string name;
  bool linkIsRunners;    // the link belongs to the user the program runs as
  bool targetIsRunners;  // the file it names belongs to that user
};

void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.name;
}

class SettingsLink : public ::testing::TestWithParam<LinkCase> {};

// The settings file is a link in a shared, sticky directory (as /tmp is) to a file in a
// directory of its own. Only the running user's own link is followed for the rewrite.
TEST_P(SettingsLink, IsFollowedOnlyWhenTheRunningUserOwnsIt) {
  const LinkCase& c = GetParam();
  const bool root = getuid() == 0;
  if (!root && !c.linkIsRunners) GTEST_SKIP() << "only root can give a link to another user";
  if (!root && !c.targetIsRunners) GTEST_SKIP() << "only root can give a file to another user";
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  dir.MakeDir("store");
  dir.Write("store/ravlo.cfg", kTheirFile);
  ASSERT_EQ(symlink("store/ravlo.cfg", (dir / "ravlo.cfg").c_str()), 0);
  // As root the program runs as the other user: whatever is to be the runner's is given to it,
  // the rest stays root's. The target may be written by anyone, so only the link rule can stop
  // the rewrite.
  ASSERT_EQ(chmod((dir / "store").c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir / "store/ravlo.cfg").c_str(), 0666), 0);
  if (root) {
    const uid_t other = kOtherUser;
    if (c.linkIsRunners) {
      ASSERT_EQ(lchown((dir / "ravlo.cfg").c_str(), other, other), 0);
    }
    if (c.targetIsRunners) {
      ASSERT_EQ(chown((dir / "store").c_str(), other, other), 0);
      ASSERT_EQ(chown((dir / "store/ravlo.cfg").c_str(), other, other), 0);
    }
  }

  RunResult run = RunProgram(dir.path(), AsOtherUser({"CONFIG"}), Bounded("\n\n\n"));

  struct stat link;
  ASSERT_EQ(lstat((dir / "ravlo.cfg").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link itself is never replaced";
  if (c.linkIsRunners) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Visible(run.out), Visible(EditorEnterAtEveryQuestion() + editor::Done()));
    EXPECT_EQ(dir.Read("store/ravlo.cfg"), kRewritten);
  } else {
    EXPECT_EQ(run.status, 255) << run.err;
    EXPECT_EQ(Visible(MaskAddresses(run.out)),
              Visible(EditorEnterAtEveryQuestion() + FailureReport("Permission denied")));
    EXPECT_EQ(dir.Read("store/ravlo.cfg"), kTheirFile);
    std::map<std::string, std::string> left = FilesBesideListing(dir);
    EXPECT_EQ(left.size(), 1u) << "no temporary file is left: " << left.rbegin()->first;
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, SettingsLink,
                         ::testing::Values(LinkCase{"AnotherUsersLinkToTheirFile", false, false},
                                           LinkCase{"AnotherUsersLinkToOurFile", false, true},
                                           LinkCase{"OurOwnLinkToOurFile", true, true}),
                         [](const auto& info) { return info.param.name; });

// --- Names that share an 8.3 form ---------------------------------------------------------------

struct NameCase {
  std::string name;
  void (*make)(const FixtureBbs&);
  std::string output;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class SharedShortForm : public ::testing::TestWithParam<NameCase> {};

TEST_P(SharedShortForm, TheWholeNameWins) {
  FixtureBbs bbs;
  GetParam().make(bbs);
  const auto before = FilesBesideListing(bbs.dir);
  RunResult run = bbs.Run({"NETWORKID=1"}, Bounded());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(GetParam().output));
  EXPECT_EQ(FilesBesideListing(bbs.dir), before);
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

const std::string kGammaDialled =
    TitleBannerBytes() + SettingsLine("BBS_DATA_2025\\", "BBS_DATA_2025\\CALLERS.LOG") +
    NetworkLines("GAMMA", "1") + Crlf("Server = 40") + Dialled("40", "1");

INSTANTIATE_TEST_SUITE_P(
    Names, SharedShortForm,
    ::testing::Values(
        // A backup of the network list sorts before the list itself, and names another network.
        NameCase{"NetworkListBesideItsBackup",
                 [](const FixtureBbs& bbs) {
                   bbs.dir.Write("DATA/NETWORKS.LST.OLD", "1,1,OLDNET\r\n");
                   bbs.dir.Write("DATA/networks.lst", "1,1,ALPHA\r\n");
                   unlink((bbs.dir / "DATA/NETWORKS.LST").c_str());
                 },
                 kUpToDefinition + Crlf("Server = 12") + Dialled("12", "1")},
        // A rotated callers log beside the current one: the hub called only in the old one.
        NameCase{"CallersLogBesideTheRotatedOne",
                 [](const FixtureBbs& bbs) {
                   bbs.dir.Write("DATA/CALLERS.LOG.1", "ALPHA hub @12 called\r\n");
                   bbs.Log("nobody called\r\n");
                 },
                 kUpToLog + Dialled("12", "1")},
        // Two years' data directories: the one named is read, not the first in byte order.
        NameCase{"DataDirectoryOfAnotherYear",
                 [](const FixtureBbs& bbs) {
                   bbs.Settings("BBS_DATA_2025\\", "BBS_DATA_2025\\CALLERS.LOG");
                   bbs.dir.Write("bbs_data_2024/NETWORKS.LST", "1,1,ALPHA\r\n");
                   bbs.dir.Write("bbs_data_2024/NET.1", "SERVER=12\r\n");
                   bbs.dir.Write("bbs_data_2025/NETWORKS.LST", "1,1,GAMMA\r\n");
                   bbs.dir.Write("bbs_data_2025/NET.1", "SERVER=40\r\n");
                 },
                 kGammaDialled}),
    [](const auto& info) { return info.param.name; });

// --- Closed standard descriptors ----------------------------------------------------------------

// Descriptors closed at the start are on /dev/null before the program opens anything, so the
// dialler it runs finds them there, and no file of the run ever took their place.
TEST(ClosedDescriptors, AreOpenedOnDevNullFirst) {
  const struct {
    std::string name, closing;
    bool in, out, err;
  } cases[] = {
      {"StandardInput", "<&-", true, false, false},
      {"StandardOutput", ">&-", false, true, false},
      {"StandardError", "2>&-", false, false, true},
      {"AllThree", "<&- >&- 2>&-", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureBbs bbs;
    bbs.dir.WriteScript("vnet",
                        "fds=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done)\n"
                        "printf '%s\\n' \"$fds\" > fds.txt\n");
    RunResult run = RunProgram(
        bbs.dir.path(),
        {"/bin/sh", "-c", "exec \"$0\" NETWORKID=1 FORCE " + c.closing, RavloBinary()}, Bounded());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string fds = bbs.dir.Read("fds.txt");
    const std::vector<std::string> lines = SplitLines(fds);
    ASSERT_EQ(lines.size(), 3u) << fds;
    if (c.in) {
      EXPECT_EQ(lines[0], "/dev/null");
    }
    if (c.out) {
      EXPECT_EQ(lines[1], "/dev/null");
    }
    if (c.err) {
      EXPECT_EQ(lines[2], "/dev/null");
    }
    EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
    if (!c.out) {
      EXPECT_EQ(Visible(run.out), Visible(kUpToDefinition + Crlf("Server = 12")));
    }
  }
}

TEST(ClosedDescriptors, ClosedInputIsExhaustedInput) {
  ScratchDir dir;
  RunResult run =
      RunProgram(dir.path(), {"/bin/sh", "-c", "exec \"$0\" CONFIG <&-", RavloBinary()}, Bounded());
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(editor::FirstScreen() + editor::DataQuestion().substr(0, 31) +
                    FailureReport("Input past end of file")));
  EXPECT_TRUE(FilesBesideListing(dir).empty());
}

// --- A console that refuses its lines -----------------------------------------------------------

struct ConsoleCase {
  std::string name;
  std::string shell;  // the run of "$0" (the program) with its standard output
  int status;
  std::string report;  // the line on standard error, empty for none
  std::string cause;   // how standard error begins: the diagnostic of the cause
};

void PrintTo(const ConsoleCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kFullDevice =
    "ravlo: standard output: cannot be written (No space left on device): the run's lines are "
    "lost\n";

class RefusedConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(RefusedConsole, EndsTheRunAndSaysSoOnStandardError) {
  const ConsoleCase& c = GetParam();
  FixtureBbs bbs;
  bbs.Log("ALPHA hub @12 called\r\n");
  const auto before = FilesBesideListing(bbs.dir);
  RunResult run = RunProgram(bbs.dir.path(), {"bash", "-c", c.shell, RavloBinary()}, Bounded());
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.report.empty()) {
    EXPECT_EQ(run.err.find(" in module TOLMAN"), std::string::npos) << run.err;
  } else {
    EXPECT_NE(MaskAddresses(run.err).find(c.report + " in module TOLMAN   at address ####:####\n"),
              std::string::npos)
        << run.err;
    // The cause is said first: the console itself, or the failure the report was about.
    EXPECT_EQ(run.err.rfind(c.cause, 0), 0u) << run.err;
  }
  auto after = FilesBesideListing(bbs.dir);
  after.erase("out.txt");
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Console, RefusedConsole,
    ::testing::Values(
        ConsoleCase{"CheckOnAFullDevice", "exec \"$0\" NETWORKID=1 >/dev/full", 255, "Disk full",
                    kFullDevice},
        ConsoleCase{"HelpOnAFullDevice", "exec \"$0\" HELP >/dev/full", 255, "Disk full",
                    kFullDevice},
        ConsoleCase{"EditorOnAFullDevice", "printf 'n\\nn\\nn\\n' | exec \"$0\" CONFIG >/dev/full",
                    255, "Disk full", kFullDevice},
        // A run that fails anyway: its own report, which standard output refused.
        ConsoleCase{"FailedRunOnAFullDevice", "cd DATA && exec \"$0\" NETWORKID=1 >/dev/full", 255,
                    "File not found", "ravlo: ravlo.cfg: not found in "},
        // The file-size limit: the run's output is larger than 100 bytes.
        ConsoleCase{"OutputBeyondTheFileSizeLimit",
                    "trap '' XFSZ; ulimit -f 0; exec \"$0\" NETWORKID=1 >out.txt", 255, "Disk full",
                    "ravlo: standard output: cannot be written (File too large)"},
        // A reader that has gone: the run ends by SIGPIPE, also where the signal was ignored.
        ConsoleCase{"ReaderGone", "(sleep 0.3; exec \"$0\" HELP) | true; exit ${PIPESTATUS[0]}",
                    128 + SIGPIPE, "", ""},
        ConsoleCase{"ReaderGoneSignalIgnored",
                    "trap '' PIPE; (sleep 0.3; exec \"$0\" HELP) | true; exit ${PIPESTATUS[0]}",
                    128 + SIGPIPE, "", ""}),
    [](const auto& info) { return info.param.name; });

// --- A file-size limit --------------------------------------------------------------------------

// Runs `args` under a file-size limit of `bytes`, with SIGXFSZ at its default action: the program
// itself must not be killed by it.
RunResult RunSizeLimited(const ScratchDir& dir, const std::vector<std::string>& args, rlim_t bytes,
                         const std::string& answers = "") {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &small);
  RunResult run = RunRavlo(dir.path(), args, Bounded(answers));
  setrlimit(RLIMIT_FSIZE, &saved);
  return run;
}

TEST(FileSizeLimit, ListingBeyondTheLimitIsDiskFullAndRemoved) {
  FixtureBbs bbs;
  for (int i = 0; i < 20; ++i) bbs.dir.Write("DATA/OLD_MESSAGE_BASE." + std::to_string(i), "");
  const auto before = FilesBesideListing(bbs.dir);
  RunResult run = RunSizeLimited(bbs.dir, {"NETWORKID=1"}, 200);
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(kBannerAndSettings + Crlf("Net Name=ALPHA  Net Type= 1 ") +
                    Crlf("Found Networks.lst- ALPHA") + FailureReport("Disk full")));
  EXPECT_EQ(FilesBesideListing(bbs.dir), before);
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg")) << "a listing cut short is no listing";
}

TEST(FileSizeLimit, NewSettingsBeyondTheLimitKeepTheOldOnes) {
  using namespace editor;
  ScratchDir dir;
  const std::string old = "C:\\D\\\r\nC:\\L\r\n";
  dir.Write("ravlo.cfg", old);
  const std::string longData(100, 'D');
  RunResult run = RunSizeLimited(dir, {"CONFIG"}, 64, "y\n" + longData + "\ny\n\n\n");
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(
      Visible(MaskAddresses(run.out)),
      Visible(FirstScreen() + DataQuestion("C:\\D\\") + NewDataValue() + Confirmation(longData) +
              LogQuestion("C:\\L") + Summary(longData, "C:\\L") + FailureReport("Disk full")));
  EXPECT_EQ(FilesBesideListing(dir), (std::map<std::string, std::string>{{"ravlo.cfg", old}}));
}

// --- Files of hundreds of megabytes -------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct HugeCase {
  std::string name;
  std::string file, head, tail;  // the file: head, 200 MB of 'x', tail
  std::string shownBefore;
};

void PrintTo(const HugeCase& c, std::ostream* out) {
  *out << c.name;
}

class HugeText : public ::testing::TestWithParam<HugeCase> {};

// Writes the case's file with `megabytes` MiB of 'x' between its head and tail.
void WriteHuge(const FixtureBbs& bbs, const HugeCase& c, int megabytes) {
  std::ofstream out(bbs.dir / c.file, std::ios::binary | std::ios::trunc);
  out << c.head;
  const std::string block(1 << 20, 'x');
  for (int i = 0; i < megabytes; ++i) out << block;
  out << c.tail;
}

// 64 MiB of address space holds the program and a few megabytes of data, far less than one copy
// of the text: the bound on texts read from files ends the run, at the same step (the same
// report, address and all) as a text of 2 MiB does with no limit, not where memory runs out.
TEST_P(HugeText, EndsWithTheBoundsReportIn64MiB) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than 64 MiB";
  const HugeCase& c = GetParam();
  FixtureBbs bbs;
  WriteHuge(bbs, c, 2);
  RunResult bound = bbs.Run({"NETWORKID=1"}, Bounded());
  ASSERT_EQ(Visible(MaskAddresses(bound.out)),
            Visible(c.shownBefore + FailureReport("Out of string space")));
  ASSERT_EQ(bound.status, 255) << bound.err;

  WriteHuge(bbs, c, 200);
  RunResult run = RunProgram(
      bbs.dir.path(), {"prlimit", "--as=" + std::to_string(64 << 20), RavloBinary(), "NETWORKID=1"},
      Bounded());
  unlink((bbs.dir / c.file).c_str());
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(bound.out));
}

INSTANTIATE_TEST_SUITE_P(
    Memory, HugeText,
    ::testing::Values(
        HugeCase{"SettingsLine", "ravlo.cfg", "", "\r\nDATA\\CALLERS.LOG\r\n", TitleBannerBytes()},
        HugeCase{"NetworkListField", "DATA/NETWORKS.LST", "1,1,", "\r\n", kBannerAndSettings},
        HugeCase{"ServerValue", "DATA/NET.1", "SERVER=", "\r\n", kUpToDefinition}),
    [](const auto& info) { return info.param.name; });

// --- A working directory of 4096 characters or more --------------------------------------------

// Sixteen directories of 255 characters below a scratch directory: a working directory longer
// than the 4096 bytes a path handed to the system may have, so that it is entered one step at a
// time. Their 8.3 forms (".BBB") are short. The deepest stays open, for a lock on it. Each has
// `mode`. They lie under /tmp whatever TMPDIR says: the sixteen 8.3 forms take 80 of the 128
// characters a full DOS name may have, and a deeper TMPDIR would leave too few for the rest.
class DeepDirectory {
 public:
  explicit DeepDirectory(mode_t mode = 0700)
      : path_(std::filesystem::canonical(outer_.path()).string()) {
    fd_ = open(outer_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < kDepth && fd_ >= 0; ++i) {
      mkdirat(fd_, kSegment.c_str(), 0700);
      const int next = fchmodat(fd_, kSegment.c_str(), mode, 0) == 0
                           ? openat(fd_, kSegment.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
      close(fd_);
      fd_ = next;
      path_ += "/" + kSegment;
    }
  }
  // A tree this deep is beyond what std::filesystem removes; rm walks it step by step.
  ~DeepDirectory() {
    if (fd_ >= 0) close(fd_);
    chmod(outer_.path().c_str(), 0700);
    RunProgram(outer_.path(), {"chmod", "-R", "u+rwx", kSegment});
    RunProgram(outer_.path(), {"rm", "-rf", kSegment});
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  const std::string& outer() const { return outer_.path(); }
  int fd() const { return fd_; }

  // The program with `args`, started in the deepest directory.
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options) const {
    std::vector<std::string> argv = {RavloBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunThere(argv, options);
  }
  // Any program (argv[0] looked up on PATH), started there the same way: bash enters it one
  // relative step at a time (dash would hand the system the whole path).
  RunResult RunThere(const std::vector<std::string>& program, const RunOptions& options) const {
    std::vector<std::string> argv = {"bash", "-c",
                                     "for ((i = 0; i < " + std::to_string(kDepth) +
                                         "; ++i)); do cd -- \"$0\" || exit 97; done; exec \"$@\"",
                                     kSegment};
    argv.insert(argv.end(), program.begin(), program.end());
    return RunProgram(outer_.path(), argv, options);
  }

 private:
  static constexpr int kDepth = 16;
  inline static const std::string kSegment = "." + std::string(254, 'b');
  ScratchDir outer_{"/tmp"};
  std::string path_;  // as the system names it
  int fd_ = -1;
};

// The working directory's name is read into a buffer that grows to its length.
TEST(DeepWorkingDirectory, HelpRunsThereAsAnywhere) {
  DeepDirectory deep;
  ASSERT_TRUE(deep.ok());
  ASSERT_GE(deep.path().size(), 4096u);
  ScratchDir shallow;
  const RunResult anywhere = RunRavlo(shallow.path(), {"HELP"}, Bounded());
  const RunResult there = deep.Run({"HELP"}, Bounded());
  EXPECT_EQ(there.status, 0) << there.err;
  EXPECT_EQ(Visible(there.out), Visible(anywhere.out));
  EXPECT_EQ(there.err, "");
}

// A check there reads its files and runs its dialler as anywhere: it answers, dials and says
// nothing on standard error, byte for byte as in a shallow directory.
TEST(DeepWorkingDirectory, CheckRunsThereAsAnywhere) {
  FixtureBbs bbs;
  bbs.Log("ALPHA @12 called in\r\n");
  DeepDirectory deep;
  ASSERT_TRUE(deep.ok());
  ASSERT_GE(deep.path().size(), 4096u);
  ASSERT_EQ(deep.RunThere({"cp", "-R", bbs.dir.path() + "/.", "."}, Bounded()).status, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"NETWORKID=1"},
                                               std::vector<std::string>{"NETWORKID=1", "FORCE"}}) {
    const RunResult anywhere = bbs.Run(args, Bounded());
    const RunResult there = deep.Run(args, Bounded());
    EXPECT_EQ(there.status, anywhere.status) << args.back() << ": " << there.err;
    EXPECT_EQ(Visible(there.out), Visible(anywhere.out)) << args.back();
    EXPECT_EQ(there.err, anywhere.err) << args.back();
    EXPECT_EQ(anywhere.err, "") << args.back();
  }
}

// Beyond the system's path limit the working directory's name is read from the directories
// above it; where one of them may not be read, the diagnostic says so, not that the directory
// itself is at fault. The run ends with the report of a path not found, as where the name
// cannot be told at all.
TEST(DeepWorkingDirectory, NameThatCannotBeReadFromAboveIsSaidToBeBeyondTheLimit) {
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  // As root the program runs as another user, who may search the directories but not read them;
  // otherwise as the tests' own user, who may not read the scratch directory above them.
  const bool asRoot = getuid() == 0;
  DeepDirectory deep(asRoot ? 0711 : 0700);
  ASSERT_TRUE(deep.ok());
  ASSERT_EQ(chmod(deep.outer().c_str(), asRoot ? 0711 : 0311), 0);
  const RunResult run = deep.RunThere(AsOtherUser({"NETWORKID=1"}), Bounded());
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(TitleBannerBytes() + FailureReport("Path not found")));
  EXPECT_EQ(run.err,
            "ravlo: ravlo.cfg: the current directory's name has 4096 characters or more, beyond "
            "the system's path limit, and cannot be read from the directories above it "
            "(Permission denied) (the settings file is read from the current directory)\n");
  EXPECT_EQ(run.status, 255);
}

// The editor waiting for another run names the directory it waits for, whole.
TEST(DeepWorkingDirectory, TheWaitingNoticeNamesIt) {
  DeepDirectory deep;
  ASSERT_TRUE(deep.ok());
  HeldTurn turn(deep.fd());
  ASSERT_TRUE(turn.held());
  auto editor = std::async(std::launch::async, [&] { return deep.Run({"CONFIG"}, Bounded()); });
  EXPECT_TRUE(turn.WaitedFor(10)) << "the editor did not wait for the turn";
  turn.Release();
  const RunResult run = editor.get();
  ASSERT_NE(run.status, -2) << "the run did not end";
  const std::vector<std::string> lines = SplitLines(run.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ravlo: " + deep.path() +
                          ": waiting for another run in this directory to finish (process " +
                          std::to_string(getpid()) + " of user " + UserName(geteuid()) + ")");
}

}  // namespace
}  // namespace ravlo::testing
