/*
 * Turns the current log activities into partial pressures and moles of the gas components, and
 * decides whether a fixed-pressure gas phase is present. Pressures come from the dissolution
 * reactions. The moles follow from the ideal gas law at fixed volume, or from a share of the gas
 * unknown's moles at fixed pressure.
 */
#include "solver/solver.h"

#include <cmath>

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
constexpr double GAS_CONSTANT = 0.0820597;  // R [L atm / (mol K)]

}  // namespace

double gas_log_pressure(const Model& model, const phase& p) {
  // The phase reaction is written as its dissolution: log P = log IAP - log K.
  double lp = -model.log_k_t(p);
  const auto& terms = model.model_reaction(p)->terms;
  // Term 0 is left out of the sum. With log K = -1.5 and one term of coefficient 1 at log activity
  // -5, the result is 1.5 - 5 = -3.5.
  for (size_t i = 1; i < terms.size(); ++i) lp += terms[i].coef * model.log_activity(*terms[i].species);
  return lp;
}

void gas_partial_pressures(Solver& solver) {
  Model& model = solver.model;
  gas_phase* g = model.gas_phase;
  if (g == nullptr) return;
  const bool fixed_volume = g->kind == VOLUME;
  if (fixed_volume) {
    // At fixed volume the totals are results summed in the loop; at fixed pressure total_pressure
    // is an input.
    g->total_pressure = 0;
    g->total_moles = 0;
  }
  const double n_gas = model.unknown_gas ? model.unknown_gas->moles : 0;
  for (gas_component& c : g->components) {
    const phase* p = c.phase;
    if (p == nullptr) continue;
    double& gas_moles = model.gas_moles(*p);
    double& gas_fraction = model.gas_fraction(*p);
    if (!model.in(*p) || !model.model_reaction(*p)) {
      gas_moles = 0;
      gas_fraction = 0;
      continue;
    }
    double& partial_pressure = model.partial_pressure(*p);
    partial_pressure = std::exp(gas_log_pressure(model, *p) * LN10);
    if (fixed_volume) {
      gas_moles = partial_pressure * g->volume / (GAS_CONSTANT * model.temp_k);
      g->total_pressure += partial_pressure;
      g->total_moles += gas_moles;
    } else {
      gas_moles = partial_pressure * n_gas / g->total_pressure;
      gas_fraction = n_gas > 0 ? gas_moles / n_gas : 0;
    }
  }
}

void test_gas_phase_present(Solver& solver) {
  Model& model = solver.model;
  model.gas_phase_present = false;
  const gas_phase* g = model.gas_phase;
  if (model.unknown_gas == nullptr || g == nullptr || g->kind != PRESSURE) return;
  // apply_step floors the gas moles at 1e-25, so a gas at the floor needs excess pressure to
  // count.
  model.gas_phase_present = model.unknown_gas->f > g->total_pressure + 1e-7 || model.unknown_gas->moles > 1e-25;
}

}  // namespace velquar
