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
int select_and_solve(Run& run, int cell, int mix, bool with_kinetics, int save_number, double fraction);
int run_with_retries(Run& run, int cell, int mix, bool with_kinetics, int save_number, double fraction);
int run_interval(Run& run, int cell, double time_step, int mix, double fraction);

}  // namespace velquar
