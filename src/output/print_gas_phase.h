// The Gas phase block of the output file.
#pragma once

namespace velquar {

class Driver;
struct Model;
struct gas_phase;

// The gas phase `g` of the calculation of `model`. A fixed-pressure gas
// phase takes its total moles and volume from the model here, and is not
// printed without gas in it.
int print_gas_phase(Driver& driver, const Model& model, gas_phase& g);

}  // namespace velquar
