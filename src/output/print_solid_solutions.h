// The Solid solutions block of the output file.
#pragma once

namespace velquar {

struct Run;

int print_solid_solutions(Run& run);

}  // namespace velquar
