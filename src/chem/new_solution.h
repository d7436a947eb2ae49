// A new solution record, and the numbers of the solutions defined without
// one.
#pragma once

#include "chem/database.h"
#include "chem/entities.h"

namespace velquar {

class Driver;

// A solution record with the defaults of a new allocation: newly defined,
// no units, and one redox couple, "pe", holding a copy of the reaction of
// e-. In a database being read, e- is made first when it has none yet
// (charge -1, no elements, the reaction e- = e-). A prepared database, which
// is only read, has e- with its reaction (the preparation stops a run
// without); were it missing, the couple's reaction would be empty.
solution new_solution(ChemDatabase& db);
solution new_solution(const ChemDatabase& db);

// Gives every newly defined solution with a negative number, in list order,
// the next number after the largest number (or range end) in the list and
// after `last_saved_cell`; the first is 1 when there is no positive number.
void number_new_solutions(entity_list<solution>& solutions, Driver& driver, int last_saved_cell);

}  // namespace velquar
