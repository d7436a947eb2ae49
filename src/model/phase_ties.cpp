// Exchangers and surfaces whose sites are tied to an equilibrium phase: the
// sites are `tie_proportion` mol per mol of the phase, so they appear and
// vanish with it. When the phase dissolves d mol, the site elements of
// d * proportion sites leave the totals (the opposite of the phase's own
// elements, which enter the solution).
#include <cmath>

#include "base/cformat.h"
#include "chem/notation.h"
#include "chem/utilities.h"
#include "model/build.h"

namespace velquar {

namespace {

// The pure-phase unknown of that phase (ignoring case), searched from the
// end of the list.
unknown* pure_phase_unknown(Model& model, const std::string& name) {
  for (auto it = model.unknowns.rbegin(); it != model.unknowns.rend(); ++it) {
    unknown& u = **it;
    if (u.kind != UNKNOWN_PURE_PHASE) continue;
    const std::string& n = u.pure_phase ? u.pure_phase->name : u.description;
    if (compare_no_case(n, name) == 0) return &u;
  }
  return nullptr;
}

unknown* site_unknown(Model& model, int kind, const master* m) {
  if (m == nullptr) return nullptr;
  for (auto it = model.unknowns.rbegin(); it != model.unknowns.rend(); ++it)
    if ((*it)->kind == kind && !(*it)->masters.empty() && (*it)->masters[0] == m) return it->get();
  return nullptr;
}

// The row that carries an element of a tied formula: H the hydrogen balance
// (H - 2 O), O the oxygen balance, the site element the site unknown, any
// other the unknown of its master (or of the secondary master that is in
// the model).
unknown* element_row(Model& model, const element& e) {
  if (e.name == "H") return model.unknown_mass_h;
  if (e.name == "O") return model.unknown_mass_o;
  const master* m = e.primary;
  if (m == nullptr) return nullptr;
  if (model.in(*m) == FALSE && m->species && m->species->secondary) m = m->species->secondary;
  return model.unknown_of(*m);
}

// Jacobian and element-change terms of sites of `formula` tied to the phase
// of `phase_u`; site moles that do not match the phase are an input error.
void add_tie_terms(const model_build& build, unknown& phase_u, unknown& site_u, const std::string& formula,
                   double charge, double proportion, bool exchange) {
  Model& model = build.model;
  Reporter& report = build.report;
  parse_context& ctx = build.parse;
  if (model.unknown_charge_balance && charge != 0) {
    unknown& cb = *model.unknown_charge_balance;
    model.jacob_constant.push_back({model.jacobian_index(cb.number, phase_u.number), charge * proportion});
    model.delta_sums.push_back({phase_u.number, cb.number, -charge * proportion});
  }
  ctx.elt_work.clear();
  ctx.paren_depth = 0;
  size_t cursor = 0;
  get_elts_in_species(build.db, ctx, report, formula, cursor, 1.0);
  sort_elt_work(ctx);
  elt_list_combine(ctx, report);
  change_hydrogen_in_elt_list(build, 0);
  const elt_list elements = ctx.elt_work;
  const int site_kind = exchange ? SP_EXCHANGE : SP_SURFACE;
  for (const elt_entry& e : elements) {
    if (e.element == nullptr) continue;
    unknown* row = nullptr;
    if (e.element->master && e.element->master->kind == site_kind) {
      row = &site_u;
      const double expected = proportion * phase_u.moles * e.coef;
      if (std::fabs(site_u.moles - expected) > 1e-8 * std::fmax(1.0, std::fabs(expected))) {
        const char* phase_name = phase_u.description.c_str();
        if (exchange)
          report.input_error(c_format(
              "Number of sites in exchanger %s (=%e) not consistent with moles calculated from phase %s (%e).",
              site_u.description.c_str(), site_u.moles, phase_name, expected));
        else
          report.input_error(
              c_format("Number of sites in surface %s (=%e) not consistent with moles of phase %s (=%e).\n%s",
                       site_u.description.c_str(), site_u.moles, phase_name, expected,
                       "\tHas equilibrium_phase assemblage been redefined?\n"));
      }
    } else {
      row = element_row(model, *e.element);
    }
    if (row == nullptr) continue;
    model.jacob_constant.push_back({model.jacobian_index(row->number, phase_u.number), e.coef * proportion});
    model.delta_sums.push_back({phase_u.number, row->number, -e.coef * proportion});
  }
}

}  // namespace

int build_related_surface_unknowns(Model& model) {
  if (model.surface == nullptr || !model.surface->tied_to_phases || model.pp_assemblage == nullptr) return OK;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_SURFACE || u.surface_component == nullptr || u.surface_component->tied_phase.empty())
      continue;
    unknown* p = pure_phase_unknown(model, u.surface_component->tied_phase);
    if (p == nullptr) continue;
    u.related_phase_unknown = p;
    u.moles = p->moles * u.surface_component->tie_proportion;
    if (u.charge_unknown) u.charge_unknown->related_moles = p->moles * u.surface_component->tie_proportion;
  }
  return OK;
}

void build_phase_tie_equations(const model_build& build) {
  Model& model = build.model;
  Reporter& report = build.report;
  if (model.pp_assemblage == nullptr) return;
  if (model.exchange && model.exchange->tied_to_phases) {
    for (const exchange_component& c : model.exchange->components) {
      if (c.tied_phase.empty()) continue;
      unknown* site = site_unknown(model, UNKNOWN_EXCHANGE, c.master);
      if (site == nullptr) {
        report.input_error(c_format("Did not find unknown for master exchange species %s",
                                    c.master && c.master->species ? c.master->species->name.c_str() : c.formula.c_str()));
        continue;
      }
      unknown* p = pure_phase_unknown(model, c.tied_phase);
      if (p == nullptr) continue;
      add_tie_terms(build, *p, *site, c.formula, c.formula_charge, c.tie_proportion, true);
    }
  }
  if (model.surface && model.surface->tied_to_phases) {
    for (const surface_component& c : model.surface->components) {
      if (c.tied_phase.empty()) continue;
      unknown* site = site_unknown(model, UNKNOWN_SURFACE, c.master);
      if (site == nullptr) {
        report.input_error(c_format("Did not find unknown for master surface species %s",
                                    c.master && c.master->species ? c.master->species->name.c_str() : c.formula.c_str()));
        continue;
      }
      unknown* p = pure_phase_unknown(model, c.tied_phase);
      if (p == nullptr) continue;
      add_tie_terms(build, *p, *site, c.formula, c.formula_charge, c.tie_proportion, false);
    }
  }
}

}  // namespace velquar
