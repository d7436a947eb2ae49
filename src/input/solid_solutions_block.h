// Reader of the SOLID_SOLUTIONS block.
#pragma once

namespace velquar {

struct reading_context;

int read_solid_solutions_block(reading_context& ctx);

}  // namespace velquar
