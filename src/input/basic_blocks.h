// Readers of the blocks that define BASIC programs: RATES, USER_PRINT and
// USER_PUNCH.
#pragma once

namespace velquar {

struct reading_context;

// RATES: named rate programs, each "name / -start / lines / -end".
int read_rates(reading_context& ctx);
// USER_PRINT: the program run in the result blocks.
int read_user_print(reading_context& ctx);
// USER_PUNCH: the program run for every selected-output row, and the
// headings of its columns (-headings).
int read_user_punch(reading_context& ctx);

}  // namespace velquar
