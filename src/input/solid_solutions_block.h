// Reader of the SOLID_SOLUTIONS block.
#pragma once

namespace velquar {

struct Run;

int read_solid_solutions_block(Run& run);

}  // namespace velquar
