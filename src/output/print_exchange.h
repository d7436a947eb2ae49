// The Exchange composition block of the output file.
#pragma once

namespace velquar {

class Driver;
struct Model;
struct use_record;

// Nothing without an exchanger in the model or in use; the heading only
// after the initial calculations.
int print_exchange(Driver& driver, const Model& model, const use_record& use);

}  // namespace velquar
