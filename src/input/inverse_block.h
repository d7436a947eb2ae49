// The INVERSE_MODELING block: one inverse problem (waters, balances, phases,
// uncertainties and search options).
#pragma once

#include <array>

namespace velquar {

// The options of INVERSE_MODELING, in the order the reader matches them.
inline constexpr std::array<const char*, 23> INVERSE_MODELING_OPTIONS = {
    "solutions", "sol", "uncertainty", "uncertainties", "balances", "balance", "bal", "phases", "phase",
    "phase_data", "range", "ranges", "minimal", "minimum", "tolerance", "u_water", "uncertainty_water",
    "force_solutions", "force_solution", "force", "isotopes", "mineral_water", "max_models"};

struct reading_context;

// Reads the block whose keyword line is in the line reader, up to the next
// keyword or the end of the file; a problem of the same number is replaced.
int read_inverse(reading_context& ctx);

}  // namespace velquar
