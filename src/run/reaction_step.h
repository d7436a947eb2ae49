// The element totals of one reaction step, from the entities in use.
#pragma once

namespace velquar {

struct Run;

// OK, or NEGATIVE_MOLES after the negative-moles warning. The fraction
// scales the irreversible reaction only.
int total_reaction_step(Run& run, double fraction);

}  // namespace velquar
