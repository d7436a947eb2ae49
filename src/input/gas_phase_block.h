// Reader of the GAS_PHASE block.
#pragma once

namespace velquar {

struct Run;

int read_gas_phase(Run& run);

}  // namespace velquar
