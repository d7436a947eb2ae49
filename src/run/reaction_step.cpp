#include "run/reaction_step.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "chem/notation.h"
#include "chem/utilities.h"
#include "base/cformat.h"
#include "run/initial.h"
#include "run/located_at.h"
#include "run/run.h"

namespace velquar {

namespace {

// The totals of the step under construction: masters' totals live in the
// master records; H, O, charge and the intensive values here.
struct step_totals {
  double temp_c = 0, ph = 0, pe = 0, mu = 0, ah2o = 0, density = 0;
  double total_h = 0, total_o = 0, cb = 0, mass_water = 0;
};

bool is_hydrogen(const ChemDatabase& db, const element* e) {
  return e && e->primary && e->primary->species == db.species_h_plus;
}
bool is_oxygen(const ChemDatabase& db, const element* e) {
  return e && e->primary && e->primary->species == db.species_water;
}

// Adds moles of an element to the total of its master species (H and O to
// the totals of hydrogen and oxygen).
void add_element(Run& run, step_totals& t, const element* e, double moles) {
  const ChemDatabase& db = run.db;
  if (is_hydrogen(db, e)) t.total_h += moles;
  else if (is_oxygen(db, e)) t.total_o += moles;
  else if (e && e->master) run.solver.model.total(*e->master) += moles;
}

void add_elt_list(Run& run, step_totals& t, const elt_list& list, double factor) {
  for (const elt_entry& e : list) add_element(run, t, e.element, e.coef * factor);
}

void sum_solution(Run& run, const master_index& links, step_totals& t, const solution& s, double f, double w) {
  t.temp_c += w * s.temp_c;
  t.ph += w * s.ph;
  t.pe += w * s.pe_value;
  t.mu += w * s.mu;
  t.ah2o += w * s.water_activity;
  t.density += w * s.density;
  t.total_h += f * s.total_hydrogen;
  t.total_o += f * s.total_oxygen;
  t.cb += f * s.cb;
  t.mass_water += f * s.mass_water;
  // The master of a total is that of its first word; a stored solution's
  // entries are element names, found in the index without string work.
  Model& model = run.solver.model;
  for (const concentration& c : s.totals) {
    const master* m = links.exact(c.description, c.index_row);
    if (m == nullptr) {
      std::string word;
      size_t cursor = 0;
      take_token(word, c.description, cursor);
      m = std::as_const(run.db).find_master(word);
    }
    if (m != nullptr) model.total(*m) += c.moles * f;
  }
  for (const initial_activity& a : s.initial_activities) {
    const master* m = links.exact(a.description, a.index_row);
    if (m == nullptr) m = std::as_const(run.db).find_master(a.description);
    if (m != nullptr && m->species) model.log_activity(*m->species) += w * a.log_activity;
  }
}

void sum_mix(Run& run, const master_index& links, step_totals& t, const mix& m) {
  double sum = 0;
  for (const mix_component& c : m.components) sum += c.fraction;
  for (const mix_component& c : m.components) {
    const solution* s = run.entities.solutions.find(c.solution_number);
    if (s == nullptr) {
      located_at where(run, c.line);
      run.driver.input_error(c_format("Solution %d not found.", c.solution_number));
      continue;
    }
    sum_solution(run, links, t, *s, c.fraction, sum != 0 ? c.fraction / sum : 0);
  }
}

bool build_reaction_elements(Run& run, irreversible_reaction& r) {
  parse_context& ctx = run.parse;
  ctx.elt_work.clear();
  bool ok = true;
  for (const name_coef& nc : r.list) {
    if (const phase* p = run.db.find_phase(nc.name)) {
      if (p->formula_elements) add_elt_list_to_work(ctx, *p->formula_elements, nc.coef);
      continue;
    }
    size_t before = ctx.elt_work.size();
    size_t cursor = 0;
    ctx.paren_depth = 0;
    if (get_elts_in_species(run.db, ctx, run.driver, nc.name, cursor, nc.coef) != OK) {
      ok = false;
      continue;
    }
    for (size_t i = before; i < ctx.elt_work.size(); ++i) {
      const element* e = ctx.elt_work[i].element;
      if (e->master == nullptr && e->primary == nullptr && run.db.find_master(e->name) == nullptr) {
        run.driver.input_error(c_format("Element or phase not defined in database, %s.", e->name.c_str()));
        ok = false;
      }
    }
  }
  r.elements = ok ? save_elt_work(ctx) : elt_list{};
  return ok;
}

void sum_irreversible_reaction(Run& run, step_totals& t, irreversible_reaction& r, int k, double fraction) {
  if (r.elements.empty() && !r.list.empty()) build_reaction_elements(run, r);
  double amount = 0;
  int count = r.step_count;
  if (!r.steps.empty()) {
    if (count < 0) {
      int n = -count;
      double total = r.steps[0];
      if (run.incremental_reactions) amount = k <= n ? total / n : 0;
      else amount = k <= n ? total * k / n : total;
    } else if (k >= 1) {
      // Step k of a list of steps; past its end, the last step again.
      size_t index = static_cast<size_t>(std::min<int>(k, static_cast<int>(r.steps.size())) - 1);
      amount = r.steps[index];
    }
  }
  char unit = r.units.empty() ? '\0' : r.units[0];
  if (unit == 'm') amount *= 0.001;
  else if (unit == 'u') amount *= 1e-6;
  else if (unit == 'n') amount *= 1e-9;
  run.step_amount = amount;
  add_elt_list(run, t, r.elements, fraction * amount);
}

void sum_exchanger(Run& run, step_totals& t, const exchange& x) {
  for (const exchange_component& c : x.components) add_elt_list(run, t, c.totals, 1.0);
  Model& model = run.solver.model;
  if (x.newly_defined) {
    // Never equilibrated: start each exchange master at a tenth of its sites.
    for (const master* m : std::as_const(run.db).masters())
      if (m->kind == SP_EXCHANGE && model.total(*m) > 0 && m->species)
        model.log_activity(*m->species) = std::log10(0.1 * model.total(*m));
    return;
  }
  for (const exchange_component& c : x.components) {
    if (c.master && c.master->species) model.log_activity(*c.master->species) = c.log_activity;
    t.cb += c.charge_balance;
  }
}

void sum_surface(Run& run, step_totals& t, const surface& s) {
  Model& model = run.solver.model;
  model.diffuse_layer_on = s.diffuse_layer;
  for (const surface_component& c : s.components) {
    if (!s.electrostatic) t.cb += c.charge_balance;
    if (!s.newly_defined && c.master && c.master->species) model.log_activity(*c.master->species) = c.log_activity;
    add_elt_list(run, t, c.totals, 1.0);
  }
  if (!s.electrostatic) return;
  for (const surface_charge& c : s.charge) {
    t.cb += c.charge_balance;
    if (s.newly_defined) continue;
    const master* psi = c.potential_master ? c.potential_master : std::as_const(run.db).find_master_exact(c.name + "_psi");
    if (psi && psi->species) model.log_activity(*psi->species) = c.psi_log_activity;
    if (s.diffuse_layer) add_elt_list(run, t, c.layer_composition, 1.0);
  }
}

double step_temperature(const temperature& tr, int k) {
  if (tr.temps.empty()) return 25;
  if (tr.count_temps < 0) {
    int n = -tr.count_temps;
    double t1 = tr.temps[0], t2 = tr.temps.size() > 1 ? tr.temps[1] : tr.temps[0];
    if (k > n) return t2;
    return t1 + (t2 - t1) * (k - 1) / (n > 1 ? n - 1 : 1);
  }
  size_t index = static_cast<size_t>(std::min<int>(k, static_cast<int>(tr.temps.size())) - 1);
  return tr.temps[index];
}

// Elements of the formula of a pure phase, or of its alternative formula.
elt_list pure_phase_elements(Run& run, const pure_phase& pp) {
  if (!pp.alternative_formula.empty()) {
    if (const phase* p = std::as_const(run.db).find_phase(pp.alternative_formula); p && p->formula_elements)
      return *p->formula_elements;
    parse_context& ctx = run.solver.parse;
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    size_t cursor = 0;
    get_elts_in_species(std::as_const(run.db), ctx, run.driver, pp.alternative_formula, cursor, 1.0);
    return save_elt_work(ctx);
  }
  return pp.phase && pp.phase->formula_elements ? *pp.phase->formula_elements : elt_list{};
}

double element_total(Run& run, const master_index& links, const element* e) {
  const master* m = e ? e->master : nullptr;
  if (m == nullptr) return 0;
  const Model& model = run.solver.model;
  if (m->is_primary) {
    // A primary master holds the sum of its valence states only after totals.
    double sum = model.total(*m);
    for (size_t v : links.valences_of(links.row_of(*m))) sum += model.master_states[links.rows[v].number].total;
    return sum;
  }
  return model.total(*m);
}

bool element_absent(Run& run, const master_index& links, const element* e) {
  if (is_hydrogen(run.db, e) || is_oxygen(run.db, e)) return false;
  return !(element_total(run, links, e) > 1e-25);
}

// Every master species of an element absent from the water starts at a log
// activity of -9999.9, so that its species are left out of the sums.
void mark_element_absent(Run& run, const element* e) {
  for (const master* m : std::as_const(run.db).masters())
    if (m->element && (m->element == e || m->element->primary == e->master) && m->species)
      run.solver.model.log_activity(*m->species) = -9999.9;
}

// Moles of a solid with these elements to dissolve before the calculation,
// so that each element absent from the water reaches 1e-10 mol; at most
// what the solid holds.
double advance_amount(Run& run, const master_index& links, const elt_list& elements, double available) {
  double amount = 0;
  for (const elt_entry& e : elements) {
    if (!element_absent(run, links, e.element) || e.coef <= 0) continue;
    const double need = (1e-10 - element_total(run, links, e.element)) / e.coef;
    if (need > amount) amount = need;
  }
  return amount > available ? available : amount;
}

void predissolve_pure_phases(Run& run, const master_index& links, step_totals& t, pp_assemblage& a) {
  for (pure_phase& pp : a.pure_phases) pp.delta = 0;
  bool any_absent = false;
  for (const elt_entry& e : a.formula_elements)
    if (element_absent(run, links, e.element)) any_absent = true;
  if (!any_absent) return;
  for (pure_phase& pp : a.pure_phases) {
    if (!(pp.moles > 0)) continue;
    elt_list elements = pure_phase_elements(run, pp);
    const double amount = advance_amount(run, links, elements, pp.moles);
    if (amount <= 0) continue;
    pp.moles -= amount;
    pp.delta = amount;
    add_elt_list(run, t, elements, amount);
  }
}

// A warm step: what each phase dissolved in the last step (its moles at
// the start less those it ended with) dissolves in advance, so that the
// water's totals are near those of the state the step starts from, which
// the guesses would otherwise revise away from (calcite that dissolved
// more than half again the water's own Ca).
void dissolve_last_transfer(Run& run, step_totals& t, pp_assemblage& a,
                            const std::vector<std::pair<const phase*, double>>& last_moles) {
  for (pure_phase& pp : a.pure_phases) {
    if (!(pp.moles > 0) || pp.phase == nullptr) continue;
    const auto last = std::find_if(last_moles.begin(), last_moles.end(),
                                   [&](const auto& entry) { return entry.first == pp.phase; });
    if (last == last_moles.end()) continue;
    const double amount = std::min(pp.moles - last->second, pp.moles);
    if (!(amount > 0)) continue;
    pp.moles -= amount;
    pp.delta += amount;
    add_elt_list(run, t, pure_phase_elements(run, pp), amount);
  }
}

void warn_empty_phase_elements(Run& run, const master_index& links, pp_assemblage& a) {
  bool any_absent = false;
  for (const elt_entry& e : a.formula_elements)
    if (element_absent(run, links, e.element)) any_absent = true;
  if (!any_absent) return;
  bool quiet = run.driver.calc_state == STATE_ADVECTION || run.driver.calc_state == STATE_TRANSPORT;
  for (pure_phase& pp : a.pure_phases) {
    if (pp.moles > 0) continue;
    pp.delta = 0;
    for (const elt_entry& e : pure_phase_elements(run, pp)) {
      if (!element_absent(run, links, e.element)) continue;
      if (!quiet)
        run.driver.report_warning(c_format(
            "Element %s is contained in %s (which has 0.0 mass),\t\nbut is not in solution or other phases.",
            e.element->name.c_str(), pp.name.c_str()));
      mark_element_absent(run, e.element);
    }
  }
}

// The gas of every component: its moles times the formula of its phase.
void sum_gas_phase(Run& run, step_totals& t, const gas_phase& g) {
  parse_context& ctx = run.solver.parse;
  ctx.elt_work.clear();
  for (const gas_component& c : g.components)
    if (c.phase && c.phase->formula_elements) add_elt_list_to_work(ctx, *c.phase->formula_elements, c.moles);
  sort_elt_work(ctx);
  elt_list_combine(ctx, run.driver);
  add_elt_list(run, t, save_elt_work(ctx), 1.0);
}

void warn_empty_gas_elements(Run& run, const master_index& links, const gas_phase& g) {
  if (run.driver.calc_state == STATE_ADVECTION || run.driver.calc_state == STATE_TRANSPORT) return;
  for (const gas_component& c : g.components) {
    if (c.moles > 0 || c.phase == nullptr || !c.phase->formula_elements) continue;
    for (const elt_entry& e : *c.phase->formula_elements)
      if (element_absent(run, links, e.element))
        run.driver.report_warning(c_format(
            "Element %s is contained in gas %s (which has 0.0 mass),\nbut is not in solution or other phases.",
            e.element->name.c_str(), c.name.c_str()));
  }
}

// A component of a solid solution with moles dissolves in advance as much as
// brings each element the solution lacks to 1e-10 mol.
void predissolve_s_s(Run& run, const master_index& links, step_totals& t, s_s_assemblage& a) {
  for (s_s& s : a.s_s)
    for (s_s_component& c : s.components) {
      c.delta = 0;
      // 1e-25 mol is the least a component holds, no mass to dissolve: it
      // would bring a trace of 1e-25 mol of an element into the water.
      if (!(c.moles > 1e-25) || c.phase == nullptr || !c.phase->formula_elements) continue;
      const elt_list& elements = *c.phase->formula_elements;
      const double amount = advance_amount(run, links, elements, c.moles);
      if (amount <= 0) continue;
      c.moles -= amount;
      c.delta = amount;
      add_elt_list(run, t, elements, amount);
    }
}

void warn_empty_s_s_elements(Run& run, const master_index& links, s_s_assemblage& a) {
  const bool quiet = run.driver.calc_state == STATE_ADVECTION || run.driver.calc_state == STATE_TRANSPORT;
  for (s_s& s : a.s_s)
    for (s_s_component& c : s.components) {
      // 1e-25 mol is the least a component holds: no mass.
      if (c.moles > 1e-25 || c.phase == nullptr || !c.phase->formula_elements) continue;
      for (const elt_entry& e : *c.phase->formula_elements) {
        if (!element_absent(run, links, e.element)) continue;
        if (!quiet)
          run.driver.report_warning(c_format(
              "Element %s is contained in solid solution %s (which has 0.0 mass),\nbut is not in solution or other "
              "phases.",
              e.element->name.c_str(), c.name.c_str()));
        mark_element_absent(run, e.element);
      }
    }
}

// Whether an entry before entry j of component i of the exchanger is one of
// master m (a handful of entries: no set to build).
bool master_seen_before(const exchange& x, size_t i, size_t j, const master* m) {
  for (size_t a = 0; a <= i; ++a) {
    const elt_list& totals = x.components[a].totals;
    const size_t end = a == i ? j : totals.size();
    for (size_t b = 0; b < end; ++b) {
      const master* seen = totals[b].element ? totals[b].element->master : nullptr;
      if (seen == m && seen->kind == SP_EXCHANGE) return true;
    }
  }
  return false;
}

int check_negative_totals(Run& run, const master_index& links) {
  Model& model = run.solver.model;
  for (const master_row& m : links.rows) {
    double& total = model.master_states[m.number].total;
    if (!(total < 0)) continue;
    if (total > -1e-25) {
      total = 0;
      continue;
    }
    if (m.species == run.db.species_electron) continue;
    run.driver.report_warning(c_format(
        "Element %s has negative moles in solution, %e. \n\tErroneous mole balance occurs as moles are added to "
        "produce zero moles.\n\tCaused by KINETICS or REACTION.\n\tMay be due to large time steps in early part of "
        "KINETICS simulation.",
        m.element ? m.element->name.c_str() : "", total));
    return NEGATIVE_MOLES;
  }
  return OK;
}

}  // namespace

int total_reaction_step(Run& run, double fraction) {
  const ChemDatabase& db = run.db;
  Driver& driver = run.driver;
  use_record& use = run.use;
  Model& model = run.solver.model;
  model.size_for(db);
  std::optional<master_index> scratch;
  const master_index& links = links_of(db, scratch);
  step_totals t;
  // A step of a reaction that is not incremental reacts the first water
  // again, with more of the reaction: the last step's converged state, one
  // step of reaction away, is a far better start than that water's. (Not
  // within a kinetic step, whose solves follow the integration, nor with a
  // surface, whose potentials converge along a path of their own.)
  const bool warm = driver.calc_state == STATE_REACTION && !run.incremental_reactions &&
                    run.reaction_step_number > 1 && use.kinetics.entity == nullptr && use.surface.entity == nullptr &&
                    model.converged_reaction_step == run.reaction_step_number - 1;
  model.converged_reaction_step = 0;
  double warm_ph = 0, warm_mu = 0, warm_ah2o = 0;
  std::vector<std::pair<const phase*, double>> warm_phase_moles;  // each phase's moles at the last step's end
  std::vector<double>& warm_la = model.warm_log_activities;
  warm_la.clear();
  if (warm) {
    // NaN: a master out of the last model, which starts as the water gives
    // it. pe (and the water's own redox states, H(0) and O(0)) start from
    // the water too: in a water poised by no redox pair pe is barely
    // determined, and would wander from step to step.
    for (const master_row& m : links.rows)
      warm_la.push_back(m.species && m.species != db.species_electron && m.species != db.species_h2 &&
                                m.species != db.species_o2 && model.master_states[m.number].in != FALSE
                            ? model.species_value(SV_LOG_ACTIVITY, m.species_number)
                            : std::numeric_limits<double>::quiet_NaN());
    for (const auto& u : model.unknowns)
      if (u->kind == UNKNOWN_PURE_PHASE && u->phase != nullptr) warm_phase_moles.emplace_back(u->phase, u->moles);
    warm_ph = -model.log_activity(*db.species_h_plus);
    warm_mu = model.mu_x;
    warm_ah2o = std::pow(10.0, model.log_activity(*db.species_water));
  }
  for (const master_row& m : links.rows) {
    model.master_states[m.number].total = 0;
    if (m.species) model.species_value(SV_LOG_ACTIVITY, m.species_number) = 0;
  }
  run.step_amount = 0;

  if (use.mix.entity != nullptr) sum_mix(run, links, t, *use.mix.entity);
  else if (use.solution.entity != nullptr) sum_solution(run, links, t, *use.solution.entity, 1, 1);
  else driver.report_error("Neither mixing nor an initial solution have been defined in reaction step.", FATAL);

  if (use.irrev.entity) sum_irreversible_reaction(run, t, *use.irrev.entity, run.reaction_step_number, fraction);
  if (use.kinetics.entity) {
    for (const elt_entry& e : use.kinetics.entity->totals) {
      if (e.element == nullptr || (e.element->master == nullptr && !is_hydrogen(db, e.element) && !is_oxygen(db, e.element)))
        driver.report_error(c_format("Element %s in kinetic reaction not found in database.",
                                     e.element ? e.element->name.c_str() : ""),
                            FATAL);
      add_element(run, t, e.element, e.coef);
    }
  }
  if (use.exchange.entity) sum_exchanger(run, t, *use.exchange.entity);
  if (use.surface.entity) sum_surface(run, t, *use.surface.entity);
  if (use.gas_phase.entity) sum_gas_phase(run, t, *use.gas_phase.entity);
  if (use.temperature.entity) t.temp_c = step_temperature(*use.temperature.entity, run.reaction_step_number);
  if (driver.calc_state == STATE_TRANSPORT) t.temp_c = run.column.transport.cell_temperature(run.cell_number, t.temp_c);
  if (warm) {
    for (size_t row = 0; row < links.rows.size(); ++row)
      if (!std::isnan(warm_la[row])) model.species_value(SV_LOG_ACTIVITY, links.rows[row].species_number) = warm_la[row];
    t.ph = warm_ph;
    t.mu = warm_mu;
    t.ah2o = warm_ah2o;
  }

  if (use.pp_assemblage.entity) {
    predissolve_pure_phases(run, links, t, *use.pp_assemblage.entity);
    if (warm) dissolve_last_transfer(run, t, *use.pp_assemblage.entity, warm_phase_moles);
  }
  if (use.s_s_assemblage.entity) predissolve_s_s(run, links, t, *use.s_s_assemblage.entity);
  if (use.gas_phase.entity) warn_empty_gas_elements(run, links, *use.gas_phase.entity);
  if (use.pp_assemblage.entity) warn_empty_phase_elements(run, links, *use.pp_assemblage.entity);
  if (use.s_s_assemblage.entity) warn_empty_s_s_elements(run, links, *use.s_s_assemblage.entity);
  if (check_negative_totals(run, links) == NEGATIVE_MOLES) return NEGATIVE_MOLES;

  // An element that no solution of the step brought (only the reaction, a
  // phase or an exchanger) has no starting activity: an activity of 1 would
  // put its other valence states out of all range. It starts at its
  // concentration instead.
  for (size_t p : links.primary_aqueous) {
    const master_row& m = links.rows[p];
    const double total = model.master_states[m.number].total;
    if (!(total > 0)) continue;
    const species* s = m.species->secondary ? m.species->secondary->species : m.species;
    if (s == db.species_h_plus || s == db.species_water || s == db.species_electron) continue;
    bool known = model.log_activity(*s) != 0;
    for (size_t v : links.valences_of(p))
      if (const species* vs = links.rows[v].species; vs && model.log_activity(*vs) != 0) known = true;
    if (!known && t.mass_water > 0) model.log_activity(*s) = std::log10(total / t.mass_water);
  }

  // The combined solution, numbered -1.
  model.temp_c = t.temp_c;
  model.ph = t.ph;
  model.pe = t.pe;
  model.mu_x = t.mu;
  model.ah2o = t.ah2o;
  model.density = t.density;
  model.total_h = t.total_h;
  model.total_o = t.total_o;
  model.cb = t.cb;
  model.mass_water_aq = t.mass_water;
  model.total_alkalinity = 0;
  model.total_co2 = 0;
  // Starting activities: the sum of the log activities given above. The
  // record is the calculation's own (no entity of the run's lists), rebuilt
  // in place each step so that its storage is reused.
  const solution* first = use.solution.entity;
  if (first == nullptr && use.mix.entity && !use.mix.entity->components.empty())
    first = run.entities.solutions.find(use.mix.entity->components[0].solution_number);
  std::optional<solution>& own = model.own.solution;
  const bool in_place = own && use.solution.entity != &*own && first != &*own;
  solution fresh;
  solution& result = in_place ? *own : fresh;
  const std::string& description = use.solution.entity ? use.solution.entity->description : std::string();
  if (in_place) {
    reset_keeping_storage(result, false);
  }
  result.user_number = result.user_number_end = -1;
  result.newly_defined = false;
  result.description = description;
  result.temp_c = t.temp_c;
  result.ph = t.ph;
  result.pe_value = t.pe;
  result.mu = t.mu;
  result.water_activity = t.ah2o;
  result.density = t.density;
  result.total_hydrogen = t.total_h;
  result.total_oxygen = t.total_o;
  result.cb = t.cb;
  result.mass_water = t.mass_water;
  result.units = "Mol/kgw";
  if (first != nullptr) {
    result.redox_couples = first->redox_couples;
    result.default_couple = first->default_couple;
  } else {
    result.redox_couples.clear();
  }
  size_t totals = 0, activities = 0;
  for (size_t row = 0; row < links.rows.size(); ++row) {
    const master_row& m = links.rows[row];
    if (m.kind == SP_EXCHANGE || m.kind == SP_SURFACE || m.kind == SP_SURFACE_POTENTIAL) continue;
    if (m.species && model.species_value(SV_LOG_ACTIVITY, m.species_number) != 0)
      put_initial_activity(result.initial_activities, activities, m.element->name,
                           model.species_value(SV_LOG_ACTIVITY, m.species_number), row);
    const double total = model.master_states[m.number].total;
    if (total > 0) put_result_total(result.totals, totals, m.element->name, total, row);
  }
  result.totals.resize(totals);
  result.initial_activities.resize(activities);
  if (!in_place) own = std::move(fresh);

  // The surface of the step, numbered -1: the sites of each site type are
  // the total just summed.
  if (use.surface.entity) {
    // Assigned over the previous step's copy: its storage is reused.
    if (!model.own.surface) model.own.surface.emplace();
    surface& copy = *model.own.surface;
    if (&copy != use.surface.entity) copy = *use.surface.entity;
    copy.user_number = copy.user_number_end = -1;
    for (surface_component& c : copy.components)
      for (elt_entry& e : c.totals)
        if (c.master && e.element == c.master->element) e.coef = std::max(model.total(*c.master), 1e-25);
    // Sites tied to a kinetic reactant: the sorbent is the reactant present [mol].
    if (copy.tied_to_kinetics && use.kinetics.entity)
      for (const surface_component& c : copy.components) {
        if (c.tied_rate.empty() || c.charge < 0 || static_cast<size_t>(c.charge) >= copy.charge.size()) continue;
        for (const kinetic_reactant& r : use.kinetics.entity->components)
          if (compare_no_case(r.rate_name, c.tied_rate) == 0) copy.charge[static_cast<size_t>(c.charge)].grams = r.m;
      }
  }

  // The exchanger of the step, numbered -1: each exchange master's sites
  // are the total just summed.
  if (use.exchange.entity) {
    if (!model.own.exchange) model.own.exchange.emplace();
    exchange& copy = *model.own.exchange;
    if (&copy != use.exchange.entity) copy = *use.exchange.entity;
    copy.user_number = copy.user_number_end = -1;
    // Later entries of a master (in this or a later component) get 0, so
    // that the sites of each master are counted once.
    for (size_t i = 0; i < copy.components.size(); ++i) {
      for (size_t j = 0; j < copy.components[i].totals.size(); ++j) {
        elt_entry& e = copy.components[i].totals[j];
        const master* m = e.element ? e.element->master : nullptr;
        if (m == nullptr || m->kind != SP_EXCHANGE) continue;
        e.coef = master_seen_before(copy, i, j, m) ? 0.0 : std::max(model.total(*m), 1e-25);
      }
    }
  }
  return OK;
}

}  // namespace velquar
