#include "platform/host_console_input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ravlo {
namespace {

struct PipedCase {
  std::string name;
  std::string bytes;  // all there is of standard input: the writer has gone
  bool sigint;        // a SIGINT pending as the input is read
  InputLineEnd end;
  std::string line;
};

// Ctrl-C at the terminal also ends the program that writes into the pipe: the SIGINT and the
// end of the input come at the same moment, and ppoll reports the ready input first, leaving
// the signal pending. It is the break all the same, and taken: once the question is over no
// SIGINT is left to end the run by its default action.
TEST(PipedInput, SigintAsTheInputEndsIsTheBreak) {
  const std::vector<PipedCase> cases = {
      {"end", "", false, InputLineEnd::Exhausted, ""},
      {"line", "answer\r\n", false, InputLineEnd::Line, "answer"},
      {"last line", "answer", false, InputLineEnd::Line, "answer"},
      {"end and SIGINT", "", true, InputLineEnd::Break, ""},
      {"line and SIGINT", "answer\n", true, InputLineEnd::Break, ""},
      {"last line and SIGINT", "answer", true, InputLineEnd::Break, ""},
  };
  for (const PipedCase& c : cases) {
    EXPECT_EXIT(
        {
          int ends[2];
          if (pipe(ends) != 0) _exit(90);
          if (write(ends[1], c.bytes.data(), c.bytes.size()) !=
              static_cast<ssize_t>(c.bytes.size()))
            _exit(91);
          close(ends[1]);
          dup2(ends[0], 0);
          signal(SIGINT, SIG_DFL);
          sigset_t interrupt;
          sigemptyset(&interrupt);
          sigaddset(&interrupt, SIGINT);
          sigprocmask(SIG_BLOCK, &interrupt, nullptr);
          if (c.sigint) raise(SIGINT);
          Text line;
          int error = 0;
          const InputLineEnd end = HostReadInputLine(line, error);
          // A SIGINT still pending ends the process here.
          sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
          _exit(end == c.end && (end == InputLineEnd::Break || line == c.line) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

}  // namespace
}  // namespace ravlo
