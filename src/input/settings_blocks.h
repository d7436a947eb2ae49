// Readers of the PRINT, KNOBS (and DEBUG) and SELECTED_OUTPUT blocks.
#pragma once

namespace velquar {

struct Run;

int read_print(Run& run);
int read_knobs(Run& run);
int read_selected_output(Run& run);

}  // namespace velquar
