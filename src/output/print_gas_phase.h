// The Gas phase block of the output file.
#pragma once

namespace velquar {

struct Run;

int print_gas_phase(Run& run);

}  // namespace velquar
