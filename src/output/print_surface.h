// The Surface composition block of the output file.
#pragma once

namespace velquar {

class Driver;
class Solver;
struct surface_charge;

// The surface of the solver's model (nothing without one); the heading only
// after the initial calculations.
int print_surface(Driver& driver, Solver& solver);
// The water and the element totals of the diffuse layer of one surface
// charge of the model (fatal when the model has no such charge).
void print_diffuse_layer(Driver& driver, Solver& solver, const surface_charge& charge);

}  // namespace velquar
