#include "solver/solver.h"

#include <cmath>

#include "run/run.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
constexpr double GAS_CONSTANT = 0.0820597;  // R [L atm / (mol K)]

}  // namespace

double gas_log_pressure(const phase& p) {
  // The phase reaction is written as its dissolution: log P = log IAP - log K.
  double lp = -p.log_k_t;
  const auto& terms = p.model_reaction->terms;
  for (size_t i = 1; i < terms.size(); ++i) lp += terms[i].coef * terms[i].species->log_activity;
  return lp;
}

void gas_partial_pressures(Run& run) {
  Model& model = run.model;
  gas_phase* g = model.gas_phase;
  if (g == nullptr) return;
  const bool fixed_volume = g->kind == VOLUME;
  if (fixed_volume) {
    g->total_pressure = 0;
    g->total_moles = 0;
  }
  const double n_gas = model.unknown_gas ? model.unknown_gas->moles : 0;
  for (gas_component& c : g->components) {
    phase* p = c.phase;
    if (p == nullptr) continue;
    if (!p->in || !p->model_reaction) {
      p->gas_moles = 0;
      p->gas_fraction = 0;
      continue;
    }
    p->partial_pressure = std::exp(gas_log_pressure(*p) * LN10);
    if (fixed_volume) {
      p->gas_moles = p->partial_pressure * g->volume / (GAS_CONSTANT * model.temp_k);
      g->total_pressure += p->partial_pressure;
      g->total_moles += p->gas_moles;
    } else {
      p->gas_moles = p->partial_pressure * n_gas / g->total_pressure;
      p->gas_fraction = n_gas > 0 ? p->gas_moles / n_gas : 0;
    }
  }
}

void test_gas_phase_present(Run& run) {
  Model& model = run.model;
  model.gas_phase_present = false;
  const gas_phase* g = model.gas_phase;
  if (model.unknown_gas == nullptr || g == nullptr || g->kind != PRESSURE) return;
  model.gas_phase_present = model.unknown_gas->f > g->total_pressure + 1e-7 || model.unknown_gas->moles > 1e-25;
}

}  // namespace velquar
