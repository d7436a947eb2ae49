// Activity coefficients, molalities, mass-balance sums, the Jacobian and the
// residuals of the model in progress.
#pragma once

namespace velquar {

struct Run;

int calc_gammas(Run& run, double mu);
// ERROR when a species overflows (more than 30 mol) and overflow is not allowed.
int calc_molalities(Run& run, bool allow_overflow);
int mass_balance_sums(Run& run);
int fill_jacobian(Run& run);
// CONVERGED when every equation meets its tolerance, else OK.
int calc_residuals(Run& run);
// Reports every unsatisfied equation; FALSE when a mass balance failed.
int report_unconverged(Run& run);
// Totals of the converged model for printing.
int total_species(Run& run);

}  // namespace velquar
