// Reader of the GAS_PHASE block.
#pragma once

namespace velquar {

struct reading_context;

int read_gas_phase(reading_context& ctx);

}  // namespace velquar
