// The constrained linear step of one Newton-Raphson iteration.
#pragma once

namespace velquar {

struct Run;

// Solves the linearised equations for `delta` as a constrained L1 problem:
// OK (1) for an optimal or iteration-limited solution, 2 when the solver met
// rounding trouble, ERROR (0) when the problem was infeasible. sign_mode 1
// restricts the signs of phase rows; 0 is the retry without.
int solve_step(Run& run, int sign_mode);

}  // namespace velquar
