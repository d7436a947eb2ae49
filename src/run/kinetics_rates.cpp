// The rates of the kinetic reactants and the element totals of their
// reaction.

#include <cmath>
#include <string_view>
#include <vector>

#include "base/cformat.h"
#include "base/nearest_name.h"
#include "chem/notation.h"
#include "chem/utilities.h"
#include "run/kinetics.h"
#include "run/embedding.h"
#include "run/located_at.h"
#include "run/run.h"

namespace velquar {

void evaluate_rates(Run& run, kinetics& k, double h) {
  rate_inputs& in = run.basic.rate;
  for (kinetic_reactant& r : k.components) {
    rate* program = run.entities.find_rate(r.rate_name);
    if (program == nullptr) {
      located_at where(run, r.line);
      std::vector<std::string_view> names;
      for (const rate& known : run.entities.rates) names.emplace_back(known.name);
      if (std::string near = nearest_name(r.rate_name, names); !near.empty()) run.driver.hint_next(near);
      run.driver.report_error(c_format("Rate not found for %s", r.rate_name.c_str()), FATAL);
    }
    in.m = r.m;
    in.m0 = r.m0;
    in.parameters = r.parameters;
    in.time_step = h;
    in.sim_time = run.current_sim_time;
    const double moles = run_rate_program(run, *program);
    // An infinite or undefined rate cannot be integrated; going on would
    // carry NaN into every total of the solution.
    if (!std::isfinite(moles))
      run.driver.report_error(
          c_format("Rate %s returned moles of reaction that are not a finite number.", r.rate_name.c_str()), FATAL);
    r.moles += moles;
  }
}

namespace {

// Elements of a formula times coef, appended to elt_work.
void add_formula(Run& run, const std::string& formula, double coef) {
  parse_context& ctx = run.solver.parse;
  ctx.paren_depth = 0;
  size_t cursor = 0;
  get_elts_in_species(std::as_const(run.db), ctx, run.driver, formula, cursor, coef);
}

}  // namespace

void kinetic_reaction_totals(Run& run, kinetics& k, std::span<const double> m_start) {
  parse_context& ctx = run.solver.parse;
  ctx.elt_work.clear();
  const exchange* x = run.use.exchange.entity;
  const surface* s = run.use.surface.entity;
  for (size_t i = 0; i < k.components.size(); ++i) {
    kinetic_reactant& r = k.components[i];
    // A step cannot consume more than was present at its start.
    if (i < m_start.size() && r.moles > m_start[i]) r.moles = m_start[i];
    if (r.moles == 0) continue;
    const phase* p = r.list.size() == 1 ? std::as_const(run.db).find_phase(r.list[0].name) : nullptr;
    if (p != nullptr && p->formula_elements) {
      add_elt_list_to_work(ctx, *p->formula_elements, r.moles);
    } else {
      for (const kinetic_name_coef& nc : r.list) add_formula(run, nc.name, r.moles * nc.coef);
    }
    // Sites tied to the reactant go with it: they leave as it dissolves.
    if (x != nullptr && x->tied_to_kinetics)
      for (const exchange_component& c : x->components)
        if (!c.tied_rate.empty() && compare_no_case(c.tied_rate, r.rate_name) == 0)
          add_formula(run, c.formula, -r.moles * c.tie_proportion);
    if (s != nullptr && s->tied_to_kinetics)
      for (const surface_component& c : s->components) {
        if (c.tied_rate.empty() || compare_no_case(c.tied_rate, r.rate_name) != 0) continue;
        if (r.m * c.tie_proportion * 0.9 >= 1e-23) add_formula(run, c.formula, -c.tie_proportion * r.moles);
      }
  }
  k.totals = save_elt_work(ctx);
}

}  // namespace velquar
