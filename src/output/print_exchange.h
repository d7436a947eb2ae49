// The Exchange composition block of the output file.
#pragma once

namespace velquar {

struct Run;

int print_exchange(Run& run);

}  // namespace velquar
