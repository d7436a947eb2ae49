// Conversion of a solution's analytical input into moles of each element
// in the solution's mass of water.
#pragma once

#include "chem/database.h"
#include "chem/entities.h"
#include "chem/notation.h"

namespace velquar {

class Driver;
struct Run;

// Fills every concentration entry's `moles` [mol] (equivalents for
// alkalinity) from its input value and units, the solution's density and
// mass of water, and the entry's gram formula weight (its "gfw", the weight
// of its "as" formula, or its master species' weight, stored in the entry
// once found). Sets `mass_water_aq` [kg] to the solution's mass of water.
// Entries H(1) and E, and entries not above 0, get 0 moles. Errors count
// input errors and leave their entry at 0 moles; returns OK or ERROR.
int convert_solution_units(Database& db, parse_context& parse, Driver& driver, solution& s,
                           double& mass_water_aq);
// The same with the database, parser and driver of the run.
int convert_solution_units(Run& run, solution& s, double& mass_water_aq);

}  // namespace velquar
