// The KINETICS block: a numbered set of kinetic reactants, each bound by
// name to a rate program of RATES, with their amounts, parameters, reaction
// formulas and tolerances, the time steps of batch reactions and the
// options of the integration.
#pragma once

#include <array>

namespace velquar {

// The options of KINETICS, in the order the reader matches them.
inline constexpr std::array<const char*, 11> KINETICS_OPTIONS = {
    "tol", "m", "m0", "parms", "formula", "steps", "step_divide", "parameters", "runge-kutta", "runge_kutta",
    "rk"};

struct reading_context;

// KINETICS [n[-m]] [description]
//   { rate-name | -formula | -m | -m0 | -tol | -parms | -steps | -step_divide | -rk }
// Returns OK with next_keyword_number at the keyword that ended the block.
// Faulty lines are reported and counted as input errors.
int read_kinetics_block(reading_context& ctx);

}  // namespace velquar
