// The Surface composition block of the output file.
#pragma once

namespace velquar {

struct Run;

int print_surface(Run& run);

}  // namespace velquar
