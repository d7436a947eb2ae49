// Building the model of one calculation: its unknowns from the entities in
// use, the redox couples and the model reactions in its master species, the
// equation lists that the solver replays, and log K at its temperature.
// A build reads the database, writes the model, reports through the
// reporter it is given and rewrites reactions in the parse scratch it is
// given; nothing else.
//
//   model_build build{model, db, reporter, parse, STATE_INITIAL_SOLUTION, false, false};
//   prepare_model(build);
//   update_log_k(model, model.solution->temp_c);
#pragma once

#include <string>
#include <vector>

#include "base/reporter.h"
#include "chem/database.h"
#include "chem/notation.h"
#include "model/model.h"

namespace velquar {

// What a build works with. The references are those of the calculation
// whose model is built (a Solver makes one of itself for each call); the
// values are taken when it is made.
struct model_build {
  Model& model;
  const ChemDatabase& db;
  Reporter& report;
  parse_context& parse;  // the work reaction and element accumulator
  int calc_state;        // STATE_*: what the calculation is
  bool debug_prep;       // print every reaction and sum as it is built
  bool logfile;          // log each change of basis
};

// Builds (or reuses) the model for the current calculation. The solver's
// own prepare_model(Solver&) does this and sizes its working arrays.
int prepare_model(const model_build& build);
// TRUE when the previous model's unknowns and lists serve this calculation.
bool model_unchanged(const model_build& build);
void remember_model(const model_build& build);
void refresh_unknowns(const model_build& build);
void clear_model(const model_build& build);
void free_model_arrays(Model& model);

int build_solution_unknowns(const model_build& build);
int build_exchange_unknowns(const model_build& build);
int build_surface_unknowns(const model_build& build);
int build_pure_phase_unknowns(Model& model);
int build_gas_phase_unknowns(Model& model);
std::vector<const master*> masters_for_total(const model_build& build, const std::string& text, const master* m);
void mark_masters(const model_build& build, const std::vector<const master*>& masters, int redox_couple);

// The redox couples of the model written in its master species.
int build_redox_couples(const model_build& build);
// Master a's reaction written in terms of master b into the work reaction.
int rewrite_master_to_master(const model_build& build, const master& a, const master& b);

// The equation lists.
int assemble_model_lists(const model_build& build);
// The rows the molalities and activity coefficients are calculated from,
// made from the species of the model and their model reactions (the lists
// make them; so does whoever sets the species of a model by hand).
void build_species_rows(Model& model);
// Rewrites the work reaction in the model's master species; with `read`,
// appends the master of every term it examined there.
int rewrite_to_model(const model_build& build, std::vector<const master*>* read = nullptr);
bool terms_in_model(const model_build& build);
// In each mass balance of several masters, the master of largest activity
// takes the place of the one that carries the balance when its activity is
// larger by more than 10 log units; true when any changed.
bool change_basis(const model_build& build);
// The model reactions and lists of the masters of the basis change_basis
// chose; nothing is allocated where the rewritings are kept.
int rebuild_model(const model_build& build);
void sort_model_species_list(Model& model, bool by_molality);
// In the sorted, combined element accumulator: H becomes H - 2 O - charge,
// the hydrogen in excess of water (nothing changes without O).
void change_hydrogen_in_elt_list(const model_build& build, double charge);
// The terms of a phase unknown u (a pure phase or a solid-solution component)
// in the rows of the elements of its formula: the Jacobian constants and the
// element changes as the phase forms or dissolves.
void add_phase_element_terms(const model_build& build, const unknown& u, const phase& p, const std::string& formula);

// log K of every species and phase in the model at tc [degC].
void update_log_k(Model& model, double tc);

// Fills every concentration entry's `moles` [mol] (equivalents for
// alkalinity) from its input value and units, the solution's density and
// mass of water, and the entry's gram formula weight (its "gfw", the weight
// of its "as" formula, or its master species' weight, stored in the entry
// once found). Sets `mass_water_aq` [kg] to the solution's mass of water.
// Entries H(1) and E, and entries not above 0, get 0 moles. Errors count
// input errors and leave their entry at 0 moles; returns OK or ERROR.
int convert_solution_units(const ChemDatabase& db, parse_context& parse, Reporter& report, solution& s,
                           double& mass_water_aq);

// ---- sites tied to equilibrium phases (model/phase_ties.cpp)

// Links each surface unknown tied to a phase to the phase's unknown and
// gives it the phase's moles times the proportion.
int build_related_surface_unknowns(Model& model);
// Jacobian and element-change terms of the exchange and surface sites
// that dissolve and precipitate with their phases.
void build_phase_tie_equations(const model_build& build);

// ---- solid solutions (model/s_s_unknowns.cpp)

// The least moles of a solid-solution component [mol]: its composition and
// its unknown are never taken below.
constexpr double MIN_S_S_MOLES = 1e-25;
// Whether a solid solution has Guggenheim parameters (else it is ideal).
inline bool s_s_nonideal(const s_s& s) { return s.a0 != 0 || s.a1 != 0; }
// Mole fractions, activity coefficients and derivative terms of the
// components of `s` from their moles (at least MIN_S_S_MOLES each).
void s_s_composition(s_s& s);
// The name of a solid solution and of its components, in order: two
// solid solutions with the same signature have the same unknowns.
std::string s_s_signature(const s_s& s);
int build_s_s_unknowns(Model& model);
void refresh_s_s_unknowns(Model& model);
void build_s_s_equations(const model_build& build);

}  // namespace velquar
