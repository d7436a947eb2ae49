// Inverse (mole-balance) models: the problems of INVERSE_MODELING blocks and
// the calculations that find the mixing fractions of initial waters and the
// mole transfers of phases that make up a final water, each analytical datum
// adjusted within its uncertainty.
#pragma once

#include "chem/inverse_problems.h"

namespace velquar {

struct Run;

// Completes every newly defined problem after a simulation's input: the
// per-solution lists, the balance elements and the phases (input errors
// for those that do not exist).
int prepare_inverse(Run& run);

// Expands the isotope data of every newly defined solution over the
// valence states of their elements; false when input errors stopped it.
int prepare_solution_isotopes(Run& run);

// Sets up and searches every newly defined problem, after the batch
// reactions of a simulation.
int run_inverse(Run& run);

}  // namespace velquar
