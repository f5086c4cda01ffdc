/*
 * Runs a program under test as a child process and collects what it writes and how it ends, with
 * helpers that prepare command lines and make output comparable. RunProgram does the work: it
 * connects three pipes, spawns the child in the given directory, then feeds input and drains both
 * outputs in one poll loop until they close or the deadline passes. RunRavlo puts the binary's
 * path in front of the arguments and hands over to it. AsOtherUser and InPrivateMounts only build
 * argument vectors, which a caller passes to RunProgram. The text helpers at the end mask or
 * expand the parts of output that vary or do not print.
 */
#include "support/run_ravlo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ravlo::testing {

std::map<std::string, std::string> FilesBesideListing(const ScratchDir& dir) {
  std::map<std::string, std::string> files = dir.Snapshot();
  files.erase("abcd.efg");
  return files;
}

// Splits at LF only, so a CR stays at the end of its line. A final LF adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The condition is tested before the clock, so it is tried at least once even when `seconds` is 0.
// The steady clock keeps a change of the system time from moving the deadline.
bool WaitUntil(const std::function<bool()>& ready, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace {

std::vector<std::string> BuildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    auto eq = text.find('=');
    // Splits at the first '=', so a value may itself contain one: "A=b=c" is the name A with the
    // value "b=c".
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // Removal comes before setting, so a name in both lists ends up set.
  for (const auto& name : options.unsetEnv) env.erase(name);
  for (const auto& [name, value] : options.setEnv) env[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// null at the end is how posix_spawnp finds the end of an array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

RunResult RunProgram(const std::string& dir, const std::vector<std::string>& argv,
                     const RunOptions& options) {
  // A program that ends before reading all of its input must not take the test down with it:
  // the write then fails with EPIPE and the rest of the input is dropped.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from inheriting the pipe ends themselves; otherwise its own copy
  // of in[1] would keep it from ever seeing the end of its input. The copies that dup2 makes on 0,
  // 1 and 2 stay open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, options.errToOut ? out[1] : err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A new process group, so that a test that times out can end the program and its children.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // An ignored signal stays ignored across exec, so without this the child would inherit the
  // SIGPIPE setting made above.
  posix_spawnattr_setsigdefault(&attributes, &all);

  std::vector<std::string> args = argv;
  RunOptions withStream = options;
  if (options.journalIsOut) {
    struct stat pipeInfo;
    if (fstat(out[1], &pipeInfo) != 0) throw std::runtime_error("fstat of the output pipe failed");
    // Device and inode number of the pipe behind the child's standard output, joined as
    // "device:inode". Set on the copied options, it overrides a value the caller gave or removed.
    withStream.setEnv["JOURNAL_STREAM"] =
        std::to_string(pipeInfo.st_dev) + ":" + std::to_string(pipeInfo.st_ino);
  }
  std::vector<std::string> env = BuildEnvironment(withStream);
  auto argPointers = Pointers(args);
  auto envPointers = Pointers(env);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, argPointers.data(),
                             envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  // The parent must give up its write ends, or the reads below would never reach end of file. With
  // errToOut the child has no copy of err[1] either, so that pipe ends at once.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
  }

  RunResult result;
  size_t written = 0;
  if (options.stdinBytes.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    // With a blocking descriptor, a large write could stall here while the child is itself stalled
    // on a full output pipe that nobody reads.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(options.timeoutSeconds * 1000));
  bool outOpen = true, errOpen = true;
  bool timedOut = false;
  // Ends when both outputs reach end of file, not when the child exits: a descendant that holds
  // one open keeps the loop going until the deadline.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int count = 0;
    if (outOpen) fds[count++] = {out[0], POLLIN, 0};
    if (errOpen) fds[count++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[count++] = {in[1], POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    int ready = poll(fds, count, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        ssize_t n =
            write(in[1], options.stdinBytes.data() + written, options.stdinBytes.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 || written == options.stdinBytes.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out[0] ? result.out : result.err;
      // A closed pipe also sets revents, and the read then returns 0, which takes the descriptor
      // out of the next round.
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
      } else {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  // The child's pid is also its group's number, so the negative pid reaches its descendants in
  // that group too. This must come before waitpid, which has no deadline.
  if (timedOut) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    result.status = -2;
    result.err += "\n[test harness: the program did not end in time and was killed]\n";
  } else if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // The shell's convention: an end by SIGINT, signal 2, gives 130.
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

RunResult RunRavlo(const std::string& dir, const std::vector<std::string>& args,
                   const RunOptions& options) {
  std::vector<std::string> argv = {RavloBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, argv, options);
}

std::vector<std::string> AsOtherUser(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  // Only root can change to another user; anyone else runs the program as they are.
  if (getuid() == 0) {
    const std::string id = std::to_string(kOtherUser);
    argv = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  argv.push_back(RavloBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool CanRunAsOtherUser() {
  if (getuid() != 0) return true;
  ScratchDir dir;
  chmod(dir.path().c_str(), 0777);
  RunResult probe = RunProgram(dir.path(), AsOtherUser({}));
  // The program ran (it shows its banner) as a user that cannot read a root-only file.
  return probe.out.find("Ravlo/2 2.0") != std::string::npos;
}

// `sh -c` takes the first of `args` as $0 and the rest as $1 onwards. Without root, -r makes the
// caller root in a new user namespace, which the mount namespace needs.
std::vector<std::string> InPrivateMounts(const std::string& script,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", script};
  if (getuid() != 0) argv.insert(argv.begin() + 1, "-r");
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool NoPrivateMounts(const RunResult& run) {
  // Status 1 counts only with empty output, so a program that printed something and then ended
  // with 1 is not mistaken for a failed setup.
  return run.status == 99 || (run.status == 1 && run.out.empty());
}

std::string RavloBinary() {
  if (const char* override = std::getenv("RAVLO_BINARY")) return override;
  return RAVLO_BINARY;
}

std::string SourceDir() {
  return RAVLO_SOURCE_DIR;
}

std::string MaskAddresses(const std::string& out) {
  static const std::regex address(" at address [0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_replace(out, address, " at address ####:####");
}

// The address is already masked, so the text compares with output that has passed through
// MaskAddresses.
std::string FailureReport(const std::string& message) {
  return "\r\n" + message + " in module TOLMAN   at address ####:####\r\n";
}

std::string InDir(const std::string& text, const std::string& dir) {
  std::string result;
  for (char c : text) {
    if (c == '@') {
      result += dir;
    } else {
      result += c;
    }
  }
  return result;
}

// An LF is shown as \n followed by a real line break, which keeps the lines apart in a test's
// message; CR LF becomes \x0D\n and a break. The backslash is escaped as \x5C, so an escape cannot
// be confused with literal text.
std::string Visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c < 32 || c > 126 || c == '\\') {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace ravlo::testing
