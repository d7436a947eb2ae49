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
// The heading row of the selected output (and the clean table), once the
// simulation's definitions are ready; the charts get their files first.
int write_punch_headings(Run& run);
// The selected-output row of the calculation in progress, then the points
// of the charts (run/user_graphs.h).
int write_punch_row(Run& run);
// The error input (the run's error_input_file_name) for the calculation
// in progress.
void write_error_input(Run& run);

}  // namespace velquar
