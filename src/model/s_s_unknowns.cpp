// Solid solutions in the model: one unknown per component (its moles),
// whose equation is the mass action of the component's phase with the
// component's activity x * lambda in place of 1:
//   log K + log lambda + log x - sum(coef * log a) = 0.
// The mole fractions, activity coefficients and derivative terms that the
// equation reads are working values of the model, kept by unknown; the
// solver sets them from the composition as the moles change.
#include <cmath>

#include "chem/s_s_parameters.h"
#include "chem/utilities.h"
#include "model/build.h"
#include "model/list_terms.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
// Total [mol] below which a solid solution holds next to nothing: the
// derivatives of its activities (which go as 1 / total) are taken as for
// this total at the same composition. Derivatives of 1e25 and more leave
// the linear step without a feasible solution, so that an empty solid
// solution in a supersaturated water could never start to grow.
constexpr double S_S_DERIVATIVE_TOTAL = 1e-13;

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
  if (!s_s_nonideal(s) || s.components.size() != 2) {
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

int build_s_s_unknowns(Model& model) {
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

void refresh_s_s_unknowns(Model& model) {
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

void build_s_s_equations(const model_build& build) {
  Model& model = build.model;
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
    if (s_s_nonideal(s) && s.components.size() == 2) {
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
    add_phase_element_terms(build, u, p, p.formula);
  }
}

}  // namespace velquar
