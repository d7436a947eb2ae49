// Preparation of the database and the new entities after each simulation's input.
#pragma once

namespace velquar {

struct Run;

// Rewrites and checks what the simulation defined; stops the run with
// "Calculations terminating due to input errors." when any error was counted.
int prepare_simulation(Run& run);

}  // namespace velquar
