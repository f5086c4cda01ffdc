// End-to-end test support: the real program on a real terminal, inside tmux.
//
// Each session runs its own tmux server on a socket in its own scratch directory, so tests never
// share a server. The window is 80 x 25 (or as wide as TmuxStart asks) and stays readable after the
// program ends (remain-on-exit). Shared by the terminal tests of the banner, the colours and the
// line editor: use SendText/SendKeys to type, WaitFor to poll the screen, Screen to read it with
// colours.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ravlo::testing {

// How a session starts its program beyond the environment of the test.
struct TmuxStart {
  std::map<std::string, std::string> env;  // set (LANG is C.UTF-8 unless set here)
  std::vector<std::string> unsetEnv;       // removed, TERM among them if need be
  // Every byte the program writes to the terminal is kept (tmux pipe-pane), from its first on:
  // see Recorded().
  bool record = false;
  // The window's width from the start, before the program asks the terminal for it.
  int columns = 80;
};

class TmuxSession {
 public:
  // Whether tmux can be run at all; tests skip (GTEST_SKIP) when not.
  static bool Available();

  // Starts `argv` in `workDir`, with the environment of the test plus `env` (COMSPEC removed),
  // in a UTF-8 locale unless `env` says otherwise.
  TmuxSession(const std::string& workDir, const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {});
  TmuxSession(const TmuxStart& start, const std::string& workDir,
              const std::vector<std::string>& argv);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types text literally (send-keys -l).
  void SendText(const std::string& text);
  // Presses keys by tmux name ("Enter", "Escape", "C-c", "Left", "BSpace").
  void SendKeys(const std::vector<std::string>& keys);

  // The whole pane from the top of its history, one line per row; with `colours`, with the SGR
  // escapes of capture-pane -e.
  std::string Screen(bool colours = false);
  // Polls every 50 ms until the plain screen contains `text`; false after `seconds`.
  bool WaitFor(const std::string& text, double seconds = 10);
  // Polls until the program has ended; false after `seconds`.
  bool WaitForExit(double seconds = 10);
  // The program's exit status once it has ended, -1 before.
  int ExitStatus();
  // Whether the program has sounded the bell since the session started.
  bool Bell();

  // Resizes the window, as a user resizing the terminal does.
  void Resize(int columns, int rows);

  // The bytes the program has written to the terminal so far, as it wrote them (escape
  // sequences and all); for a session started with `record`, after the program has ended.
  std::string Recorded();

  // A tmux format of the pane ("#{cursor_x}"), for tests that need more.
  std::string Format(const std::string& format);

 private:
  std::string Tmux(const std::vector<std::string>& args);

  std::string dir_;  // holds the socket
  std::string socket_;
  std::string status_;     // the program's exit status, written when it ends
  std::string recording_;  // what pipe-pane keeps of the program's output
};

}  // namespace ravlo::testing
