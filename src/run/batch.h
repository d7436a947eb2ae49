// The batch reaction of a simulation: its steps, USE and SAVE.
#pragma once

namespace velquar {

struct Run;

// FALSE when the simulation has nothing to react.
int select_batch_entities(Run& run);
int run_batch_reactions(Run& run);
// Working copies n of the entities in use; the reaction and the temperatures
// only with first_step (steps do not change them).
int copy_use_entities(Run& run, int n, bool first_step = true);
int save_results(Run& run);
// The time of batch step k (from 1) of the kinetics of the batch reaction [s]:
// with incremental reactions the step's own time, else the time elapsed
// since the start of the reaction.
double batch_time_step(const Run& run, int k);

}  // namespace velquar
