// Temperature tables of the aqueous model with b-dot terms (Debye-Hueckel A,
// B and b-dot) and the coefficients of the activity coefficient of CO2.
#pragma once

#include <vector>

namespace velquar {

struct llnl_parameters {
  std::vector<double> llnl_temperatures;  // [degC], ascending
  std::vector<double> llnl_dh_a;
  std::vector<double> llnl_dh_b;
  std::vector<double> llnl_b_dot;
  std::vector<double> llnl_co2_coefficients;  // c0 .. c4
};

}  // namespace velquar
