#include "platform/host_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/scoped.h"
#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using ravlo::testing::ScratchDir;

// Writes each argument on its own line into args.txt in the current directory.
constexpr const char* kRecorder = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n";

class BuiltinCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running; otherwise its relative names, some of
    // them passed to "del", would act on whatever directory the process is in.
    ASSERT_TRUE(cwd_.ok());
    comspec_.Unset();
  }

  // Runs the line with standard output and error captured (outside the current directory).
  CommandResult Run(const Text& line, bool builtin = true) {
    // Text still in the stdio buffers would otherwise be flushed later, while descriptors 1 and 2
    // point at the capture files, and be taken for the command's output.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    // O_TRUNC makes each call start from empty captures, so a test may call Run repeatedly and
    // compare only the latest output.
    const int out = open((capture_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    const CommandResult result = builtin ? RunBuiltinCommand(line) : RunHostCommand(line);
    // The real descriptors come back before anything is checked, so failure messages reach the
    // test's own output. Nothing between the swap and this point may return early.
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    out_ = capture_.Read("out");
    err_ = capture_.Read("err");
    return result;
  }

  ScratchDir dir_;
  ScratchDir capture_;
  std::string out_, err_;
  // Must stay below dir_: members are initialised in declaration order and this one reads
  // dir_.path(). Destruction runs in reverse, so it also ends before dir_ does.
  testing::ScopedWorkingDirectory cwd_{dir_.path()};
  testing::ScopedVariable path_{"PATH"};
  testing::ScopedVariable comspec_{"COMSPEC"};
};

TEST_F(BuiltinCommandTest, DirListsUpperCasedNamesOnly) {
  for (const char* name : {"data/Networks.lst", "data/net.1234", "data/b", "data/sub/x",
                           "data/.profile", "data/bbs_files_long"}) {
    dir_.Write(name, "12/20/2026  1234");
  }
  // Sorted by byte after upper-casing: '.' comes before the letters, "B" before the longer name it
  // begins, and "NET.1234" before "NETWORKS.LST" because '.' is less than 'W'. SUB appears without
  // the file inside it.
  const std::string listing =
      ".PROFILE\r\nB\r\nBBS_FILES_LONG\r\nNET.1234\r\nNETWORKS.LST\r\nSUB\r\n";
  for (const Text& line :
       {Text("dir data"), Text("DIR C:DATA\\"), Text("dir " + dir_.path() + "/data/")}) {
    EXPECT_EQ(Run(line).start, CommandStart::Ran);
    EXPECT_EQ(out_, listing) << line;
    EXPECT_EQ(err_, "") << line;
  }
}

TEST_F(BuiltinCommandTest, DirIntoTheScratchFile) {
  dir_.Write("ravlo.cfg", "");
  dir_.Write("ABCD.EFG", "old listing that is much longer than the new one\r\n");
  Run("dir . > abcd.efg");
  EXPECT_EQ(out_, "");
  // The old listing, under any letter case, goes; the new one is made under the name as written.
  EXPECT_FALSE(dir_.Exists("ABCD.EFG"));
  // The listing names its own target because the redirection is opened before the directory is
  // read.
  EXPECT_EQ(dir_.Read("abcd.efg"), "ABCD.EFG\r\nRAVLO.CFG\r\n");
}

// Whatever stands under the target's name is removed, never followed or written through: the
// new listing is a file of its own, and every other file keeps its contents. A directory stays
// and stops the command.
TEST_F(BuiltinCommandTest, RedirectionReplacesWhateverStandsThere) {
  // Kept in "real", which the link cases point at; a listing written through a link would change
  // this text.
  const std::string old = "an old listing, longer than the new\r\n";
  struct Case {
    const char* name;
    void (*make)(const ScratchDir&);
    std::string listing;  // empty: the command fails with EISDIR
  };
  const Case cases[] = {
      {"plain file", [](const ScratchDir& d) { d.Write("abcd.efg", "x"); }, "ABCD.EFG\r\nREAL\r\n"},
      {"second name",
       [](const ScratchDir& d) {
         // A second hard link shares the inode of "real". Unlinking the name leaves "real" whole,
         // and the link count of 1 checked below shows that the new file is a different inode.
         ASSERT_EQ(link((d / "real").c_str(), (d / "abcd.efg").c_str()), 0);
       },
       "ABCD.EFG\r\nREAL\r\n"},
      {"link to a file",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("real", (d / "abcd.efg").c_str()), 0); },
       "ABCD.EFG\r\nREAL\r\n"},
      {"dangling link",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("gone", (d / "abcd.efg").c_str()), 0); },
       "ABCD.EFG\r\nREAL\r\n"},
      {"link to a directory",
       [](const ScratchDir& d) {
         d.MakeDir("sub");
         ASSERT_EQ(symlink("sub", (d / "abcd.efg").c_str()), 0);
       },
       "ABCD.EFG\r\nREAL\r\nSUB\r\n"},
      {"FIFO", [](const ScratchDir& d) { EXPECT_EQ(mkfifo((d / "abcd.efg").c_str(), 0644), 0); },
       "ABCD.EFG\r\nREAL\r\n"},
      {"directory", [](const ScratchDir& d) { d.MakeDir("abcd.efg"); }, ""},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    std::filesystem::current_path(scratch.path());
    scratch.Write("real", old);
    // A failed ASSERT inside one of these lambdas returns from the lambda only; the rest of the
    // round still runs.
    c.make(scratch);
    const CommandResult result = Run("dir . > abcd.efg");
    EXPECT_EQ(out_, "") << c.name;
    EXPECT_EQ(scratch.Read("real"), old) << c.name;
    EXPECT_FALSE(scratch.Exists("gone")) << c.name;
    struct stat after;
    // lstat, not stat: a link left standing must show as a link and fail the S_ISREG check instead
    // of being followed.
    ASSERT_EQ(lstat((scratch / "abcd.efg").c_str(), &after), 0) << c.name;
    if (c.listing.empty()) {
      EXPECT_EQ(result.error, EISDIR) << c.name;
      EXPECT_TRUE(S_ISDIR(after.st_mode)) << c.name;
      EXPECT_EQ(err_.find("ravlo: abcd.efg: cannot open for output"), 0u) << err_;
    } else {
      EXPECT_EQ(result.error, 0) << c.name;
      EXPECT_EQ(err_, "") << c.name;
      EXPECT_TRUE(S_ISREG(after.st_mode) && after.st_nlink == 1) << c.name;
      EXPECT_EQ(scratch.Read("abcd.efg"), c.listing) << c.name;
    }
    // Leaves the round's directory before `scratch` is destroyed at the closing brace.
    std::filesystem::current_path(dir_.path());
  }
}

// Every spelling of the target's name in another letter case is removed before the new file is
// made, one a round, up to sixteen of them: a name still taken after that (someone keeps making
// more) stops the command.
TEST_F(BuiltinCommandTest, RedirectionRemovesEverySpellingOfTheTarget) {
  const struct {
    int spellings;
    int error;
  } cases[] = {{1, 0}, {15, 0}, {16, 0}, {17, EEXIST}};
  for (const auto& c : cases) {
    ScratchDir scratch;
    std::filesystem::current_path(scratch.path());
    // Bit i of the number upper-cases the i-th letter of abcd.efg.
    for (int spelling = 0; spelling < c.spellings; ++spelling) {
      std::string name = "abcd.efg";
      for (std::size_t at = 0, letter = 0; at < name.size(); ++at) {
        if (name[at] == '.') continue;
        if ((spelling >> letter++) & 1) name[at] = static_cast<char>(name[at] - 'a' + 'A');
      }
      scratch.Write(name, "old listing");
    }
    const CommandResult result = Run("dir . > abcd.efg");
    EXPECT_EQ(result.error, c.error) << c.spellings;
    if (c.error == 0) {
      EXPECT_EQ(scratch.Snapshot(),
                (std::map<std::string, std::string>{{"abcd.efg", "ABCD.EFG\r\n"}}))
          << c.spellings;
    }
    std::filesystem::current_path(dir_.path());
  }
}

TEST_F(BuiltinCommandTest, DirOfNothingIsEmptyAndSilent) {
  dir_.Write("file", "");
  for (const Text line :
       {"dir missing", "dir missing\\deeper", "dir file", "dir a*b", "dir D:\\"}) {
    Run(line + " > listing");
    EXPECT_EQ(dir_.Read("listing"), "") << line;
    EXPECT_EQ(out_ + err_, "") << line;
  }
}

TEST_F(BuiltinCommandTest, DelRemovesOneFileSilently) {
  dir_.Write("ravlo.cfg", "x");
  dir_.Write("keep.cfg", "x");
  dir_.MakeDir("sub.cfg");
  // The second line deletes a name that is already gone, and a bare "del" returns at once. "*.cfg"
  // is not expanded, so keep.cfg survives, and sub.cfg is passed over as a directory.
  for (const Text line : {"del RAVLO.CFG > nul", "del ravlo.cfg > nul", "del missing", "del *.cfg",
                          "del sub.cfg", "del nodir\\x > nul", "del"}) {
    Run(line);
    EXPECT_EQ(out_ + err_, "") << line;
  }
  EXPECT_FALSE(dir_.Exists("ravlo.cfg"));
  EXPECT_TRUE(dir_.Exists("keep.cfg"));
  EXPECT_TRUE(dir_.Exists("sub.cfg"));
}

TEST_F(BuiltinCommandTest, ProgramArgumentsArePassedLiterally) {
  dir_.WriteScript("vnet", kRecorder);
  // Words are cut at spaces only, so "$(touch pwned)" arrives as two arguments and the double
  // space yields no empty one. With no shell in between, neither touch runs and "*" stays a star.
  Run("VNET.EXE /DIAL@1 a;b c&d  e|f $(touch pwned) `touch pwned2` 'q' \"x y\" * > nul");
  EXPECT_EQ(dir_.Read("args.txt"),
            "/DIAL@1\na;b\nc&d\ne|f\n$(touch\npwned)\n`touch\npwned2`\n'q'\n\"x\ny\"\n*\n");
  EXPECT_FALSE(dir_.Exists("pwned"));
  EXPECT_FALSE(dir_.Exists("pwned2"));
  EXPECT_EQ(out_ + err_, "");
}

// "> nul" takes whatever a command writes, a listing or a program's lines, and nothing else.
TEST_F(BuiltinCommandTest, OutputToNulIsGone) {
  dir_.WriteScript("bin/Hello", "echo \"hello $1\"\n");
  setenv("PATH", (dir_.path() + "/bin:/usr/bin:/bin").c_str(), 1);
  dir_.Write("gone.txt", "x");
  for (const Text line :
       {"dir . > nul", "DIR bin > NUL", "hello world > nul", "del gone.txt > Nul"}) {
    const CommandResult result = Run(line);
    EXPECT_EQ(result.error, 0) << line;
    EXPECT_EQ(result.start, CommandStart::Ran) << line;
    EXPECT_EQ(out_ + err_, "") << line;
    EXPECT_FALSE(dir_.Exists("nul")) << line;
    EXPECT_FALSE(dir_.Exists("NUL")) << line;
  }
  EXPECT_FALSE(dir_.Exists("gone.txt"));
}

TEST_F(BuiltinCommandTest, ProgramOutputIsRedirected) {
  dir_.WriteScript("bin/Hello", "echo \"hello $1\"\n");
  setenv("PATH", (dir_.path() + "/bin:/usr/bin:/bin").c_str(), 1);
  Run("hello world > out.txt");
  EXPECT_EQ(dir_.Read("out.txt"), "hello world\n");
  Run("HELLO.BAT there");
  EXPECT_EQ(out_, "hello there\n");
  Run("bin\\HELLO by path");
  EXPECT_EQ(out_, "hello by\n");
}

TEST_F(BuiltinCommandTest, ProgramLookupSkipsWhatCannotRun) {
  dir_.Write("vnet", "not executable");
  dir_.MakeDir("VNET.EXE");
  dir_.WriteScript("bin/vnet", "echo from path\n");
  // An empty PATH entry conventionally means the current directory. The plain file and the
  // directory there both match the word, yet the search has to go on to bin.
  setenv("PATH", (":" + dir_.path() + "/bin").c_str(), 1);
  Run("vnet.exe");
  EXPECT_EQ(out_, "from path\n");
}

// PATH entries where the program cannot be had (another machine's, a file, a directory we may
// not read) are passed over, and the search goes on to the directory that holds it. As nobody
// when the tests run as root, whom no permission binds; the child exits with the number of the
// first case that went wrong.
TEST_F(BuiltinCommandTest, ProgramLookupGoesPastEntriesWhereItCannotBeHad) {
  const std::string here = dir_.path();
  ASSERT_EQ(chmod(here.c_str(), 0777), 0);
  dir_.WriteScript("bin/vnet", "exit 0\n");
  dir_.Write("plain", "");
  dir_.MakeDir("unlisted");  // may be searched, not read
  dir_.MakeDir("closed");
  ASSERT_EQ(chmod((here + "/unlisted").c_str(), 0711), 0);
  ASSERT_EQ(chmod((here + "/closed").c_str(), 0700), 0);
  const char* const before[] = {"nonexistent", "plain", "plain/sub", "unlisted", "closed"};
  EXPECT_EXIT(
      {
        int number = 0;
        for (const char* entry : before) {
          ++number;
          setenv("PATH", (here + "/" + entry + ":" + here + "/bin").c_str(), 1);
          const pid_t child = fork();
          if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
            const CommandEnd end = RunBuiltinCommand("VNET.EXE /DIAL").ended;
            _exit(!end.notFound && end.program == here + "/bin/vnet" && end.exited &&
                          end.status == 0
                      ? 0
                      : 1);
          }
          int status = 0;
          waitpid(child, &status, 0);
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(number);
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The caller names the command line in its one diagnostic line; the processor itself is silent.
TEST_F(BuiltinCommandTest, MissingProgramIsToldToTheCaller) {
  setenv("PATH", (dir_.path() + "/nothing").c_str(), 1);
  for (const Text word : {"VNET.EXE", "bin/VNET.EXE", "a*b"}) {
    const CommandResult result = Run(word + " /DIAL > out.txt");
    // Still Ran: the built-in processor did its own part, and only `ended` tells that the program
    // was missing.
    EXPECT_EQ(result.start, CommandStart::Ran);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "");
    EXPECT_TRUE(result.ended.notFound) << word;
    EXPECT_EQ(result.ended.program, word);
  }
}

// Where a missing program was looked for: PATH as it stands, or what stands in for it.
TEST_F(BuiltinCommandTest, MissingProgramTellsWhereItWasLookedFor) {
  const struct {
    const char* path;  // nullptr: not set
    const char* searched;
    bool unset;
  } cases[] = {
      {"/nonexistent/a:/nonexistent/b", "/nonexistent/a:/nonexistent/b", false},
      {"", "", false},
      {nullptr, "/usr/local/bin:/usr/bin:/bin", true},
  };
  for (const auto& c : cases) {
    if (c.path == nullptr) {
      unsetenv("PATH");
    } else {
      setenv("PATH", c.path, 1);
    }
    const CommandEnd end = Run("NOSUCHPROGRAM.EXE /DIAL").ended;
    EXPECT_TRUE(end.notFound) << c.searched;
    EXPECT_EQ(end.searchPath, c.searched);
    EXPECT_EQ(end.pathUnset, c.unset);
    EXPECT_EQ(end.unreadable, "");
  }
}

// A program that is there but may not be run is named with the reason and not started, unless
// a later directory holds one that may; one in a directory that may be searched but not listed
// is still found under its usual spelling. The look-ups run as nobody when the tests run as
// root, whom no permission binds; the child exits with the number of the first case that went
// wrong.
TEST_F(BuiltinCommandTest, ProgramThatIsThereButMayNotRun) {
  const std::string here = dir_.path();
  ASSERT_EQ(chmod(here.c_str(), 0777), 0);
  const struct {
    const char* file;  // the program, below the directory
    mode_t fileMode;
    mode_t binMode;          // of bin/, on PATH
    const char* program;     // what it is named as, "" when not found
    int startError;          // 0: it ran
    const char* unreadable;  // the directory named as unreadable when not found
  } cases[] = {
      {"vnet", 0644, 0755, "./vnet", EACCES, ""},
      {"bin/vnet", 0644, 0755, "bin/vnet", EACCES, ""},
      {"bin/VNET", 0644, 0711, "bin/VNET", EACCES, ""},  // the spelling typed needs no listing
      {"bin/vnet", 0755, 0744, "bin/vnet", EACCES, ""},  // listed, but hidden from us
      {"bin/vnet", 0755, 0711, "bin/vnet", 0, ""},       // not listed, but asked for by name
      {"bin/Vnet", 0755, 0711, "", 0, "bin"},  // neither listed nor in a spelling we can guess
      {"bin/vnet", 0755, 0700, "", 0, "bin"},
  };
  setenv("PATH", (here + "/bin").c_str(), 1);
  EXPECT_EXIT(
      {
        int number = 0;
        for (const auto& c : cases) {
          ++number;
          std::filesystem::remove_all(here + "/bin");
          std::filesystem::remove(here + "/vnet");
          mkdir((here + "/bin").c_str(), 0755);
          dir_.WriteScript(c.file, "exit 0\n");
          chmod((here + "/" + c.file).c_str(), c.fileMode);
          chmod((here + "/bin").c_str(), c.binMode);
          const pid_t child = fork();
          if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
            const CommandEnd end = RunBuiltinCommand("VNET.EXE /DIAL").ended;
            const bool found = *c.program != '\0';
            const bool hasDir = *c.unreadable != '\0';
            const std::string program = !found              ? "VNET.EXE"
                                        : *c.program == '.' ? std::string(c.program)
                                                            : here + "/" + c.program;
            const bool ran = end.exited && end.status == 0;
            const bool right = end.program == program && end.notFound == !found &&
                               end.startError == c.startError &&
                               ran == (found && c.startError == 0) &&
                               end.unreadable == (hasDir ? here + "/" + c.unreadable : "") &&
                               end.unreadableError == (hasDir ? EACCES : 0);
            _exit(right ? 0 : 1);
          }
          int status = 0;
          waitpid(child, &status, 0);
          chmod((here + "/bin").c_str(), 0755);
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(number);
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(BuiltinCommandTest, HowTheProgramEnded) {
  struct Case {
    const char* script;
    bool exited;
    int status;
    int signal;
  };
  for (const Case& c :
       {Case{"exit 0\n", true, 0, 0}, Case{"exit 3\n", true, 3, 0},
        Case{"kill -KILL $$\n", false, 0, 9}, Case{"kill -SEGV $$\n", false, 0, 11}}) {
    dir_.WriteScript("vnet", c.script);
    for (bool builtin : {true, false}) {
      // On this road the script is itself the command processor. It ignores the "/C" and the line
      // it is given, so the same endings are expected.
      if (!builtin) setenv("COMSPEC", (dir_.path() + "/vnet").c_str(), 1);
      const CommandEnd end = Run("VNET.EXE /DIAL1", builtin).ended;
      SCOPED_TRACE(std::string(c.script) + (builtin ? " built-in" : " COMSPEC"));
      EXPECT_FALSE(end.notFound);
      EXPECT_EQ(end.viaComspec, !builtin);
      EXPECT_EQ(end.startError, 0);
      EXPECT_EQ(end.exited, c.exited);
      EXPECT_EQ(end.status, c.status);
      EXPECT_EQ(end.signalled, c.signal != 0);
      EXPECT_EQ(end.signal, c.signal);
      unsetenv("COMSPEC");
    }
  }
  dir_.WriteScript("vnet", "");
  // The file is found and executable, but the kernel answers ENOENT for its missing interpreter.
  // That has to surface as a start error, not as a program that was not found.
  dir_.Write("vnet", "#!/nonexistent/interpreter\n");
  const CommandResult result = Run("VNET.EXE /DIAL1");
  EXPECT_EQ(result.start, CommandStart::Ran);
  EXPECT_EQ(result.ended.startError, ENOENT);
  EXPECT_FALSE(result.ended.exited);
}

// A target that cannot be opened stops the command. The system's refusal is said here; what is
// wrong with a name is left to the caller, which has the words for it, with the look-up.
TEST_F(BuiltinCommandTest, UnopenableTargetStopsTheCommand) {
  dir_.WriteScript("vnet", kRecorder);
  dir_.MakeDir("sub");
  const struct {
    Text target;
    PathProblem problem;
    const char* told;  // the line on standard error, or nothing
  } cases[] = {
      {"sub", PathProblem::None, "ravlo: sub: cannot open for output (Is a directory)\n"},
      {"nodir\\out", PathProblem::PathNotFound, ""},
      {"a*b", PathProblem::BadName, ""},
  };
  for (const auto& c : cases) {
    err_.clear();
    const CommandResult result = Run("vnet x > " + c.target);
    EXPECT_EQ(result.problem, c.problem) << c.target;
    EXPECT_EQ(result.error != 0, c.problem == PathProblem::None) << c.target;
    EXPECT_EQ(result.told, c.problem == PathProblem::None) << c.target;
    if (c.problem != PathProblem::None) {
      EXPECT_EQ(result.target, c.target);
      EXPECT_EQ(result.targetLookUp.problem, c.problem) << c.target;
    }
    EXPECT_FALSE(dir_.Exists("args.txt")) << c.target;
    EXPECT_EQ(err_, c.told) << c.target;
  }
}

TEST_F(BuiltinCommandTest, ArrowInsideTheLineIsPlain) {
  dir_.WriteScript("vnet", kRecorder);
  // What follows the last " > " is "b c", which holds a space and so is no target; the arrow stays
  // an ordinary word. In the second line the arrow has no space after it, so it doesn't match at
  // all.
  Run("vnet a > b c");
  EXPECT_EQ(dir_.Read("args.txt"), "a\n>\nb\nc\n");
  Run("vnet a >b");
  EXPECT_EQ(dir_.Read("args.txt"), "a\n>b\n");
}

TEST_F(BuiltinCommandTest, EmptyLineStartsAShell) {
  capture_.Write("input", "echo from shell > shell.txt\n");
  // The shell inherits descriptor 0, so a file put there supplies its commands, and the end of
  // that file ends the shell and lets Run return.
  const int savedIn = dup(0);
  const int in = open((capture_ / "input").c_str(), O_RDONLY);
  dup2(in, 0);
  close(in);
  Run("");
  dup2(savedIn, 0);
  close(savedIn);
  EXPECT_EQ(dir_.Read("shell.txt"), "from shell\n");
}

TEST_F(BuiltinCommandTest, InterruptsGoToTheChildOnly) {
  // The child interrupts us and then reports its own dispositions; we must survive.
  dir_.WriteScript("vnet",
                   "kill -INT $PPID; kill -QUIT $PPID\n"
                   "grep SigIgn /proc/$$/status > ignored.txt\n");
  Run("vnet");
  const std::string line = dir_.Read("ignored.txt");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // The mask is hexadecimal with signal n at bit n-1: SIGINT (2) is 0x2 and SIGQUIT (3) is 0x4, so
  // the child passes when neither bit of 0x6 is set. substr(7) skips "SigIgn:", and stoul skips
  // the blank after it.
  const unsigned long ignored = std::stoul(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & ((1ul << (SIGINT - 1)) | (1ul << (SIGQUIT - 1))), 0ul);
}

TEST_F(BuiltinCommandTest, ComspecGetsSlashCAndTheLine) {
  dir_.WriteScript("cmd.sh", kRecorder);
  setenv("COMSPEC", (dir_.path() + "/cmd.sh").c_str(), 1);
  // An old listing goes before the processor runs, so that one it fails to write is not read.
  dir_.Write("abcd.efg", "old listing\r\n");
  EXPECT_EQ(Run("dir x > abcd.efg", false).start, CommandStart::Ran);
  // The line is handed over whole, redirection included, as one argument after "/C". This script
  // only records its arguments, so the target removed beforehand stays absent.
  EXPECT_EQ(dir_.Read("args.txt"), "/C\ndir x > abcd.efg\n");
  EXPECT_FALSE(dir_.Exists("abcd.efg"));

  setenv("COMSPEC", (dir_.path() + "/missing").c_str(), 1);
  // Here the processor itself is missing, which is reported in `start`, unlike a program the
  // built-in processor cannot find.
  EXPECT_EQ(Run("dir", false).start, CommandStart::CannotStart);
  setenv("COMSPEC", "", 1);  // set but empty: the built-in processor
  Run("dir . > abcd.efg", false);
  EXPECT_TRUE(dir_.Exists("abcd.efg"));
}

}  // namespace
}  // namespace ravlo
