#include "chem/pitzer_parameters.h"

#include <cmath>
#include <cstdlib>

namespace velquar {

double pitzer_function::at(double t) const {
  double value = 0;
  if (form == kind::gm89) {
    value = a[0] + a[1] * t + a[2] / t + a[3] * std::log(t) + a[4] / (t - 263) + a[5] * t * t + a[6] / (680 - t) +
            a[7] / (t - 227);
  } else {
    const double tr = PITZER_TR;
    value = a[0] + a[1] * (1 / t - 1 / tr) + a[2] * std::log(t / tr) + a[3] * (t - tr) + a[4] * (t * t - tr * tr);
  }
  // NaN (at a pole) stays NaN.
  if (value > at_most) return at_most;
  if (value < at_least) return at_least;
  return value;
}

bool pitzer_function::is_constant() const {
  for (std::size_t k = 1; k < a.size(); ++k) {
    if (a[k] != 0) return false;
  }
  return true;
}

int pitzer_species_count(pitzer_term term) {
  return term == pitzer_term::zeta || term == pitzer_term::psi ? 3 : 2;
}

std::pair<double, double> pitzer_default_alphas(double z_cation, double z_anion) {
  const double zc = std::abs(z_cation), za = std::abs(z_anion);
  if (zc < 1.5 || za < 1.5) return {2.0, 12.0};
  if (zc < 2.5 && za < 2.5) return {1.4, 12.0};
  return {2.0, 50.0};
}

}  // namespace velquar
