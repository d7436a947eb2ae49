// Working values of the gas phase in an equilibrium calculation: partial
// pressures and moles of its components, and whether the gas phase exists.
#pragma once

namespace velquar {

struct Run;

// Partial pressure and moles of every component of the gas phase in use,
// from the current activities; nothing without a gas phase.
void gas_partial_pressures(Run& run);
// Sets gas_phase_present: a fixed-pressure gas phase exists when it holds
// gas or when its partial pressures together exceed its total pressure.
void test_gas_phase_present(Run& run);
// log10 of the partial pressure [atm] of a gas from the current activities.
double gas_log_pressure(const struct phase& p);

}  // namespace velquar
