// The Solid solutions block of the output file.
#pragma once

namespace velquar {

class Driver;
struct Model;
struct use_record;

// Nothing without an assemblage in the model and in use. Writes the moles
// of the model's unknowns into the components of its assemblage first.
int print_solid_solutions(Driver& driver, Model& model, const use_record& use);

}  // namespace velquar
