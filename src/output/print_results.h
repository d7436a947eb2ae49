// The result blocks of the output file after every calculation.
#pragma once

namespace velquar {

struct Run;

int print_results(Run& run);
int print_using(Run& run);
int print_mix(Run& run);
int print_reaction(Run& run);
int print_kinetics(Run& run);
int print_pp_assemblage(Run& run);
int print_totals(Run& run);
int print_description(Run& run);
int print_eh(Run& run);
int print_species(Run& run);
int print_saturation_indices(Run& run);

}  // namespace velquar
