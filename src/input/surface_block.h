// Reader of the SURFACE block.
#pragma once

namespace velquar {

struct reading_context;

int read_surface(reading_context& ctx);

}  // namespace velquar
