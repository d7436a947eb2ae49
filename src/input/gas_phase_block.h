// Reader of the GAS_PHASE block.
#pragma once

#include <array>

namespace velquar {

// The options of GAS_PHASE, in the order the reader matches them.
inline constexpr std::array<const char*, 9> GAS_PHASE_OPTIONS = {
    "pressure", "volume", "temp", "temperature", "fixed_pressure", "fixed_volume", "equilibrium",
    "equilibrate", "equil"};

struct reading_context;

int read_gas_phase(reading_context& ctx);

}  // namespace velquar
