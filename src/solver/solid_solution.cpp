// Solid solutions while a calculation iterates (their unknowns and
// equations are built in model/s_s_unknowns.cpp): the mole fractions,
// activity coefficients and the derivatives of ln(activity) by the
// component moles as working values of the model, kept by unknown (a phase
// may be a component of several solid solutions), and the presence of
// each solid solution.
#include <cmath>

#include "chem/log_k.h"
#include "chem/s_s_parameters.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
// log10 of the ion activity product of a phase's dissolution in the model.
double log_iap(const Model& model, const phase& p) {
  double v = 0;
  const auto& terms = model.model_reaction(p)->terms;
  for (size_t i = 1; i < terms.size(); ++i) v += terms[i].coef * model.log_activity(*terms[i].species);
  return v;
}

// log K of a phase at t [K] outside any model (from its own reaction).
double phase_log_k(const phase* p, double tk) {
  if (p == nullptr) return 0;
  const reaction* r = p->secondary_reaction ? p->secondary_reaction.get() : p->read_reaction.get();
  return r ? log_k_at(r->log_k, tk) : 0;
}

}  // namespace

void s_s_values_to_model(Model& model) {
  if (model.unknown_first_s_s == nullptr) return;
  for (size_t k = static_cast<size_t>(model.unknown_first_s_s->number); k < model.unknowns.size(); ++k) {
    const unknown& u = *model.unknowns[k];
    if (u.kind != UNKNOWN_SS_MOLES) break;
    const s_s_component* c = u.s_s_component;
    if (c == nullptr) continue;
    model.values[static_cast<size_t>(model.s_s_value_index(SSV_LOG_X, u))] = c->log_mole_fraction;
    model.values[static_cast<size_t>(model.s_s_value_index(SSV_LOG_LAMBDA, u))] = c->log_lambda;
    model.values[static_cast<size_t>(model.s_s_value_index(SSV_DN, u))] = c->dn;
    model.values[static_cast<size_t>(model.s_s_value_index(SSV_DN_FIRST, u))] = c->dn_first;
    model.values[static_cast<size_t>(model.s_s_value_index(SSV_DN_SECOND, u))] = c->dn_second;
  }
}

void prepare_s_s(s_s& s, bool print, Reporter& report) {
  const phase* p1 = s.components.size() > 0 ? s.components[0].phase : nullptr;
  const phase* p2 = s.components.size() > 1 ? s.components[1].phase : nullptr;
  convert_s_s_parameters(s, phase_log_k(p1, s.tk), phase_log_k(p2, s.tk), report);
  s_s_composition(s);
  if (s_s_nonideal(s) && s.components.size() == 2)
    s_s_at_temperature(s, s.tk, phase_log_k(p1, s.tk), phase_log_k(p2, s.tk), print, report);
}

void solid_solution_fractions(Solver& solver) {
  Model& model = solver.model;
  if (model.unknown_first_s_s == nullptr || model.s_s_assemblage == nullptr) return;
  for (s_s& s : model.s_s_assemblage->s_s) s_s_composition(s);
  s_s_values_to_model(model);
}

namespace {

// A solid solution that holds next to nothing (at most 1e-13 mol) and is
// supersaturated starts to grow at the composition in equilibrium with the
// water, x[i] of each component, at its present total. Left at whatever
// remains of its last dissolution (each component at its own floor, 1e-25
// beside 5e-19 mol), one mole fraction would be near 1e-7, the derivative of
// that component's activity 1 / (1e-13 x) near 1e20, and the step could
// not resolve the total's growth against it. The moles moved between the
// components are taken from, or given back to, the solution's totals, so
// that every element stays conserved.
bool start_at_aqueous_composition(Model& model, s_s& s, const double* x, double total) {
  bool moved = false;
  for (size_t k = static_cast<size_t>(model.unknown_first_s_s->number); k < model.unknowns.size(); ++k) {
    unknown& u = *model.unknowns[k];
    if (u.kind != UNKNOWN_SS_MOLES) break;
    if (u.s_s != &s || u.s_s_component == nullptr) continue;
    const size_t i = static_cast<size_t>(u.s_s_component_number);
    double moles = x[i] * total;
    if (moles < MIN_S_S_MOLES) moles = MIN_S_S_MOLES;
    const double change = moles - u.moles;  // [mol] into the solid
    if (change == 0) continue;
    for (const weighted_term& t : model.delta_sums)
      if (t.source == u.number) model.unknowns[static_cast<size_t>(t.target)]->moles -= t.coef * change;
    u.moles = moles;
    u.s_s_component->moles = moles;
    moved = true;
  }
  if (!moved) return false;
  s_s_composition(s);
  s_s_values_to_model(model);
  return true;
}

}  // namespace

void test_s_s_present(Solver& solver) {
  Model& model = solver.model;
  if (model.unknown_first_s_s == nullptr || model.s_s_assemblage == nullptr) return;
  bool restarted = false;
  for (s_s& s : model.s_s_assemblage->s_s) {
    double sum = 0;
    for (const s_s_component& c : s.components) sum += c.moles;
    if (sum > 1e-13) {
      s.s_s_present = true;
      continue;
    }
    if (s_s_nonideal(s) && s.components.size() == 2) {
      double x[2] = {0, 0};  // mole fractions in equilibrium with the water
      double iap[2] = {1e-99, 1e-99}, k[2] = {1, 1};
      for (int i = 0; i < 2; ++i) {
        const phase* p = s.components[static_cast<size_t>(i)].phase;
        if (p == nullptr) continue;
        if (model.in(*p) && model.model_reaction(*p)) iap[i] = std::exp(LN10 * log_iap(model, *p));
        k[i] = std::exp(LN10 * model.log_k_t(*p));
      }
      const double xc_aq = iap[0] / (iap[0] + iap[1]), xb_aq = iap[1] / (iap[0] + iap[1]);
      const double xb = s_s_root(s.a0, s.a1, k[0], k[1], xc_aq, xb_aq);
      const double lc = std::exp(s_s_ln_lambda1(s.a0, s.a1, xb));
      const double lb = std::exp(s_s_ln_lambda2(s.a0, s.a1, xb));
      s.s_s_present = iap[0] + iap[1] > (1 - xb) * lc * k[0] + xb * lb * k[1];
      if (s.s_s_present && std::isfinite(xb) && xb >= 0 && xb <= 1) {
        x[0] = 1 - xb;
        x[1] = xb;
        if (start_at_aqueous_composition(model, s, x, sum)) restarted = true;
      }
    } else {
      // Present once the saturation ratios of the components sum above 1;
      // an ideal solid in equilibrium with the water has x = ratio / sum.
      double ratio = 0;
      std::vector<double>& ratios = solver.work.s_s_ratios;
      ratios.assign(s.components.size(), 0.0);
      for (size_t i = 0; i < s.components.size(); ++i) {
        const s_s_component& c = s.components[i];
        if (c.phase && model.in(*c.phase) && model.model_reaction(*c.phase))
          ratios[i] = std::exp(LN10 * (log_iap(model, *c.phase) - model.log_k_t(*c.phase)));
        ratio += ratios[i];
      }
      s.s_s_present = ratio > 1;
      if (s.s_s_present && std::isfinite(ratio)) {
        for (double& r : ratios) r /= ratio;
        if (start_at_aqueous_composition(model, s, ratios.data(), sum)) restarted = true;
      }
    }
  }
  // The equations of a restarted solid solution from its new fractions.
  if (restarted) mass_balance_sums(solver);
  for (size_t k = static_cast<size_t>(model.unknown_first_s_s->number); k < model.unknowns.size(); ++k) {
    unknown& u = *model.unknowns[k];
    if (u.kind != UNKNOWN_SS_MOLES) break;
    u.s_s_present = u.s_s ? u.s_s->s_s_present : false;
  }
}

void s_s_moles_from_unknowns(Model& model) {
  if (model.unknown_first_s_s == nullptr) return;
  for (size_t k = static_cast<size_t>(model.unknown_first_s_s->number); k < model.unknowns.size(); ++k) {
    const unknown& u = *model.unknowns[k];
    if (u.kind != UNKNOWN_SS_MOLES) break;
    if (u.s_s_component) u.s_s_component->moles = u.moles;
  }
}

void s_s_update_temperature(Solver& solver, double tk) {
  Model& model = solver.model;
  if (model.s_s_assemblage == nullptr) return;
  for (s_s& s : model.s_s_assemblage->s_s) {
    if (!s_s_nonideal(s) && s.ag0 == 0 && s.ag1 == 0) continue;
    if (s.components.size() != 2 || std::fabs(s.tk - tk) <= 0.01) continue;
    double lk[2];
    for (int i = 0; i < 2; ++i) {
      const phase* p = s.components[static_cast<size_t>(i)].phase;
      lk[i] = p && model.in(*p) == TRUE ? model.log_k_t(*p) : phase_log_k(p, tk);
    }
    s_s_at_temperature(s, tk, lk[0], lk[1], false, solver.reporter());
  }
}

}  // namespace velquar
