// Guggenheim parameters of binary solid solutions. The excess free energy of
// mixing is G_ex = n R T x1 x2 (a0 + a1 (x1 - x2)), so that, with x the mole
// fraction of component 2,
//   ln lambda_1(x) = x^2 (a0 - a1 (3 - 4 x))
//   ln lambda_2(x) = (1 - x)^2 (a0 + a1 (4 x - 1)).
// The parameters the user gives in any of ten forms become the dimensionless
// a0, a1 and the energies ag0, ag1 [kJ/mol] at the temperature of the
// parameters; at a calculation temperature a0 = ag0 / RT, a1 = ag1 / RT, and
// the spinodal and miscibility gaps follow.
#pragma once

#include <span>

#include "base/reporter.h"
#include "chem/entities.h"

namespace velquar {

// R [kJ/(mol K)].
constexpr double S_S_GAS_CONSTANT = 0.0083147;

// ln lambda of component 1 and of component 2 at mole fraction x of component 2.
double s_s_ln_lambda1(double a0, double a1, double x);
double s_s_ln_lambda2(double a0, double a1, double x);

// a0, a1, ag0, ag1 of `s` from its input form at s.tk; log_k1, log_k2 are the
// log K of the two components' phases at s.tk (forms 2 and 6 need them).
// Problems are input errors naming the solid solution; parameters that come
// out not finite are one too (and are set to 0).
void convert_s_s_parameters(s_s& s, double log_k1, double log_k2, Reporter& report);

// a0, a1 at tk [K], the critical point, the spinodal and the miscibility gap
// (stored in s.miscibility, s.xb1 < s.xb2) and the alyotropic point; with
// `print` their description goes to the output file. tk is stored.
void s_s_at_temperature(s_s& s, double tk, double log_k1, double log_k2, bool print, Reporter& report);

// Solves the n x n system held as n rows of ncols = n + 1 values (the last the
// right-hand side) by Gaussian elimination with partial pivoting; x gets the
// solution. ERROR for a singular system (after the warning).
int slnq(int n, std::span<double> a, std::span<double> x, int ncols, bool debug, Reporter& report);

// The mole fraction of component 2 at which a binary solid solution first
// precipitates from aqueous activity fractions xc_aq, xb_aq (of component 1
// and 2); Kc, Kb the components' K.
double s_s_root(double a0, double a1, double kc, double kb, double xc_aq, double xb_aq);

}  // namespace velquar
