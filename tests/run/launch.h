// Runs a velquar executable as a user's shell or script does: standard
// input closed, a pipe that stays open, or a terminal (a pseudo-terminal,
// so that the program sees isatty), and the screen on a file or on the
// terminal. Always ends: a program still running at the timeout is killed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velquar::testing {

struct Launch {
  std::vector<std::string> args;
  std::string exe = VELQUAR_EXE;
  enum class Input { closed, open_pipe, terminal } input = Input::closed;
  // Standard error (the screen) on the terminal rather than in a file.
  bool screen_on_terminal = false;
  std::string typed;  // typed on the terminal (with Input::terminal)
  double timeout_seconds = 60;
};

struct Launched {
  int exit_code = -1;
  bool timed_out = false;
  std::string terminal;  // what the program wrote to the terminal
  std::string screen;    // standard error, when in a file
  std::string console;   // standard output, when in a file
};

// Standard output is on the terminal with Input::terminal (the prompts),
// in a file otherwise. The terminal neither echoes nor turns "\n" into
// "\r\n".
Launched launch(const std::filesystem::path& dir, const Launch& how);

}  // namespace velquar::testing
