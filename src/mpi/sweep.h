// A sweep: many inputs run over the ranks of an MPI job, each input with
// exactly the files a serial run of it writes, and a summary on rank 0.
#pragma once

#include <mpi.h>

#include <string>
#include <vector>

#include "program/command_line.h"

namespace velquar {

// One line of a sweep's list: the input and the output it names (empty:
// the output a lone run of the input would write).
struct sweep_input {
  std::string input, output;
  int line = 0;  // in the list, from 1
};

// The inputs of a list's text: one input a line, optionally followed by its
// output; blank lines and lines that begin with '#' are skipped. A name that
// holds blanks is written in double quotes. A line that cannot be read
// appends its message ("LIST:LINE: ...") to `errors`.
std::vector<sweep_input> read_sweep_list(const std::string& text, const std::string& list_name,
                                         std::vector<std::string>& errors);

// How one input ended.
struct sweep_outcome {
  bool run = false;      // false: not run (its output is another input's)
  int exit_code = 0;     // the run's exit code (1 after a crash)
  int signal = 0;        // the signal that ended the run's process, 0 when none
  double seconds = 0;    // wall time of the run
  std::string first_error;  // the first error the run showed (or why it was not run)
  std::string screen;       // what a stopped run showed on its screen
};

// Runs one input of a sweep in a child process, so that an input that
// crashes takes no other with it; its screen is kept, not shown.
sweep_outcome run_sweep_input(const sweep_input& in, const command_line& c, const std::vector<std::string>& reads,
                              int threads);

// The summary table of a sweep (input, status, seconds, first error), one
// row per input in the list's order, and its closing line.
std::string sweep_summary(const std::vector<sweep_input>& inputs, const std::vector<sweep_outcome>& outcomes,
                          int ranks, double seconds);

// The whole sweep of `c` (c.each, c.names the lists) over `comm`: rank 0
// reads the lists and hands out the inputs one at a time to the rank that
// asks (the largest input files first), runs inputs itself between the
// requests, and prints the summary. Every rank returns the exit code: the
// worst of the runs, 1 when a list cannot be read.
int run_sweep(const command_line& c, MPI_Comm comm);

}  // namespace velquar
