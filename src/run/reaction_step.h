// The element totals of one reaction step, from the entities in use.
#pragma once

namespace velquar {

struct Run;

// OK, or NEGATIVE_MOLES after the negative-moles warning. The fraction
// scales the irreversible reaction only. The solution of the step, and the
// exchanger and surface in use with the sites of the step, become the
// calculation's own entities (numbered -1) in run.solver.model.own.
int total_reaction_step(Run& run, double fraction);

}  // namespace velquar
