#include "platform/host_raw_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/host_io.h"
#include "platform/host_signals.h"

namespace ravlo {

namespace {

// Shared with the signal handlers and the exit hook, hence plain globals.
struct termios gSaved;
volatile sig_atomic_t gRawDepth = 0;
volatile sig_atomic_t gOutputIsTerminal = 0;
bool gRestoreInstalled = false;

void PutBackSettings() {
  if (gRawDepth > 0) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

void RestoreAtExit() {
  PutBackSettings();
  gRawDepth = 0;
}

// The terminal as the run found it: its settings, and its own colours (SGR 0).
void RestoreTerminal() {
  PutBackSettings();
  gRawDepth = 0;
  if (gOutputIsTerminal) {
    static const char kReset[] = "\x1b[0m";
    ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    (void)ignored;
  }
}

void RestoreOnSignal(int signalNumber) {
  int savedErrno = errno;
  RestoreTerminal();
  // The handler was installed to run once: the signal now takes its default course.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  errno = savedErrno;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The typed line is drawn on the terminal it is typed on: standard output when that is the
// terminal, else standard input's terminal, so a redirected output gets no cursor movements.
int DrawingFd() {
  return isatty(STDOUT_FILENO) == 1 ? STDOUT_FILENO : STDIN_FILENO;
}

void SleepMs(int ms) {
  struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void InstallTerminalRestore() {
  if (gRestoreInstalled) return;
  gRestoreInstalled = true;
  gOutputIsTerminal = StandardOutputIsTerminal() ? 1 : 0;
  std::atexit(RestoreAtExit);
  // SIGTERM and SIGHUP end the run through the ending-signal handling, which restores too.
  HostSetSignalRestore(RestoreTerminal);
  for (int signalNumber : {SIGINT}) {
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0) continue;
    // A signal the caller's parent told us to ignore stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RestoreOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}

RawTerminalMode::RawTerminalMode() {
  if (gRawDepth > 0) {
    gRawDepth = gRawDepth + 1;
    active_ = true;
    return;
  }
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  InstallTerminalRestore();
  struct termios raw = saved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gSaved = saved;
  gRawDepth = 1;
  // Keys typed before the prompt stay queued for it.
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) {
    gRawDepth = 0;
    return;
  }
  active_ = true;
}

RawTerminalMode::~RawTerminalMode() {
  if (!active_) return;
  if (gRawDepth == 1) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSaved);
  if (gRawDepth > 0) gRawDepth = gRawDepth - 1;
}

int ReadTerminalBytes(char* buffer, std::size_t size, int timeoutMs) {
  int64_t deadline = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) wait = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&fd, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready == 0) return 0;
    ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n > 0 ? static_cast<int>(n) : -1;
  }
}

void WriteTerminalBytes(std::string_view bytes) {
  // A terminal that is gone takes nothing more.
  WriteAllBytes(DrawingFd(), bytes);
}

int TerminalWidth() {
  struct winsize size = {};
  if (ioctl(DrawingFd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool QueryCursorColumn(int& column, std::string& typedAhead) {
  WriteTerminalBytes("\x1b[6n");
  std::string got;
  int64_t deadline = NowMs() + 500;
  for (;;) {
    // The answer: ESC [ row ; column R, perhaps after keys typed meanwhile.
    for (std::size_t at = got.find("\x1b["); at != std::string::npos;
         at = got.find("\x1b[", at + 1)) {
      std::size_t i = at + 2;
      auto digits = [&](int& value) {
        std::size_t first = i;
        value = 0;
        while (i < got.size() && got[i] >= '0' && got[i] <= '9' && value < 10000) {
          value = value * 10 + (got[i++] - '0');
        }
        return i > first;
      };
      int row = 0, col = 0;
      if (digits(row) && i < got.size() && got[i++] == ';' && digits(col) && i < got.size() &&
          got[i] == 'R') {
        typedAhead += got.substr(0, at);
        typedAhead += got.substr(i + 1);
        column = col - 1;
        return true;
      }
    }
    int64_t left = deadline - NowMs();
    char buffer[64];
    int n = left > 0 ? ReadTerminalBytes(buffer, sizeof buffer, static_cast<int>(left)) : 0;
    if (n <= 0) {
      typedAhead += got;
      return false;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

void WaitForKeyPress() {
  RawTerminalMode raw;
  SleepMs(500);
  tcflush(STDIN_FILENO, TCIFLUSH);
  char buffer[64];
  if (ReadTerminalBytes(buffer, sizeof buffer, -1) <= 0) return;
  // The rest of the key's sequence follows at once; take it too, so the shell does not see it.
  for (int rounds = 0; rounds < 16 && ReadTerminalBytes(buffer, sizeof buffer, 50) > 0; ++rounds) {
  }
}

}  // namespace ravlo
