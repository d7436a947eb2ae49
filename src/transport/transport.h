// One-dimensional columns of cells: advection (each shift moves every
// solution one cell on) and advection-dispersion transport (shifts, mixing
// runs for dispersion and diffusion, stagnant zones, heat), and the dump of a
// transport column as input text.
#pragma once

#include <string>
#include <vector>

#include "run/column.h"

namespace velquar {

struct Run;

int run_advection(Run& run);
int run_transport(Run& run);

// The state of the transport column as input text (the dump file).
void write_dump(Run& run);

// Each reactant of the cell starts the shift at its current amount, so that
// the selected output reports the change over the shift.
void set_initial_amounts(Run& run, int cell);

}  // namespace velquar
