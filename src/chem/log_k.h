// Equilibrium constants at temperature: the van 't Hoff form (log K at
// 25 degC and delta H) and the analytical expression, delta H units, and
// the log K of a reaction at a temperature.
#pragma once

#include <string_view>

#include "chem/database.h"

namespace velquar {

// R * 298.15 K [kJ/mol].
constexpr double R_TIMES_298 = 2.479027805;

// log K at absolute temperature T [K]:
//   k0 - k1 (298.15 - T) / (ln 10 * T * R * 298.15)          (van 't Hoff, k1 in kJ/mol)
//      + k2 + k3 T + k4 / T + k5 log10(T) + k6 / T^2          (analytical expression)
//      + gm89_ln_k_at(k, T) / ln 10                           (8-term function of ln K)
double log_k_at(const log_k_array& data, double t_kelvin);
// The same with log10(T) given (many reactions at one temperature).
double log_k_at(const log_k_array& data, double t_kelvin, double log10_t);

// ln K of the 8-term function of a reaction's log-K numbers at T [K]
// (0 when its numbers are all 0). Its poles are at 227, 263 and 680 K.
double gm89_ln_k_at(const log_k_array& data, double t_kelvin);

// When any coefficient of the 8-term function is non-zero the reaction gets
// that function alone; else, when any analytical coefficient is non-zero,
// the analytical expression alone (log K and delta H 0); otherwise log K and
// delta H alone.
void choose_log_k_form(const log_k_array& data, reaction& r);

// Unit code of a delta-H units word ("kcal", "cal", "kJ", "J", any case):
// a word not starting with "k" is a thousandth; one containing "c" is in
// calories.
int delta_h_units_of_word(std::string_view word);
// A delta H written in `units` converted to kJ/mol.
double delta_h_to_kj(double value, int units);

}  // namespace velquar
