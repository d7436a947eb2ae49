// Preparation of the database and the new entities after each simulation's
// input: sorting, equation checks, rewriting of reactions into master
// species, derived quantities and the checks that stop a faulty run.
#pragma once

#include "chem/database.h"

namespace velquar {

struct Run;
class Driver;

// Rewrites and checks what the simulation defined: the definitions, then
// the new solutions, stopping the run with "Calculations terminating due to
// input errors." when any error was counted. The command writes the
// selected-output headings between the two parts.
int prepare_simulation(Run& run);
int prepare_definitions(Run& run);
int prepare_new_solutions(Run& run);
// "Calculations terminating due to input errors." to the log, then as a
// fatal error.
void stop_for_input_errors(Driver& driver);

// The species and master-species work of the preparation.
int prepare_species(Run& run);
// Phase equations checked and rewritten in secondary master species.
int prepare_phases(Run& run);
// Gas components linked to their phases; partial pressures as moles.
int prepare_gas_phases(Run& run);
// The surface master species of every site type; sites sorted by it.
int link_surface_masters(Run& run);
// Pure phases linked to their phases; the elements of each assemblage.
int prepare_pp_assemblages(Run& run);
int prepare_s_s_assemblages(Run& run);
// Every formula of a kinetic reactant that is no phase must be readable,
// with elements of the database.
int prepare_kinetics(Run& run);
// Sites tied to a kinetic reactant: the reactant must be in the kinetics of
// the exchanger's or surface's number; the sites are the reactant's moles
// times the proportion, and a surface's grams are the reactant's moles.
int prepare_exchange_phase_ties(Run& run);
int prepare_surface_phase_ties(Run& run);
int prepare_exchange_kinetic_ties(Run& run);
int prepare_surface_kinetic_ties(Run& run);

// Rewrite the work reaction until every term from term 1 on is a primary
// (or, for the second, a primary or secondary) master species.
int reduce_to_primaries(Run& run);
int reduce_to_secondaries(Run& run);

// Atoms of the master's element in its species' formula.
double master_element_count(Run& run, const master& m);
// Alkalinity of a species from its secondary reaction [eq/mol].
double reaction_alkalinity(Run& run, const reaction& r);

}  // namespace velquar
