// The Newton-Raphson iteration of one equilibrium calculation.
#pragma once

namespace velquar {

struct Run;

int set_guesses(Run& run, bool initial);
int starting_guesses(Run& run);
int revise_guesses(Run& run);
// TRUE when every equation has converged.
int iterate_model(Run& run);
int apply_step(Run& run);

}  // namespace velquar
