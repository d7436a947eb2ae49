// Preparation of the database and the new entities after each simulation's
// input: sorting, equation checks, rewriting of reactions into master
// species, derived quantities and the checks that stop a faulty run.
#pragma once

#include "base/driver.h"
#include "base/settings.h"
#include "chem/database.h"
#include "chem/entities.h"
#include "chem/notation.h"

namespace velquar {

// What the preparation works on: the database and the entities that the
// input defined (both written here, and only read once prepared), the parse
// scratch, and where it reports.
struct preparation {
  ChemDatabase& db;
  entity_store& entities;
  parse_context& parse;
  Driver& driver;
  const Settings& settings;
};

// The definitions of a simulation, in two parts between which the inverse
// problems are completed: first the records sorted and rewritten, the
// entities linked to them and the water's weight; then the number ranges
// of reactions, kinetics and temperatures expanded and the master index and
// model candidates built, after which the database is only read.
int prepare_definitions(preparation& prep);
int index_definitions(preparation& prep);
// Input errors for the species every calculation needs (H2O, H+, e-, H2,
// O2) and the links they must have.
void check_required_species(preparation& prep);
// Input errors for PITZER parameters that name no aqueous species of the
// database, or species of charges their kind does not take; the species of
// each are put in the order the model reads them (cation before anion).
void check_pitzer_species(preparation& prep);
// With the Pitzer model, a new surface with an explicit diffuse layer is an
// input error: the layer's ions are written with the ion-association model.
void check_pitzer_surfaces(preparation& prep);
// "Calculations terminating due to input errors." to the log, then as a
// fatal error.
void stop_for_input_errors(Driver& driver);

// The species and master-species work of the preparation.
int prepare_species(preparation& prep);
// Phase equations checked and rewritten in secondary master species.
int prepare_phases(preparation& prep);
// Gas components linked to their phases; partial pressures as moles.
int prepare_gas_phases(preparation& prep);
// The surface master species of every site type; sites sorted by it.
int link_surface_masters(preparation& prep);
// Pure phases linked to their phases; the elements of each assemblage.
int prepare_pp_assemblages(preparation& prep);
int prepare_s_s_assemblages(preparation& prep);
// Every formula of a kinetic reactant that is no phase must be readable,
// with elements of the database.
int prepare_kinetics(preparation& prep);
// Sites tied to a kinetic reactant: the reactant must be in the kinetics of
// the exchanger's or surface's number; the sites are the reactant's moles
// times the proportion, and a surface's grams are the reactant's moles.
int prepare_exchange_phase_ties(preparation& prep);
int prepare_surface_phase_ties(preparation& prep);
int prepare_exchange_kinetic_ties(preparation& prep);
int prepare_surface_kinetic_ties(preparation& prep);

// Rewrite the work reaction until every term from term 1 on is a primary
// (or, for the second, a primary or secondary) master species.
int reduce_to_primaries(preparation& prep);
int reduce_to_secondaries(preparation& prep);

// Atoms of the master's element in its species' formula.
double master_element_count(preparation& prep, const master& m);
// Alkalinity of a species from its secondary reaction [eq/mol].
double reaction_alkalinity(preparation& prep, const reaction& r);

}  // namespace velquar
