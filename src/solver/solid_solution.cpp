// Solid solutions in an equilibrium calculation: one unknown per component
// (its moles), whose equation is the mass action of the component's phase
// with the component's activity x * lambda in place of 1:
//   log K + log lambda + log x - sum(coef * log a) = 0.
// The mole fractions, activity coefficients and the derivatives of
// ln(activity) by the component moles are working values of the model,
// kept by unknown (a phase may be a component of several solid solutions).
#include <cmath>

#include "base/cformat.h"
#include "chem/log_k.h"
#include "chem/notation.h"
#include "chem/s_s_parameters.h"
#include "chem/utilities.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
constexpr double MIN_S_S_MOLES = 1e-25;
// Total [mol] below which a solid solution holds next to nothing: the
// derivatives of its activities (which go as 1 / total) are taken as for
// this total at the same composition. Derivatives of 1e25 and more leave
// the linear step without a feasible solution, so that an empty solid
// solution in a supersaturated water could never start to grow.
constexpr double S_S_DERIVATIVE_TOTAL = 1e-13;

bool nonideal(const s_s& s) { return s.a0 != 0 || s.a1 != 0; }

void add_mass_balance_term(Model& model, int source, int target, double coef) {
  if (equal_within(coef, 1.0, 1e-9)) model.mb_unit.push_back({source, target});
  else model.mb_weighted.push_back({source, target, coef});
}

void add_jacobian_term(Model& model, int source, int target, double coef) {
  if (equal_within(coef, 1.0, 1e-9)) model.jacob_unit.push_back({source, target});
  else model.jacob_weighted.push_back({source, target, coef});
}

const master* term_master(const Model& model, const species* s) {
  if (s == nullptr) return nullptr;
  if (s->secondary != nullptr && model.in(*s->secondary) == TRUE) return s->secondary;
  return s->primary;
}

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

void s_s_composition(s_s& s) {
  double total = 0;
  for (s_s_component& c : s.components) {
    if (c.moles < 0 || c.moles == NOT_GIVEN) c.moles = MIN_S_S_MOLES;
    if (c.moles < MIN_S_S_MOLES) c.moles = MIN_S_S_MOLES;
    total += c.moles;
  }
  s.total_moles = total;
  for (s_s_component& c : s.components) {
    c.mole_fraction = c.moles / total;
    c.log_mole_fraction = std::log10(c.mole_fraction);
  }
  if (!nonideal(s) || s.components.size() != 2) {
    // Ideal: ln a_i = ln(n_i / n), so d ln a_i / d n_i = (n - n_i) / (n n_i)
    // and d ln a_i / d n_j = -1 / n.
    const double scale = total < S_S_DERIVATIVE_TOTAL ? total / S_S_DERIVATIVE_TOTAL : 1;
    s.dn = scale / total;
    for (s_s_component& c : s.components) {
      c.log_lambda = 0;
      c.dn = scale / total;
      c.dn_first = -scale * (total - c.moles) / (total * c.moles);
      c.dn_second = 0;
    }
    return;
  }
  // Binary Guggenheim: c the first component, b the second.
  s_s_component& cc = s.components[0];
  s_s_component& cb = s.components[1];
  const double a0 = s.a0, a1 = s.a1, n = total, nc = cc.moles, nb = cb.moles;
  double xb = nb / n, xc = nc / n;
  if (s.miscibility && xb > s.xb1 && xb < s.xb2) {
    // Inside the gap the solid is two phases at the gap edges: its
    // activities are those of the lower edge and do not change with the
    // composition.
    xb = s.xb1;
    xc = 1 - s.xb1;
    cb.mole_fraction = xb;
    cc.mole_fraction = xc;
    cb.log_mole_fraction = std::log10(xb);
    cc.log_mole_fraction = std::log10(xc);
    cc.log_lambda = s_s_ln_lambda1(a0, a1, xb) / LN10;
    cb.log_lambda = s_s_ln_lambda2(a0, a1, xb) / LN10;
    cc.dn = cb.dn = 0;
    cc.dn_first = cc.dn_second = cb.dn_first = cb.dn_second = 0;
    return;
  }
  cc.log_lambda = xb * xb * (a0 - a1 * (3 - 4 * xb)) / LN10;
  cb.log_lambda = xc * xc * (a0 + a1 * (4 * xb - 1)) / LN10;
  // -d ln a / d n of each component by the moles of c (first) and of b (second).
  const double xb2 = xb * xb, xb3 = xb2 * xb, xb4 = xb3 * xb, xc2 = xc * xc, xc3 = xc2 * xc;
  cc.dn_first = (2 * a0 * xb2 * xc + 8 * a1 * xb3 * xc + 2 * a0 * xb3 + 8 * a1 * xb4 - 2 * a1 * xb3 -
                 6 * a1 * xb2 * xc) / n - xb / nc;
  cc.dn_second = (1 + 6 * a1 * xb * xc2 - xc2 * (2 * a0 * xb + 8 * a1 * xb2) - 4 * a1 * xb4 * xc -
                  8 * a1 * xb3 * xc2 - 4 * a1 * xb2 * xc3 - 2 * a0 * xb2 * xc - 8 * a1 * xb3 * xc +
                  6 * a1 * xb2 * xc) / n;
  cb.dn_first = (1 + 6 * a1 * xb * xc2 + 2 * a1 * xb2 * xc - xc * (8 * a1 * xb3 + 2 * a0 * xb2) -
                 2 * a0 * xb * xc2 - 8 * a1 * xb2 * xc2) / n;
  cb.dn_second = (8 * a1 * xb * xc3 + 2 * a0 * xc3 + 2 * a0 * xb * xc2 + 8 * a1 * xb2 * xc2 -
                  2 * a1 * xb * xc2 - 6 * a1 * xc3) / n - xc / nb;
  if (total < S_S_DERIVATIVE_TOTAL) {
    const double scale = total / S_S_DERIVATIVE_TOTAL;
    cc.dn_first *= scale;
    cc.dn_second *= scale;
    cb.dn_first *= scale;
    cb.dn_second *= scale;
  }
  cc.dn = cb.dn = 0;
}

std::string s_s_signature(const s_s& s) {
  std::string text = s.name;
  for (const s_s_component& c : s.components) text += "\n" + c.name;
  return text;
}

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
  if (nonideal(s) && s.components.size() == 2)
    s_s_at_temperature(s, s.tk, phase_log_k(p1, s.tk), phase_log_k(p2, s.tk), print, report);
}

int build_s_s_unknowns(Solver& solver) {
  Model& model = solver.model;
  if (model.s_s_assemblage == nullptr) return OK;
  for (s_s& s : model.s_s_assemblage->s_s) {
    s_s_composition(s);
    for (size_t i = 0; i < s.components.size(); ++i) {
      s_s_component& c = s.components[i];
      auto u = std::make_unique<unknown>();
      u->kind = UNKNOWN_SS_MOLES;
      u->description = c.name;
      u->number = model.count_unknowns();
      u->moles = c.moles;
      u->ln_moles = std::log(c.moles);
      u->s_s = &s;
      u->s_s_component = &c;
      u->s_s_component_number = static_cast<int>(i);
      u->phase = c.phase;
      c.init_moles = c.moles;
      model.unknowns.push_back(std::move(u));
      if (model.unknown_first_s_s == nullptr) model.unknown_first_s_s = model.unknowns.back().get();
    }
  }
  return OK;
}

void refresh_s_s_unknowns(Solver& solver) {
  Model& model = solver.model;
  if (model.s_s_assemblage == nullptr || model.unknown_first_s_s == nullptr) return;
  size_t k = static_cast<size_t>(model.unknown_first_s_s->number);
  for (s_s& s : model.s_s_assemblage->s_s) {
    s_s_composition(s);
    for (size_t i = 0; i < s.components.size() && k < model.unknowns.size(); ++i, ++k) {
      unknown& u = *model.unknowns[k];
      if (u.kind != UNKNOWN_SS_MOLES) return;
      s_s_component& c = s.components[i];
      u.s_s = &s;
      u.s_s_component = &c;
      u.s_s_component_number = static_cast<int>(i);
      u.moles = c.moles;
      u.ln_moles = std::log(c.moles);
      c.init_moles = c.moles;
    }
  }
}

void build_s_s_equations(Solver& solver) {
  Model& model = solver.model;
  if (model.s_s_assemblage == nullptr) return;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_SS_MOLES || u.phase == nullptr || !model.in(*u.phase) || !model.model_reaction(*u.phase))
      continue;
    const phase& p = *u.phase;
    add_mass_balance_term(model, model.phase_value_index(PV_LOG_K_T, p), u.number, 1.0);
    add_mass_balance_term(model, model.s_s_value_index(SSV_LOG_LAMBDA, u), u.number, 1.0);
    add_mass_balance_term(model, model.s_s_value_index(SSV_LOG_X, u), u.number, 1.0);
    const auto& terms = model.model_reaction(p)->terms;
    for (size_t i = 1; i < terms.size(); ++i)
      if (terms[i].species)
        add_mass_balance_term(model, model.species_value_index(SV_LOG_ACTIVITY, *terms[i].species), u.number,
                              -terms[i].coef);
    for (size_t i = 1; i < terms.size(); ++i) {
      const master* m = term_master(model, terms[i].species);
      if (m == nullptr || model.unknown_of(*m) == nullptr) continue;
      model.jacob_constant.push_back(
          {model.jacobian_index(u.number, model.unknown_of(*m)->number), terms[i].coef});
    }
    // d(ln activity) by the moles of the components of the same solid solution.
    const s_s& s = *u.s_s;
    const int first = u.number - u.s_s_component_number;
    if (nonideal(s) && s.components.size() == 2) {
      add_jacobian_term(model, model.s_s_value_index(SSV_DN_FIRST, u), model.jacobian_index(u.number, first),
                        -1.0);
      add_jacobian_term(model, model.s_s_value_index(SSV_DN_SECOND, u), model.jacobian_index(u.number, first + 1),
                        -1.0);
    } else {
      for (size_t j = 0; j < s.components.size(); ++j) {
        const int field = static_cast<int>(j) == u.s_s_component_number ? SSV_DN_FIRST : SSV_DN;
        add_jacobian_term(model, model.s_s_value_index(field, u),
                          model.jacobian_index(u.number, first + static_cast<int>(j)), -1.0);
      }
    }
    // The elements of the phase leave the solution as it forms.
    add_phase_element_terms(solver, u, p, p.formula);
  }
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
    if (nonideal(s) && s.components.size() == 2) {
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
    if (!nonideal(s) && s.ag0 == 0 && s.ag1 == 0) continue;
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
