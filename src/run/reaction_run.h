// One step of a reaction calculation: selection of the entities, the
// reaction-step totals, the solve, and the retries with other convergence
// parameters.
#pragma once

namespace velquar {

struct Run;

// Mix codes of a cell solve.
enum mix_code : int {
  MIX_FALSE = 0,
  MIX_TRUE = 1,
  MIX_DISPERSION = 2,
  MIX_STAGNANT = 3,
  MIX_NONE = 4,
};

int use_reaction_entities(Run& run, int cell, int mix, bool with_kinetics);
// The calculation works on its own copies of the entities in use
// (run.solver.model.own); afterwards the entities in use take what it made
// of them. Entities that are the calculation's own already stay as they are.
void model_entities_from_use(Run& run);
void entities_back_to_use(Run& run);
int select_and_solve(Run& run, int cell, int mix, bool with_kinetics, int save_number, double fraction);
int run_with_retries(Run& run, int cell, int mix, bool with_kinetics, int save_number, double fraction);
int run_interval(Run& run, int cell, double time_step, int mix, double fraction);

}  // namespace velquar
