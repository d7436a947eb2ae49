// The life of a run of the program: its files, the database, the loop over
// the simulations of the input and the end of the run.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace velquar {

// Prepares what the simulation defined: the definitions (with the inverse
// problems), then the new solutions, stopping the run with "Calculations
// terminating due to input errors." when any error was counted. The command
// writes the selected-output headings between the two parts.
int prepare_simulation(Run& run);
int prepare_definitions(Run& run);
int prepare_new_solutions(Run& run);

// The whole life of a run of the command with its files: the screen ends
// with the count of warnings and errors. Returns the exit code; fatal
// errors have been reported when it returns 1.
struct run_files;
int run_program(Run& run, const run_files& files);

// Reads the database from the driver's database stream, then the input
// from its input stream, and runs every simulation; returns 0. Fatal
// errors throw Fatal once reported.
class LineReader;
int run_input(Run& run, LineReader& reader);

// Runs a whole input given as text over a database given as text, writing
// no file of its own (no log, no error input; a SELECTED_OUTPUT block still
// writes the file it names). Returns what the output file would hold. A
// fatal error throws Fatal, whose what() is its message.
std::string run_text(Run& run, const std::string& input, const std::string& database);

}  // namespace velquar
