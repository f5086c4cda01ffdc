/*
 * Drives a program in a private tmux server, running the tmux client once for each command through
 * RunProgram. The constructor builds one shell command line around the program and starts it in a
 * detached session, which later commands reach through the socket and the name ravlo. The exit
 * status does not come from tmux: the wrapping shell leaves it in a file, which ExitStatus reads
 * and WaitForExit and Recorded poll.
 */
#include "support/tmux_session.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/run_ravlo.h"

namespace ravlo::testing {

namespace {

// Single quotes protect everything except a single quote, which is written by closing, escaping
// and reopening: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// LC_ALL would override LANG, and TMUX would make the client think it runs inside another session
// when the tests are started from one.
RunOptions TmuxOptions() {
  RunOptions options;
  options.setEnv = {{"LANG", "C.UTF-8"}};
  options.unsetEnv = {"COMSPEC", "TMUX", "LC_ALL"};
  options.timeoutSeconds = 20;
  return options;
}

void Nap() {
  timespec pause{0, 50'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace

// An exception from RunProgram counts as no tmux, just as a nonzero status does.
bool TmuxSession::Available() {
  try {
    return RunProgram("/", {"tmux", "-V"}, TmuxOptions()).status == 0;
  } catch (const std::exception&) {
    return false;
  }
}

TmuxSession::TmuxSession(const std::string& workDir, const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env)
    : TmuxSession(TmuxStart{env, {}, false}, workDir, argv) {}

TmuxSession::TmuxSession(const TmuxStart& start, const std::string& workDir,
                         const std::vector<std::string>& argv) {
  char base[] = "/tmp/ravlo-tmux-XXXXXX";  // short: socket paths are limited in length
  if (mkdtemp(base) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = base;
  socket_ = dir_ + "/sock";

  std::map<std::string, std::string> settings = {{"LANG", "C.UTF-8"}};
  // Assigned after the default, so a LANG in start.env wins.
  for (const auto& [name, value] : start.env) settings[name] = value;
  // tmux 3.3 sometimes never collects a program that ends at once (it stays a zombie and
  // #{pane_dead_status} stays empty), so a small shell records the exit status in a file.
  status_ = dir_ + "/status";
  // A recorded program waits until the recording runs: it reads a line from a FIFO that the
  // test writes once pipe-pane has started.
  const std::string go = dir_ + "/go";
  if (start.record && mkfifo(go.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  // env handles its -u options before the assignments, so a name in both unsetEnv and env ends up
  // set.
  std::string command = "exec env -u COMSPEC -u LC_ALL";
  for (const auto& name : start.unsetEnv) command += " -u " + Quoted(name);
  for (const auto& [name, value] : settings) command += " " + Quoted(name + "=" + value);
  // The words of argv become the inner shell's positional parameters (the last "sh" is its $0), so
  // "$@" runs them unchanged. The status is written under another name and then moved, so that
  // ExitStatus never reads a file that exists but is still empty.
  command += " sh -c " +
             Quoted(std::string(start.record ? "read _ < " + go + "; " : "") +
                    "\"$@\"; echo $? > " + status_ + ".new; mv " + status_ + ".new " + status_) +
             " sh";
  for (const auto& word : argv) command += " " + Quoted(word);

  // remain-on-exit is set globally before the window exists, so even a program that ends at
  // once leaves its screen to read.
  Tmux({"start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";", "new-session", "-d",
        "-x", std::to_string(start.columns), "-y", "25", "-s", "ravlo", "-c", workDir, command});
  if (start.record) {
    recording_ = dir_ + "/output";
    Tmux({"pipe-pane", "-O", "-t", "ravlo", "cat > " + Quoted(recording_)});
    // Opening a FIFO for writing blocks until a reader opens it, so it does not matter whether the
    // shell has reached its read yet. This must stay after pipe-pane, or the first output could be
    // missed.
    std::ofstream(go) << "\n";
  }
}

std::string TmuxSession::Recorded() {
  // The pipe's cat may still be writing what the program wrote last: read until it holds still.
  std::string bytes, before;
  for (int i = 0; i < 20; ++i) {
    std::ifstream file(recording_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The first round has nothing to compare with. Two equal reads are not enough while the
    // program runs, since it may just be quiet, so its exit status must be there too. After 20
    // rounds the last read is returned as it is.
    if (i > 0 && bytes == before && ExitStatus() >= 0) break;
    before = bytes;
    Nap();
  }
  return bytes;
}

TmuxSession::~TmuxSession() {
  try {
    // The server has to go first, while the socket that reaches it still exists in dir_.
    Tmux({"kill-server"});
  } catch (const std::exception&) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  // The empty configuration keeps the user's own tmux settings from changing what tests see.
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir_, argv, TmuxOptions()).out;
}

// With -l, the text "Enter" is typed as five letters instead of pressing the key.
void TmuxSession::SendText(const std::string& text) {
  Tmux({"send-keys", "-t", "ravlo", "-l", text});
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "ravlo"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

std::string TmuxSession::Screen(bool colours) {
  // -N keeps trailing spaces, so expected text must allow for them.
  std::vector<std::string> args = {"capture-pane", "-p", "-N", "-S", "-", "-t", "ravlo"};
  if (colours) args.push_back("-e");
  return Tmux(args);
}

bool TmuxSession::WaitFor(const std::string& text, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    // The search covers the history too, so text that was already there before the call matches at
    // once. The screen is read before the clock, so even a zero timeout gets one look.
    if (Screen().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Nap();
  }
}

bool TmuxSession::WaitForExit(double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    if (ExitStatus() >= 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Nap();
  }
}

int TmuxSession::ExitStatus() {
  std::ifstream file(status_);
  int status = -1;
  // Until the shell has moved the status file into place the read fails, and -1 tells the pollers
  // to go on.
  if (!(file >> status)) return -1;
  return status;
}

bool TmuxSession::Bell() {
  return Format("#{window_bell_flag}") == "1";
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "ravlo", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::Format(const std::string& format) {
  // display-message ends its output with a line end, which is cut so that callers such as Bell can
  // compare the bare value.
  std::string out = Tmux({"display-message", "-p", "-t", "ravlo", format});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace ravlo::testing
