// The result blocks of the output file after every calculation.
#pragma once

#include <functional>

namespace velquar {

class Driver;
class Solver;
class Stream;
class ChemDatabase;
struct Model;
struct Settings;
struct entity_store;
struct use_record;
struct print_position;

// Every block that the PRINT switches allow, of the calculation that
// `solver` has just done with the entities in `use`. `user_print` runs the
// USER_PRINT program; it is called between the kinetics and the gas phase.
// Before the species, exchange and surface blocks it sets the molality of
// water to its activity and sorts the model's species by molality.
int print_results(Driver& driver, Solver& solver, const entity_store& entities, const use_record& use,
                  const Settings& settings, const print_position& at, const std::function<void()>& user_print);

int print_using(Stream& out, const entity_store& entities, const use_record& use);
int print_mix(Driver& driver, const entity_store& entities, const use_record& use);
int print_reaction(Stream& out, const use_record& use, const print_position& at);
int print_kinetics(Driver& driver, const entity_store& entities, const use_record& use, const print_position& at);
// Clears a negative amount of a pure phase of the model as it prints it.
int print_pp_assemblage(Driver& driver, Model& model, const use_record& use);
int print_totals(Driver& driver, const Model& model);
int print_description(Driver& driver, const ChemDatabase& db, const Model& model);
// Rewrites each redox couple with the solver's parse scratch.
int print_eh(Driver& driver, Solver& solver);
// Sets the molality of water to its activity first.
int print_species(Driver& driver, const ChemDatabase& db, Model& model);
int print_saturation_indices(Driver& driver, const ChemDatabase& db, const Model& model);

}  // namespace velquar
