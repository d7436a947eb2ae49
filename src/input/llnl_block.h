// Reader of the LLNL_AQUEOUS_MODEL_PARAMETERS (or LLNL_AQUEOUS_MODEL) block:
// the temperature tables of the b-dot aqueous model and the coefficients of
// the activity coefficient of CO2.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace velquar {

// The options of LLNL_AQUEOUS_MODEL_PARAMETERS.
inline constexpr std::array<const char*, 13> LLNL_OPTIONS = {
    "temperatures", "temperature", "temp", "adh", "debye_huckel_a", "dh_a", "bdh", "debye_huckel_b", "dh_b",
    "bdot", "b_dot", "c_co2", "co2_coefs"};

struct reading_context;

// No table of the block holds more numbers than this; a longer list (say
// a repeat "1000000000*0") is a bad number rather than gigabytes of memory.
constexpr size_t LLNL_MAX_TABLE_SIZE = 100000;

// Reads the block whose keyword line has just been read into ctx.llnl;
// returns the type of the line that ended it (LINE_KEYWORD or LINE_EOF).
int read_llnl_block(reading_context& ctx);

// Appends the numbers of a text to the array, word by word; "n*v" stands for
// n copies of v. Returns false at the first word that is not a number (the
// numbers before it stay appended), true at the end of the text.
bool read_number_list(std::string_view text, std::vector<double>& array);

}  // namespace velquar
