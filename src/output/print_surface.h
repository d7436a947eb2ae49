// The Surface composition block of the output file.
#pragma once

namespace velquar {

struct Run;
struct surface_charge;

int print_surface(Run& run);
// The water and the element totals of the diffuse layer of one surface
// charge of the model (fatal when the model has no such charge).
void print_diffuse_layer(Run& run, const surface_charge& charge);

}  // namespace velquar
