// Building the model of one calculation: its unknowns, the redox couples in
// the model's master species, and the equation lists the solver replays.
#pragma once

#include <vector>

#include "model/model.h"

namespace velquar {

struct Run;

// Builds (or reuses) the model for the current calculation.
int prepare_model(Run& run);
// TRUE when the previous model's unknowns and lists serve this calculation.
bool model_unchanged(Run& run);
void remember_model(Run& run);
void refresh_unknowns(Run& run);
void clear_model(Run& run);
void free_model_arrays(Model& model);

int build_solution_unknowns(Run& run);
int build_exchange_unknowns(Run& run);
int build_surface_unknowns(Run& run);
int build_pure_phase_unknowns(Run& run);
int build_gas_phase_unknowns(Run& run);
std::vector<master*> masters_for_total(Run& run, const std::string& text, master* m);
void mark_masters(Run& run, const std::vector<master*>& masters, const reaction* redox);

// The redox couples of the model written in its master species.
int build_redox_couples(Run& run);
// Master a's reaction written in terms of master b into the work reaction.
int rewrite_master_to_master(Run& run, const master& a, const master& b);

// The equation lists.
int assemble_model_lists(Run& run);
// Rewrites the work reaction in the model's master species.
int rewrite_to_model(Run& run);
bool terms_in_model(const Run& run);
bool change_basis(Run& run);
int rebuild_model(Run& run);
void sort_model_species_list(Model& model, bool by_molality);
// In the sorted, combined element accumulator: H becomes H - 2 O - charge,
// the hydrogen in excess of water (nothing changes without O).
void change_hydrogen_in_elt_list(Run& run, double charge);

}  // namespace velquar
