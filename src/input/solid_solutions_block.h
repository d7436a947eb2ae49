// Reader of the SOLID_SOLUTIONS block.
#pragma once

#include <array>

namespace velquar {

// The options of SOLID_SOLUTIONS, in the order the reader matches them.
inline constexpr std::array<const char*, 18> SOLID_SOLUTIONS_OPTIONS = {
    "component", "comp", "parms", "gugg_nondimensional", "gugg_kj", "activity_coefficients",
    "distribution_coefficients", "miscibility_gap", "spinodal_gap", "critical_point", "alyotropic_point",
    "temp", "tempk", "tempc", "thompson", "margules", "comp1", "comp2"};

struct reading_context;

int read_solid_solutions_block(reading_context& ctx);

}  // namespace velquar
