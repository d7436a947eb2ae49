// Solutions as they are made and as preparation leaves them: the defaults
// of a new solution record, and the preparation of the solutions that a
// simulation defined.
#pragma once

#include "chem/database.h"
#include "chem/entities.h"

namespace velquar {

class Driver;
struct Run;

// A solution record with the defaults of a new allocation: newly defined,
// no units, and one redox couple, "pe", holding a copy of the reaction of
// e-. When the database has no e- yet, the species is made (charge -1, no
// elements) with the reaction e- = e-.
solution new_solution(Database& db);

// Prepares every newly defined solution: sorts its concentrations by name
// and its isotopes by element and isotope number (both ignoring case),
// zeroes the concentrations whose element the database lacks (a warning),
// numbers the solutions that have none, and sorts the solution list.
// `last_saved_cell`: the last cell number of a transport range being saved,
// which unnumbered solutions must follow (0 when there is none).
int prepare_solutions(Run& run, int last_saved_cell = 0);

// Gives every newly defined solution with a negative number, in list order,
// the next number after the largest number (or range end) in the list and
// after `last_saved_cell`; the first is 1 when there is no positive number.
void number_new_solutions(entity_list<solution>& solutions, Driver& driver, int last_saved_cell);

}  // namespace velquar
