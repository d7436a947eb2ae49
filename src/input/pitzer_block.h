// Reader of the PITZER database block: the parameters of the
// specific-interaction (Pitzer) activity model, each a function of
// temperature, and the range of temperature they hold for.
#pragma once

#include <array>

namespace velquar {

// The options of PITZER: the parameter kinds in the order of pitzer_term,
// then the A^phi function and the range of temperature.
inline constexpr std::array<const char*, 11> PITZER_OPTIONS = {
    "b0", "b1", "b2", "c0", "theta", "lambda", "zeta", "psi", "alphas", "aphi", "temperature_range"};

struct reading_context;

// Reads the block whose keyword line has just been read into ctx.db.pitzer
// (and the place of each parameter into ctx.db.pitzer_source); returns the
// type of the line that ended it (LINE_KEYWORD or LINE_EOF). A parameter
// given again in a later block replaces the earlier one; given twice in
// one block it is an input error.
int read_pitzer_block(reading_context& ctx);

}  // namespace velquar
