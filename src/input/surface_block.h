// Reader of the SURFACE block.
#pragma once

namespace velquar {

struct Run;

int read_surface(Run& run);

}  // namespace velquar
