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

#include "platform/host_console_output.h"
#include "platform/host_io.h"
#include "platform/host_signals.h"

namespace ravlo {

namespace {

// Shared with the signal handlers and the exit hook, hence plain globals.
struct termios gSaved;
struct termios gRaw;  // the settings of raw mode, put back after the job was stopped
volatile sig_atomic_t gRawDepth = 0;
// Set when the job was continued after a stop, or the terminal changed its size: the typed line
// must be drawn anew.
volatile sig_atomic_t gTerminalChanged = 0;
volatile sig_atomic_t gRawBeforeStop = 0;  // raw mode was on when the job was stopped
volatile sig_atomic_t gOutputTakesColours = 0;
bool gRestoreInstalled = false;

void PutBackSettings() {
  if (gRawDepth > 0) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

void RestoreAtExit() {
  PutBackSettings();
  gRawDepth = 0;
}

// The terminal as the run found it: its settings, and its own colours (SGR 0) when it was given
// any.
void RestoreTerminal() {
  PutBackSettings();
  gRawDepth = 0;
  if (gOutputTakesColours) {
    static const char kReset[] = "\x1b[0m";
    ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    (void)ignored;
  }
}

// SIGTSTP (kill -TSTP, or Ctrl-Z read in raw mode): the terminal gets its own settings back while
// the job is stopped, as the shell expects; raw mode returns when it is continued.
void GiveTerminalBack() {
  gRawBeforeStop = gRawDepth > 0 ? 1 : 0;
  if (gRawBeforeStop) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

void TakeTerminalAgain() {
  if (gRawBeforeStop && gRawDepth > 0) tcsetattr(STDIN_FILENO, TCSANOW, &gRaw);
  gTerminalChanged = 1;
}

// SIGCONT also after a stop we could not see coming (SIGSTOP): whoever had the terminal
// meanwhile may have changed its settings.
void PutBackRawMode() {
  if (gRawDepth > 0) tcsetattr(STDIN_FILENO, TCSANOW, &gRaw);
  gTerminalChanged = 1;
}

void NoteResize() {
  gTerminalChanged = 1;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The typed line is drawn on the terminal it is typed on: standard output when that is the
// terminal, else standard input's terminal, so a redirected output gets no cursor movements.
int DrawingFd() {
  return HostOutputIsTerminal() ? STDOUT_FILENO : STDIN_FILENO;
}

void SleepMs(int ms) {
  struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

}  // namespace

void InstallTerminalRestore() {
  if (gRestoreInstalled) return;
  gRestoreInstalled = true;
  std::atexit(RestoreAtExit);
  // Asked after the exit hook is registered: the console output's own hook (the colours reset)
  // then comes later and runs first at exit, whichever of the two is set up first.
  gOutputTakesColours = HostOutputTakesColours() ? 1 : 0;
  // SIGTERM, SIGHUP and SIGINT end the run through the ending-signal handling, which restores.
  HostSetSignalRestore(RestoreTerminal);
  HostCatchTerminalSignals({GiveTerminalBack, TakeTerminalAgain, PutBackRawMode, NoteResize});
}

bool TakeTerminalChange() {
  if (!gTerminalChanged) return false;
  gTerminalChanged = 0;
  return true;
}

void StopLikeTheTerminal() {
  // A terminal whose settings have no keyboard signals would not stop the job either.
  if ((gSaved.c_lflag & ISIG) == 0) return;
  HostStopJob();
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
  gRaw = raw;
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
  // The signals that change the terminal are let in only while waiting, so that none of them
  // slips in between the look at the flag and the wait.
  const TerminalSignalsHeld held;
  int result = -1;
  for (;;) {
    if (gTerminalChanged) {
      result = kTerminalChanged;
      break;
    }
    struct timespec span = {0, 0};
    if (timeoutMs >= 0) {
      const int64_t left = std::max<int64_t>(0, deadline - NowMs());
      span = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
    }
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    int ready = ppoll(&fd, 1, timeoutMs >= 0 ? &span : nullptr, held.WaitingMask());
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      result = 0;
      break;
    }
    ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    result = n > 0 ? static_cast<int>(n) : -1;
    break;
  }
  return result;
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
  // A terminal that takes no escape sequences would show the question as text.
  if (!HostTerminalTakesEscapes()) return false;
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
  int got;
  while ((got = ReadTerminalBytes(buffer, sizeof buffer, -1)) == kTerminalChanged) {
  }
  if (got <= 0) return;
  // The rest of the key's sequence follows at once; take it too, so the shell does not see it.
  for (int rounds = 0; rounds < 16 && ReadTerminalBytes(buffer, sizeof buffer, 50) > 0; ++rounds) {
  }
}

}  // namespace ravlo
