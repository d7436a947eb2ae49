// Readers of the blocks that define BASIC programs: RATES, USER_PRINT and
// USER_PUNCH.
#pragma once

#include <array>

namespace velquar {

// The options of USER_PRINT (the first two) and USER_PUNCH (all four).
inline constexpr std::array<const char*, 4> USER_PROGRAM_OPTIONS = {"start", "end", "heading", "headings"};

// The options of RATES.
inline constexpr std::array<const char*, 2> RATES_OPTIONS = {"start", "end"};

struct reading_context;

// RATES: named rate programs, each "name / -start / lines / -end".
int read_rates(reading_context& ctx);
// USER_PRINT: the program run in the result blocks.
int read_user_print(reading_context& ctx);
// USER_PUNCH: the program run for every selected-output row, and the
// headings of its columns (-headings).
int read_user_punch(reading_context& ctx);

}  // namespace velquar
