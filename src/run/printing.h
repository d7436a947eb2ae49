// The printers of output/ fed from a run: each gathers from the run what its
// printer prints, and runs the run's USER_PRINT and USER_PUNCH programs
// where the printer calls for them.
#pragma once

#include "output/print_position.h"

namespace velquar {

struct Run;

// The run's counters and the column's clock at the calculation in progress.
print_position position_of(const Run& run);

int print_results(Run& run);
int write_punch_headings(Run& run);
int write_punch_row(Run& run);
// The error input (the run's error_input_file_name) for the calculation
// in progress.
void write_error_input(Run& run);

}  // namespace velquar
