// The element totals of one reaction step, from the entities in use.
#pragma once

#include "run/run.h"

namespace velquar {

// OK, or NEGATIVE_MOLES after the negative-moles warning. The fraction
// scales the irreversible reaction only. The solution of the step, and the
// exchanger and surface in use with the sites of the step, become the
// calculation's own entities (numbered -1) in run.solver.model.own.
int total_reaction_step(Run& run, double fraction);

// The run's indexes of the master species' values for this index of the
// masters and the model's layout, built again when either changed (into
// `scratch` when `links` is not the database's own index).
const Run::master_value_indexes& master_value_indexes_of(Run& run, const master_index& links,
                                                        Run::master_value_indexes& scratch);

}  // namespace velquar
