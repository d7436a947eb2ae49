// One step of a reaction calculation: selection of the entities, the
// reaction-step totals, the solve, and the retries with other convergence
// parameters.
#pragma once

#include <string>

#include "base/settings.h"

namespace velquar {

struct Run;

// The convergence parameters of one attempt at a calculation: the user's,
// with the change that the attempt tries.
struct attempt_settings {
  knobs knob;
  double pure_phase_column_scale = 1.0;
  double column_scale_limit = 1e-10;
  bool direct_steps = true;  // steps without active inequalities solved directly, not by the L1 solver
  std::string message;       // the warning that announces a retry
};

// Attempt 0 is the user's settings; 1 to LAST_ATTEMPT each change one thing
// (or two) of them. The first eight are the classical sequence; the later
// ones try what the first eight leave out: the smaller step size with the
// direct steps kept, a smaller pe step, a much smaller L1 tolerance, scaled
// pure-phase rows, the mass of water held fixed at first, and last a looser
// convergence tolerance.
constexpr int LAST_ATTEMPT = 14;
// Fills `s` (which holds the user's settings) for the attempt; false when
// the attempt would change nothing and is skipped.
bool settings_of_attempt(int attempt, attempt_settings& s);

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
