// Faults from outside the program: files it may not read, directories where files belong, a
// full disk, a log that grows while it is searched, huge files and directories, a command
// processor that cannot start and a dialler that is killed. Each run ends the one way its fault
// allows, with the exact report line and exit status, and loses nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/check_fixture.h"
#include "e2e/editor_expect.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

// What a check of network 1 on the fixture shows up to and including the server.
std::string UpToServer() {
  return TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
         NetworkLines("ALPHA", "1") + Crlf("Server = 12");
}

std::string UpToLog() {
  return UpToServer() + Crlf("Found DATA\\CALLERS.LOG");
}

// The lines of a check of network 1 shown before the failing step, and the step's setup.
struct FaultCase {
  std::string name;
  std::string shownBefore;
  void (*make)(const FixtureBbs&);
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  return info.param.name;
}

void AddLog(const FixtureBbs& bbs) {
  bbs.Log("ALPHA hub @12 called\r\n");
}

// Each of the four files a check opens, in the order it opens them.
const std::string kSettingsShown = TitleBannerBytes();
const std::string kListShown = TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG");
const std::string kDefinitionShown =
    TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") + NetworkLines("ALPHA", "1");

// --- Files the program may not read: 70 -------------------------------------------------------

class UnreadableFile : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UnreadableFile, IsPermissionDenied) {
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "cannot run the program as another user";
  FixtureBbs bbs;
  AddLog(bbs);
  GetParam().make(bbs);
  // The other user may enter the BBS and write its listing there, and read all but the one file.
  chmod(bbs.dir.path().c_str(), 0777);
  chmod((bbs.dir / "DATA").c_str(), 0755);
  const auto before = FilesBesideListing(bbs.dir);

  RunResult run = RunProgram(bbs.dir.path(), AsOtherUser({"NETWORKID=1"}));

  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(GetParam().shownBefore + FailureReport("Permission denied")));
  EXPECT_EQ(FilesBesideListing(bbs.dir), before);
}

void Lock(const FixtureBbs& bbs, const std::string& file) {
  chmod((bbs.dir / file).c_str(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadableFile,
    ::testing::Values(FaultCase{"Settings", kSettingsShown,
                                [](const FixtureBbs& b) { Lock(b, "ravlo.cfg"); }},
                      FaultCase{"NetworkList", kListShown,
                                [](const FixtureBbs& b) { Lock(b, "DATA/NETWORKS.LST"); }},
                      FaultCase{"Definition", kDefinitionShown,
                                [](const FixtureBbs& b) { Lock(b, "DATA/NET.1"); }},
                      FaultCase{"CallersLog", UpToLog(),
                                [](const FixtureBbs& b) { Lock(b, "DATA/CALLERS.LOG"); }}),
    CaseName);

// --- A directory where a file belongs: 75 -----------------------------------------------------

class DirectoryForFile : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DirectoryForFile, IsPathFileAccessError) {
  FixtureBbs bbs;
  AddLog(bbs);
  GetParam().make(bbs);
  const auto before = FilesBesideListing(bbs.dir);

  RunResult run = bbs.Run({"NETWORKID=1"});

  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(GetParam().shownBefore + FailureReport("Path/File access error")));
  EXPECT_EQ(FilesBesideListing(bbs.dir), before);
}

void MakeDirectoryOf(const FixtureBbs& bbs, const std::string& file) {
  unlink((bbs.dir / file).c_str());
  bbs.dir.MakeDir(file);
  bbs.dir.Write(file + "/inside", "kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DirectoryForFile,
    ::testing::Values(
        FaultCase{"Settings", kSettingsShown,
                  [](const FixtureBbs& b) { MakeDirectoryOf(b, "ravlo.cfg"); }},
        FaultCase{"NetworkList", kListShown,
                  [](const FixtureBbs& b) { MakeDirectoryOf(b, "DATA/NETWORKS.LST"); }},
        FaultCase{"Definition", kDefinitionShown,
                  [](const FixtureBbs& b) { MakeDirectoryOf(b, "DATA/NET.1"); }},
        FaultCase{"CallersLog", UpToLog(),
                  [](const FixtureBbs& b) { MakeDirectoryOf(b, "DATA/CALLERS.LOG"); }}),
    CaseName);

// --- The data directory missing: 76 -----------------------------------------------------------

TEST(Faults, MissingDataDirectoryIsPathNotFound) {
  struct Row {
    std::string dataDir;  // as ravlo.cfg holds it
  };
  // Missing, missing further down, and a file where the directory should be.
  for (const Row& row : std::vector<Row>{{"NOSUCH\\"}, {"DATA\\NOSUCH\\DEEPER"}, {"vnet\\"}}) {
    SCOPED_TRACE(row.dataDir);
    FixtureBbs bbs;
    bbs.Settings(row.dataDir, "DATA\\CALLERS.LOG");
    const auto before = FilesBesideListing(bbs.dir);

    RunResult run = bbs.Run({"NETWORKID=1"});

    EXPECT_EQ(run.status, 255) << run.err;
    EXPECT_EQ(Visible(MaskAddresses(run.out)),
              Visible(TitleBannerBytes() + SettingsLine(row.dataDir, "DATA\\CALLERS.LOG") +
                      FailureReport("Path not found")));
    EXPECT_EQ(FilesBesideListing(bbs.dir), before);
  }
}

// --- A full file system while the editor writes: 61 -------------------------------------------

// The editor runs in its own mount namespace on a small file system that the old settings, the
// listing and a filler have filled; its results are copied out before the namespace goes.
TEST(Faults, FullFileSystemWhileTheEditorWritesKeepsTheOldSettings) {
  const std::string oldFile = "C:\\VBBS\\DATA\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n";
  ScratchDir dir;
  dir.Write("old.cfg", oldFile);
  dir.MakeDir("fs");
  dir.MakeDir("result");
  const std::string script =
      "mount -t tmpfs -o size=12k tmpfs fs || exit 99; cp old.cfg fs/ravlo.cfg && cd fs && "
      "head -c 4096 /dev/zero > abcd.efg && { dd if=/dev/zero of=filler bs=4096 count=64 "
      "2>/dev/null; true; } && \"$0\" CONFIG; status=$?; rm -f filler; cp -a . ../result/; "
      "exit $status";
  RunOptions options;
  options.stdinBytes = "\n\n\n";  // keep both values, then write
  RunResult run = RunProgram(dir.path(), InPrivateMounts(script, {RavloBinary()}), options);
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }

  using namespace editor;
  const std::string data = "C:\\VBBS\\DATA\\";
  const std::string log = "C:\\VBBS\\DATA\\CALLERS.LST";
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(Visible(MaskAddresses(run.out)),
            Visible(FirstScreen() + DataQuestion(data) + LogQuestion(log) + Summary(data, log) +
                    FailureReport("Disk full")));
  EXPECT_EQ(run.err, "ravlo: ravlo.cfg (" + std::filesystem::canonical(dir.path()).string() +
                         "/fs/ravlo.cfg): No space left on device\n");
  // The old settings are intact and no half-written replacement is left beside them.
  EXPECT_EQ(dir.Read("result/ravlo.cfg"), oldFile);
  std::map<std::string, std::string> left = dir.Snapshot();
  left.erase("old.cfg");
  left.erase("result/abcd.efg");
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"result/ravlo.cfg", oldFile}}));
}

// --- A callers log the BBS appends to while it is searched ------------------------------------

// Writes lines of the BBS into the log until told to stop or until `limit` bytes, in pieces
// that cut lines anywhere, as a writer with its own buffering does.
class LogWriter {
 public:
  LogWriter(const std::string& path, size_t limit) {
    thread_ = std::thread([this, path, limit] {
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) {
        done_ = true;
        return;
      }
      // Near misses: the network without the tag, the tag without the network.
      const std::string lines =
          "12/20/26 00:02  ALPHA hub @123 called\r\n12/20/26 00:03  BETA hub @12 called\r\n"
          "12/20/26 00:04  Joel Pirkka          2400 baud    Logon\n\r\n";
      // One stream of those lines, handed out in pieces of changing size.
      std::string stream;
      while (stream.size() < 16384) stream += lines;
      size_t written = 0;
      size_t piece = 1;
      while (!stop_ && written < limit) {
        const size_t at = written % lines.size();
        if (write(fd, stream.data() + at, piece) < 0) break;
        written += piece;
        written_ = written;
        piece = piece * 7 % 8191 + 1;
      }
      close(fd);
      done_ = true;
    });
  }
  // Waits until the writer is under way, so that the run starts while the log grows.
  void WaitForBytes(size_t bytes) const {
    while (written_ < bytes && !done_) std::this_thread::yield();
  }
  ~LogWriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<size_t> written_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::string QuietLines(size_t bytes) {
  const std::string line = "12/19/26 20:58  Mira Sandoval        Local        Logon\r\n";
  std::string lines;
  lines.reserve(bytes + line.size());
  while (lines.size() < bytes) lines += line;
  return lines;
}

TEST(Faults, LogAppendedWhileSearchedStillShowsAnEarlierConnection) {
  FixtureBbs bbs;
  bbs.Log(QuietLines(8 << 20) + "12/19/26 23:15  ALPHA hub @12 called in\r\n" +
          QuietLines(1 << 20));
  RunResult run;
  {
    LogWriter writer(bbs.dir / "DATA/CALLERS.LOG", size_t{256} << 20);
    writer.WaitForBytes(size_t{1} << 20);
    run = bbs.Run({"NETWORKID=1"});
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(UpToLog() + kConnected));
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

TEST(Faults, LogAppendedWhileSearchedWithoutAConnectionDials) {
  FixtureBbs bbs;
  bbs.Log(QuietLines(4 << 20));
  RunResult run;
  {
    // Bounded, so that the search reaches the end however fast the writer is.
    LogWriter writer(bbs.dir / "DATA/CALLERS.LOG", size_t{32} << 20);
    writer.WaitForBytes(size_t{1} << 20);
    run = bbs.Run({"NETWORKID=1"});
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(UpToLog() + Dialled("12", "1")));
}

// A log of 32 MiB or more is searched in two halves, the second on a thread of its own that is
// started with every signal blocked. The dialler, started afterwards, inherits the program's
// mask: nothing may be left blocked, or Ctrl-C and SIGTERM could not stop it.
TEST(Faults, DiallerAfterATwoHalfSearchStartsWithNoSignalBlocked) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) {
    GTEST_SKIP() << "one processor: the log is searched in one piece";
  }
  FixtureBbs bbs;
  bbs.Log(QuietLines(size_t{33} << 20));
  // exec: a shell blocks every signal for moments of its own while it waits for a child.
  bbs.dir.WriteScript("vnet", "exec grep '^SigBlk:' /proc/self/status > sigblk\n");
  const RunResult run = bbs.Run({"NETWORKID=1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(UpToLog()));
  EXPECT_EQ(bbs.dir.Read("sigblk"), "SigBlk:\t0000000000000000\n");
}

// --- Huge inputs ------------------------------------------------------------------------------

struct MeasuredRun {
  std::string out;
  int status = -1;
  long maxRssKb = 0;
};

// Runs the program in `dir` with standard output to a file and standard input empty, and reads
// the peak memory of that one process.
MeasuredRun RunMeasured(const ScratchDir& dir, const std::vector<std::string>& args) {
  MeasuredRun result;
  const std::string outPath = dir / "out.bin";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || dup2(out, 1) < 0 || dup2(in, 0) < 0 || chdir(dir.path().c_str()))
      _exit(120);
    unsetenv("COMSPEC");
    std::vector<char*> argv;
    std::string binary = RavloBinary();
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(121);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.maxRssKb = usage.ru_maxrss;
  }
  result.out = dir.Read("out.bin");
  unlink(outPath.c_str());
  return result;
}

// One line of 200 MB: searched in the same small memory as any other log, and the whole line
// counts. Its name stands at the start, the tag (or a near miss) at the very end.
TEST(Faults, CallersLogOfOne200MegabyteLine) {
  struct Row {
    std::string end;
    bool connected;
  };
  for (const Row& row : std::vector<Row>{{"@12 ", true}, {"@12", false}}) {
    SCOPED_TRACE(row.end);
    FixtureBbs bbs;
    {
      std::ofstream log(bbs.dir / "DATA/CALLERS.LOG", std::ios::binary);
      log << "ALPHA ";
      const std::string block(1 << 20, 'x');
      for (int i = 0; i < 200; ++i) log.write(block.data(), static_cast<long>(block.size()));
      log << row.end;
      ASSERT_TRUE(log) << "cannot write the log";
    }

    MeasuredRun run = RunMeasured(bbs.dir, {"NETWORKID=1"});
    unlink((bbs.dir / "DATA/CALLERS.LOG").c_str());

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Visible(run.out),
              Visible(UpToLog() + (row.connected ? kConnected : Dialled("12", "1"))));
    // Far below the line's size, sanitizer builds included: the line is never held whole.
    EXPECT_LT(run.maxRssKb, 120 * 1024) << "peak memory of the run in KiB";
  }
}

// 100 000 other files in the data directory, and the BBS's files in lower case, so that every
// name has to be found by reading the whole directory.
TEST(Faults, DataDirectoryOf100000Files) {
  FixtureBbs bbs;
  unlink((bbs.dir / "DATA/NETWORKS.LST").c_str());
  unlink((bbs.dir / "DATA/NET.1").c_str());
  bbs.dir.Write("DATA/networks.lst", "1,1,ALPHA\r\n2,3,BETA\r\n");
  bbs.dir.Write("DATA/net.1", "SERVER=12 A\r\n");
  bbs.dir.Write("DATA/callers.log", "ALPHA hub @12 called\r\n");
  for (int i = 0; i < 100000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/DATA/F%07d.TXT", i);
    const int fd = open((bbs.dir.path() + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }

  RunResult run = bbs.Run({"NETWORKID=1"});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Visible(run.out), Visible(UpToLog() + kConnected));
  EXPECT_FALSE(bbs.dir.Exists("abcd.efg"));
}

// --- The command processor cannot be started: 5 -----------------------------------------------

TEST(Faults, CommandProcessorThatCannotStartIsIllegalFunctionCall) {
  struct Row {
    std::string name;
    std::string comspec;  // relative to the BBS
  };
  const std::vector<Row> rows = {
      {"missing", "no-such-processor"},
      {"directory", "DATA"},
      {"not executable", "DATA/NETWORKS.LST"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixtureBbs bbs;
    AddLog(bbs);
    const auto before = FilesBesideListing(bbs.dir);
    RunOptions options;
    options.unsetEnv.clear();
    options.setEnv = {{"COMSPEC", bbs.dir / row.comspec}};

    // The first command of a check is the listing for the definition file.
    RunResult check = bbs.Run({"NETWORKID=1"}, options);
    EXPECT_EQ(check.status, 255) << check.err;
    EXPECT_EQ(Visible(MaskAddresses(check.out)),
              Visible(TitleBannerBytes() + SettingsLine("DATA\\", "DATA\\CALLERS.LOG") +
                      Crlf("Net Name=ALPHA  Net Type= 1 ") + Crlf("Found Networks.lst- ALPHA") +
                      FailureReport("Illegal function call")));

    // Without a check the first command is the closing step's delete.
    RunResult plain = bbs.Run({}, options);
    EXPECT_EQ(plain.status, 255) << plain.err;
    EXPECT_EQ(Visible(MaskAddresses(plain.out)),
              Visible(TitleBannerBytes() + Crlf("Command Line must contain NETWORKID=") +
                      FailureReport("Illegal function call")));
    EXPECT_EQ(FilesBesideListing(bbs.dir), before);
  }
}

// --- A dialler killed by a signal -------------------------------------------------------------

TEST(Faults, DiallerKilledBySignalStillReachesTheClosingStep) {
  struct Row {
    std::string name;
    std::string script;
    std::string shows;
  };
  const std::vector<Row> rows = {
      {"KILL", "printf 'dialling\\r\\n'; kill -KILL $$", Crlf("dialling")},
      {"SEGV", "kill -SEGV $$", ""},
      {"TERM", "printf 'x'; kill -TERM $$", "x"},
      // Ctrl-C and Ctrl-\ reach the whole foreground group; the program ignores them while the
      // dialler runs.
      {"INT and QUIT to the program", "kill -INT $PPID; kill -QUIT $PPID; printf 'ok\\r\\n'",
       Crlf("ok")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixtureBbs bbs;
    bbs.dir.WriteScript("vnet", row.script + "\n");

    RunResult run = bbs.Run({"NETWORKID=1"});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Visible(run.out), Visible(UpToServer() + row.shows));
    EXPECT_FALSE(bbs.dir.Exists("abcd.efg")) << "the closing step did not run";
  }
}

}  // namespace
}  // namespace ravlo::testing
