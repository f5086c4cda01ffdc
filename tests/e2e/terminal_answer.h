// Answering a question of the program running in tmux, for the terminal tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/tmux_session.h"

namespace ravlo::testing {

// Sends one answer and waits until the screen shows what should follow it.
inline void Answer(TmuxSession& tmux, const std::string& text, const std::string& next) {
  tmux.SendText(text);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(next)) << tmux.Screen();
}

}  // namespace ravlo::testing
