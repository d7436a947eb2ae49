// Readers of the blocks that define BASIC programs: RATES, USER_PRINT and
// USER_PUNCH.
#pragma once

namespace velquar {

struct Run;

// RATES: named rate programs, each "name / -start / lines / -end".
int read_rates(Run& run);
// USER_PRINT: the program run in the result blocks.
int read_user_print(Run& run);
// USER_PUNCH: the program run for every selected-output row, and the
// headings of its columns (-headings).
int read_user_punch(Run& run);

}  // namespace velquar
