// The words of the velquar command: what they ask for, and the runs they
// make.
#pragma once

#include <string>
#include <vector>

#include "basic/host.h"

namespace velquar {

// What the command line asks for. The file names come in the positional
// form INPUT [OUTPUT [DATABASE [SCREEN]]], or with --each as inputs run
// one after another; the named options give the same files.
struct command_line {
  std::vector<std::string> names;  // the file names, in order
  std::string output, database, screen, log;
  bool each = false;
  bool quiet = false;
  bool strict = false;
  bool help = false;
  bool version = false;
  int threads = 0;  // 0: VELQUAR_THREADS, else the default
  long long basic_limit = basic::DEFAULT_STATEMENT_LIMIT;
};

// A command line that cannot be run: the message (without "velquar: ")
// and the exit code, 2 for a misuse of the command (an unknown option, an
// option without its value, too many file names, a file given twice), 1
// for a value out of range.
struct command_error {
  std::string message;
  int exit_code = 0;
  explicit operator bool() const { return exit_code != 0; }
};

// Reads the words after the program name. Options may stand anywhere
// among the file names; "--" ends them; "-" is a file name (standard input
// as INPUT, standard output as OUTPUT).
command_error parse_command_line(const std::vector<std::string>& args, command_line& c);

// The one-line usage, with its newline.
const char* usage_line();

// Runs what the command line asks for; returns the exit code: 0 when every
// run ended, 1 when one stopped on an error, 2 for a misuse found only now
// (no input, and no console to ask for one).
int run_command(const command_line& c);

}  // namespace velquar
