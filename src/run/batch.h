// The batch reaction of a simulation: its steps, USE and SAVE.
#pragma once

namespace velquar {

struct Run;

// FALSE when the simulation has nothing to react.
int select_batch_entities(Run& run);
int run_batch_reactions(Run& run);
int copy_use_entities(Run& run, int n);
int save_results(Run& run);

}  // namespace velquar
