// Solutions as they are made and as preparation leaves them: the defaults
// of a new solution record, and the preparation of the solutions that a
// simulation defined.
#pragma once

#include "chem/database.h"
#include "chem/entities.h"
#include "chem/new_solution.h"

namespace velquar {

class Driver;
struct Run;

// Prepares every newly defined solution: sorts its concentrations by name
// and its isotopes by element and isotope number (both ignoring case),
// zeroes the concentrations whose element the database lacks (a warning),
// numbers the solutions that have none, and sorts the solution list.
// `last_saved_cell`: the last cell number of a transport range being saved,
// which unnumbered solutions must follow (0 when there is none).
int prepare_solutions(Run& run, int last_saved_cell = 0);

}  // namespace velquar
