// Standard streams as a parent may leave them: an output pipe set non-blocking, an input that
// never ends a line, a directory as standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/editor_expect.h"
#include "support/run_ravlo.h"

namespace ravlo::testing {
namespace {

// A thousand answers that are refused (a comma outside quotes), then each value, confirmed, and
// the summary's yes: several times what a small pipe holds, written question by question.
const std::string kManyAnswers = [] {
  std::string answers;
  for (int i = 0; i < 1000; ++i) answers += "a,b\r\n";
  return answers + "C:\\BBS\\\r\ny\r\nC:\\BBS\\CALLERS.LOG\r\ny\r\nY\r\n";
}();

struct PipeRun {
  std::string out;
  int status = -1;
};

// The editor run in `dir` with kManyAnswers from a file and its standard output the writing end
// of a pipe of one page that is non-blocking, as a parent may leave it (the flag belongs to the
// open pipe, which the program shares); the reader begins only once the pipe has been full for
// a while.
PipeRun RunIntoNonBlockingPipe(const ScratchDir& dir) {
  dir.Write("answers", kManyAnswers);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const std::string answers = dir / "answers";
  const std::string binary = RavloBinary();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(answers.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(ends[1], 1) < 0 || chdir(dir.path().c_str()) != 0)
      _exit(120);
    unsetenv("COMSPEC");
    execl(binary.c_str(), binary.c_str(), "CONFIG", static_cast<char*>(nullptr));
    _exit(121);
  }
  close(ends[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PipeRun run;
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.out.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A full non-blocking pipe makes the program wait until it can write again: every line arrives,
// as through an ordinary pipe, and the run ends as it does there.
TEST(NonBlockingOutput, WaitsAndLosesNothing) {
  ScratchDir ordinaryDir, nonBlockingDir;
  const RunResult ordinary = RunRavlo(ordinaryDir.path(), {"CONFIG"}, editor::Piped(kManyAnswers));
  ASSERT_EQ(ordinary.status, 0) << ordinary.err;
  ASSERT_GT(ordinary.out.size(), 4 * 4096u);
  const PipeRun run = RunIntoNonBlockingPipe(nonBlockingDir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Visible(run.out), Visible(ordinary.out));
  EXPECT_EQ(nonBlockingDir.Read("ravlo.cfg"), ordinaryDir.Read("ravlo.cfg"));
}

struct OddInputCase {
  std::string name;
  std::string redirection;  // of the program's standard input, for /bin/sh
  std::string report;
  std::string diagnostic;
};

// An answer that never ends a line ends the run as a text beyond the bound of 1 MiB read from a
// file does (Out of string space), instead of being read for ever; a directory is told as such.
TEST(OddInput, EndsTheQuestionWithItsOwnReport) {
  const std::vector<OddInputCase> cases = {
      {"endless line", "</dev/zero", "Out of string space",
       "ravlo: standard input: holds a line of more than 1048576 characters (each answer is one "
       "line of the piped input)\n"},
      {"directory", "<.", "Input past end of file",
       "ravlo: standard input: is a directory, not a file or pipe of answers\n"},
  };
  for (const OddInputCase& c : cases) {
    ScratchDir dir;
    RunOptions options;
    options.timeoutSeconds = 20;
    const RunResult run = RunProgram(
        dir.path(), {"/bin/sh", "-c", "exec \"$0\" CONFIG " + c.redirection, RavloBinary()},
        options);
    EXPECT_EQ(Visible(MaskAddresses(run.out)),
              Visible(editor::FirstScreen() + editor::DataQuestion().substr(0, 31) +
                      FailureReport(c.report)))
        << c.name;
    EXPECT_EQ(run.err, c.diagnostic) << c.name;
    EXPECT_EQ(run.status, 255) << c.name;
    EXPECT_TRUE(FilesBesideListing(dir).empty()) << c.name;
  }
}

}  // namespace
}  // namespace ravlo::testing
