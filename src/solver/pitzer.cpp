#include "solver/pitzer.h"

#include <algorithm>
#include <cmath>

namespace velquar {

pitzer_j_values pitzer_j(double) { return {}; }

pitzer_e_theta_values pitzer_e_theta(double, double, double, double) { return {}; }

pitzer_model::pitzer_model(std::span<const std::string> names, std::span<const double> charges,
                           const pitzer_table& table)
    : charges_(charges.begin(), charges.end()) {
  (void)names;
  (void)table;
}

void pitzer_model::set_temperature(double t_kelvin, double a_dh) {
  t_kelvin_ = t_kelvin;
  aphi_ = a_dh * std::log(10.0) / 3;
}

void pitzer_model::evaluate(std::span<const double>, std::span<double> ln_gamma, double& osmotic, double& ln_aw) {
  std::fill(ln_gamma.begin(), ln_gamma.end(), 0.0);
  osmotic = 1;
  ln_aw = 0;
}

void pitzer_model::derivatives(std::span<const double>, std::span<double> d_ln_gamma, std::span<double> d_ln_aw) {
  std::fill(d_ln_gamma.begin(), d_ln_gamma.end(), 0.0);
  std::fill(d_ln_aw.begin(), d_ln_aw.end(), 0.0);
}

}  // namespace velquar
