// The cells of ADVECTION and TRANSPORT columns over the ranks of an MPI
// job. Rank 0 runs the command as velquar does and writes every file; the
// other ranks run the same input over the same database alongside, writing
// nothing, so that every rank holds what a cell's calculation starts from.
// Each shift's (and mixing run's) items are dealt out to the ranks in a
// fixed order; each rank calculates its own on its threads, and the results
// are sent to every rank, which then takes them in cell order, as one
// process does: the files are the same for every number of ranks.
#pragma once

#include <mpi.h>

#include "program/command_line.h"

namespace velquar {

// Runs the command line `c` (one input, as `velquar` takes it) over the
// ranks of `comm`; every rank returns rank 0's exit code.
int run_column_command(const command_line& c, MPI_Comm comm);

}  // namespace velquar
