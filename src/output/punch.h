// The selected-output file: its heading row and one row per result.
#pragma once

namespace velquar {

struct Run;

int write_punch_headings(Run& run);
int write_punch_row(Run& run);

}  // namespace velquar
