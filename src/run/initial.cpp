#include "run/initial.h"

#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/cformat.h"
#include "chem/utilities.h"
#include "run/printing.h"
#include "run/run.h"
#include "run/located_at.h"
#include "run/reaction_run.h"
#include "solver/solver.h"
#include "output/print_exchange.h"
#include "output/print_gas_phase.h"
#include "output/print_surface.h"

namespace velquar {

namespace {

constexpr double GAS_CONSTANT = 0.0820597;  // R [L atm / (mol K)]

void clear_use_entities(Run& run) { run.use.clear_entities(); }

// The entities of an initial calculation: the solution alone (the caller
// adds the entity it calculates; model_entities_from_use gives them to the
// model).
void use_solution_alone(Run& run, solution* s) {
  // Clearing first keeps an entity left from an earlier calculation out of this one.
  run.use.clear_entities();
  run.use.solution.entity = s;
}

// Every newly defined entity of a list: the one to be equilibrated with a
// solution is calculated by `calculate` (with its headings, its solution in
// use, and the stop when that solution is missing); then copies are made
// over the entity's number range.
template <class T, class F>
void for_each_initial(Run& run, entity_list<T>& list, bool print, const char* beginning, const char* label,
                      const char* no_solution, F calculate) {
  Driver& driver = run.driver;
  bool first = true;
  for (size_t i = 0; i < list.size(); ++i) {
    T& x = list[i];
    if (!x.newly_defined) continue;
    const int number = x.user_number;
    const int last = x.user_number_end;
    x.user_number_end = number;
    located_at where(run, x.defined_line);
    if (x.equilibrate) {
      if (print) {
        if (first) driver.print_heading(beginning);
        driver.print_heading(c_format(label, number, x.description.c_str()), false);
      }
      first = false;
      driver.status.entity_number = number;
      solution* s = run.entities.solutions.find(x.solution_number);
      if (s == nullptr) {
        std::string message = c_format("Solution %d not found.", x.solution_number);
        if (no_solution == nullptr) driver.report_error(message, FATAL);
        driver.report_error(message, NONFATAL);
        driver.report_error(no_solution, FATAL);
      }
      use_solution_alone(run, s);
      calculate(x, *s, number);
    }
    list.copy_over_range(number, last, driver, driver.simulation_number);
    int index = -1;
    list.find(number, &index);
    if (index >= 0) i = static_cast<size_t>(index);
  }
}

// An initial solution, exchanger or gas-phase calculation of the entities
// in use, with the retries of the reactions: the same calculation again
// under each other set of convergence parameters, with starting guesses
// from the phase constraints, until one converges. TRUE when one did; the
// model then holds its result, else that of the last attempt.
int solve_initial(Run& run) {
  Driver& driver = run.driver;
  Solver& solver = run.solver;
  Model& model = solver.model;
  attempt_settings user;
  user.knob = run.settings.knob;
  user.pure_phase_column_scale = model.pure_phase_column_scale;
  user.column_scale_limit = model.column_scale_limit;
  user.direct_steps = solver.work.direct_steps;
  int converged = FALSE;
  forget_failed_attempts(solver);
  for (int attempt = 0; attempt <= LAST_ATTEMPT; ++attempt) {
    attempt_settings s = user;
    if (!settings_of_attempt(attempt, s)) continue;
    if (attempt >= 1) {
      driver.report_warning(s.message);
      model.new_model_requested = true;
    }
    model_entities_from_use(run);
    solver.calc_state = driver.calc_state;
    solver.knob = s.knob;
    model.pure_phase_column_scale = s.pure_phase_column_scale;
    model.column_scale_limit = s.column_scale_limit;
    solver.work.direct_steps = s.direct_steps;
    solver.guesses_from_phases = attempt >= 1;
    converged = solver.solve(true);
    model.pure_phase_column_scale = user.pure_phase_column_scale;
    model.column_scale_limit = user.column_scale_limit;
    solver.work.direct_steps = user.direct_steps;
    solver.guesses_from_phases = false;
    if (converged == TRUE) break;
    note_failed_attempt(solver);
    driver.output_stream.print("Numerical method failed with this set of convergence parameters.\n");
  }
  return converged;
}

// The valence states of an initial solution's elements that its definition
// gave as totals of their own: those of an element some of whose valence
// states are in the model through an entry other than the element's own
// total (N(5), or N(5) and N(-3); C(4) through Alkalinity). Their totals
// [mol] go into the result's valence_states, in the order of the master
// array; an element given as its total (N) is distributed at the pe.
void keep_given_valence_states(const Model& model, const master_index& links, solution& result) {
  size_t used = 0;
  for (size_t p = 0; p < links.rows.size(); ++p) {
    const master_row& primary = links.rows[p];
    if (!primary.is_primary || primary.water_name || primary.kind != SP_AQUEOUS || primary.element == nullptr)
      continue;
    if (!(model.master_states[primary.number].total > 1e-25)) continue;
    const std::span<const size_t> valences = links.valences_of(p);
    bool given = false;
    for (size_t v : valences) {
      const master_state& state = model.master_states[links.rows[v].number];
      if (state.in == FALSE || state.unknown == nullptr) continue;
      const std::string& entry = state.unknown->description;
      const std::string_view word = std::string_view(entry).substr(0, entry.find_first_of(" \t"));
      if (compare_no_case(word, primary.element->name) != 0) given = true;
    }
    if (!given) continue;
    for (size_t v : valences) {
      const master_state& state = model.master_states[links.rows[v].number];
      if (state.in != FALSE && state.total > 1e-25)
        put_result_total(result.valence_states, used, links.rows[v].element->name, state.total, v);
    }
  }
  result.valence_states.resize(used);
}

void fill_solution_result(Run& run, int n, solution& result) {
  Model& model = run.solver.model;
  std::optional<master_index> scratch;
  const master_index& links = links_of(run.db, scratch);
  reset_keeping_storage(result, true);
  result.user_number = result.user_number_end = n;
  result.newly_defined = false;
  result.description = model.description;
  result.temp_c = model.temp_c;
  result.ph = model.ph;
  result.pe_value = model.pe;
  result.mu = model.mu_x;
  result.water_activity = model.ah2o;
  result.density = model.density;
  result.total_hydrogen = model.total_h;
  result.total_oxygen = model.total_o;
  result.cb = model.cb;
  result.mass_water = model.mass_water_aq;
  result.total_alkalinity = model.total_alkalinity;
  result.total_co2 = model.total_co2;
  result.units = "Mol/kgw";
  result.redox_couples = model.couples;
  result.default_couple = 0;
  size_t totals = 0, activities = 0;
  for (size_t row = 0; row < links.rows.size(); ++row) {
    const master_row& m = links.rows[row];
    if (m.kind == SP_EXCHANGE || m.kind == SP_SURFACE || m.kind == SP_SURFACE_POTENTIAL) continue;
    if (m.water_name || m.element == nullptr) continue;
    master_state& state = model.master_states[m.number];
    if (state.in != FALSE && m.species)
      put_initial_activity(result.initial_activities, activities, m.element->name,
                           model.species_value(SV_LOG_ACTIVITY, m.species_number), row);
    // An element is stored as one total of its primary master species (the
    // sum of its valence states), so that a later reaction distributes it
    // over the valence states by redox equilibrium.
    if (!m.is_primary) continue;
    if (state.total > 1e-25) {
      put_result_total(result.totals, totals, m.element->name, state.total, row);
    } else {
      state.total = 0;
      if (m.species) model.species_value(SV_MOLES, m.species_number) = 0;
    }
  }
  result.totals.resize(totals);
  result.initial_activities.resize(activities);
  if (run.solver.calc_state == STATE_INITIAL_SOLUTION) keep_given_valence_states(model, links, result);
  if (model.solution) result.isotopes = model.solution->isotopes;
  else result.isotopes.clear();
}

// The solution as an initial exchanger or surface meets it: each element
// total whose valence states the definition gave is replaced by those
// valence states, in the proportions the solution's initial calculation
// found, so that they stay as given instead of being redistributed at the
// solution's pe (N(5) would become N2).
solution with_given_valence_states(const solution& s) {
  solution water = s;
  if (s.valence_states.empty()) return water;
  // A valence state of element E is named "E(...)".
  auto of_element = [](const concentration& v, const std::string& element) {
    return v.description.size() > element.size() + 1 && v.description.compare(0, element.size(), element) == 0 &&
           v.description[element.size()] == '(';
  };
  water.totals.clear();
  for (const concentration& total : s.totals) {
    double given = 0;
    for (const concentration& v : s.valence_states)
      if (of_element(v, total.description)) given += v.moles;
    if (!(given > 0)) {
      water.totals.push_back(total);
      continue;
    }
    for (const concentration& v : s.valence_states) {
      if (!of_element(v, total.description)) continue;
      concentration part = v;
      part.moles = part.input_value = total.moles * (v.moles / given);
      water.totals.push_back(std::move(part));
    }
  }
  water.valence_states.clear();
  return water;
}

// The solution in use made `water` for one calculation, and the one before
// it again when the calculation ends (also by a fatal error).
class water_in_use {
 public:
  water_in_use(Run& run, solution* water) : run_(run), before_(run.use.solution.entity) {
    run.use.solution.entity = water;
  }
  ~water_in_use() { run_.use.solution.entity = before_; }
  water_in_use(const water_in_use&) = delete;
  water_in_use& operator=(const water_in_use&) = delete;

 private:
  Run& run_;
  solution* before_;
};

}  // namespace

namespace {

// Entity n of the list made a copy of `from` (the entity itself when it is
// n), its storage reused when it exists; the caller makes it the result.
template <class T>
T& store_copy(entity_list<T>& list, const T& from, int n) {
  if (T* existing = list.find(n)) {
    // The assignment also brings over the number and range of `from`, so the callers set
    // user_number and user_number_end again afterwards.
    if (existing != &from) *existing = from;
    return *existing;
  }
  // `from` may lie in this same list. A separate copy, already carrying its new number, does not
  // depend on entries staying in place while the list stores it.
  T copy = from;
  copy.user_number = copy.user_number_end = n;
  return list.store(std::move(copy));
}

}  // namespace

int store_solution_result(Run& run, int n) {
  // Solution n, when it exists, is rebuilt in place (a batch reaction
  // stores its result every step under the same number).
  entity_list<solution>& list = run.entities.solutions;
  solution* existing = list.find(n);
  // The solution the model still points to is not rebuilt in place, because resetting it would
  // erase the isotopes before they are read. That case, and a number not yet in the list, build a
  // separate result first.
  if (existing != nullptr && existing != run.solver.model.solution) {
    fill_solution_result(run, n, *existing);
  } else {
    solution result;
    fill_solution_result(run, n, result);
    list.store(std::move(result));
  }
  // The entity in use may just have been replaced or moved, so the pointer is dropped; the next
  // calculation sets it again.
  run.use.solution.entity = nullptr;
  return OK;
}

int store_exchange_result(Run& run, int n) {
  exchange* in_use = run.use.exchange.entity;
  // With no exchanger in use there is nothing to store, and an exchanger already stored under n is
  // left alone. The other store functions below do the same for their entities.
  if (in_use == nullptr) return OK;
  Model& model = run.solver.model;
  exchange result;
  result.user_number = result.user_number_end = n;
  result.newly_defined = false;
  c_format_into(result.description, "Exchange assemblage after simulation %d.", run.driver.simulation_number);
  result.equilibrate = false;
  result.solution_number = -2;
  result.tied_to_phases = in_use->tied_to_phases;
  result.tied_to_kinetics = in_use->tied_to_kinetics;
  parse_context& ctx = run.solver.parse;
  for (const auto& u : model.unknowns) {
    if (u->kind != UNKNOWN_EXCHANGE || u->masters.empty()) continue;
    const master* m = u->masters[0];
    // Starting from the unknown's own component keeps the fields not set below, such as the ties
    // to a phase or a rate.
    exchange_component c = u->exchange_component ? *u->exchange_component : exchange_component{};
    c.master = m;
    c.log_activity = m->species ? model.log_activity(*m->species) : 0;
    // The composition: every exchange species of this master, times its moles.
    ctx.elt_work.clear();
    c.charge_balance = 0;
    for (const species* s : model.species_in_model) {
      // The exchange master species itself (X-) is no occupied site.
      if (s->kind != SP_EXCHANGE || !s->formula_elements || s->primary != nullptr) continue;
      bool on_master = false;
      for (const elt_entry& e : *s->formula_elements)
        if (e.element == m->element) on_master = true;
      if (!on_master) continue;
      add_elt_list_to_work(ctx, *s->formula_elements, model.moles(*s));
      // Each species adds its moles times its charge: 0.002 mol with z = -1 adds -0.002 eq.
      c.charge_balance += model.moles(*s) * s->z;
    }
    c.totals = save_elt_work(ctx);
    // A component tied to a phase or a rate can end with no occupied sites. It then gets the
    // formula of its master species scaled by 1e-20, so a coefficient of 1 becomes 1e-20 and the
    // elements stay on record with practically no amount.
    if (c.totals.empty() && (!c.tied_phase.empty() || !c.tied_rate.empty()) && m->species &&
        m->species->formula_elements) {
      for (elt_entry e : *m->species->formula_elements) {
        e.coef *= 1e-20;
        c.totals.push_back(e);
      }
    }
    c.formula_composition = c.totals;
    result.components.push_back(std::move(c));
  }
  entity_list<exchange>& list = run.entities.exchangers;
  // in_use may point into this list, so it is not read after the store, and the pointer in run.use
  // is cleared next.
  list.store(std::move(result));
  run.use.exchange.entity = nullptr;
  return OK;
}

int store_gas_result(Run& run, int n) {
  gas_phase* in_use = run.use.gas_phase.entity;
  if (in_use == nullptr) return OK;
  // When n is the number of the gas phase in use, result can be that same object. Fields not set
  // below, such as the volume, keep the values of the gas in use.
  gas_phase& result = store_copy(run.entities.gas_phases, *in_use, n);
  result.user_number = result.user_number_end = n;
  result.newly_defined = false;
  c_format_into(result.description, "Gas phase after simulation %d.", run.driver.simulation_number);
  result.equilibrate = false;
  result.solution_number = -99;
  // The moles come from the model's phases, so they must be up to date there; a component without
  // a phase gets 0.
  for (gas_component& c : result.components) c.moles = c.phase ? run.solver.model.gas_moles(*c.phase) : 0;
  run.use.gas_phase.entity = nullptr;
  return OK;
}

int store_surface_result(Run& run, int n) {
  surface* in_use = run.use.surface.entity;
  if (in_use == nullptr) return OK;
  Model& model = run.solver.model;
  // The whole surface is copied first because the charge records are updated in place further
  // down. Only the components are emptied and built again from the unknowns.
  surface result = *in_use;
  result.user_number = result.user_number_end = n;
  result.newly_defined = false;
  c_format_into(result.description, "Surface assemblage after simulation %d.", run.driver.simulation_number);
  result.equilibrate = false;
  result.solution_number = -10;
  // Taken from the model, so the stored surface records whether this calculation really used a
  // diffuse layer.
  result.diffuse_layer = model.diffuse_layer_on;
  result.components.clear();
  parse_context& ctx = run.solver.parse;
  for (const auto& u : model.unknowns) {
    if (u->kind != UNKNOWN_SURFACE || u->masters.empty()) continue;
    const master* m = u->masters[0];
    surface_component c = u->surface_component ? *u->surface_component : surface_component{};
    c.master = m;
    c.log_activity = m->species ? model.log_activity(*m->species) : 0;
    // The composition: every surface species of this site type, times its moles.
    ctx.elt_work.clear();
    c.charge_balance = 0;
    for (const species* s : model.species_in_model) {
      // Unlike for exchangers, the master species is not left out here: a surface species that is
      // itself a master counts as part of the composition.
      if (s->kind != SP_SURFACE || !s->formula_elements) continue;
      bool on_master = false;
      for (const elt_entry& e : *s->formula_elements)
        if (e.element == m->element) on_master = true;
      if (!on_master) continue;
      add_elt_list_to_work(ctx, *s->formula_elements, model.moles(*s));
      c.charge_balance += model.moles(*s) * s->z;
    }
    c.totals = save_elt_work(ctx);
    result.components.push_back(std::move(c));
  }
  // Charge records keep their index; those of the model take its state.
  for (const auto& u : model.unknowns) {
    if (u->kind != UNKNOWN_SURFACE_CHARGE || u->surface_charge == nullptr || u->masters.empty()) continue;
    for (surface_charge& c : result.charge) {
      // The result holds copies of the charge records, so they are matched with the model's by
      // name and not by address. A record without a matching unknown keeps its copied values.
      if (c.name != u->surface_charge->name) continue;
      c.potential_master = u->masters[0];
      c.psi_log_activity = u->masters[0]->species ? model.log_activity(*u->masters[0]->species) : 0;
      c.charge_balance = u->f;  // the charge of the surface's species [eq]
      // The layer's water, ions and g values go with the surface into the next calculation.
      if (model.dl_charges > 0) {
        c.mass_water = u->surface_charge->mass_water;
        c.layer_integrals = u->surface_charge->layer_integrals;
        c.layer_composition = sum_diffuse_layer(run.solver, *u->surface_charge);
      } else {
        // Without a diffuse layer in the model, a composition copied from an earlier calculation
        // would be out of date, so it is removed.
        c.layer_composition.clear();
      }
    }
  }
  entity_list<surface>& list = run.entities.surfaces;
  list.store(std::move(result));
  run.use.surface.entity = nullptr;
  return OK;
}

int store_s_s_result(Run& run, int n) {
  s_s_assemblage* in_use = run.use.s_s_assemblage.entity;
  if (in_use == nullptr) return OK;
  s_s_assemblage& result = store_copy(run.entities.s_s_assemblages, *in_use, n);
  result.user_number = result.user_number_end = n;
  result.newly_defined = false;
  c_format_into(result.description, "Solid solution assemblage after simulation %d.", run.driver.simulation_number);
  // The amounts are the calculation's: those of its unknowns.
  const Model& model = run.solver.model;
  // The indices below are worked out in the model's assemblage but used in the result. Equal
  // numbers of solid solutions are required before any amount is transferred.
  if (model.s_s_assemblage && model.s_s_assemblage->s_s.size() == result.s_s.size())
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_SS_MOLES || u->s_s == nullptr) continue;
      // The offset of the unknown's solid solution from the start of the model's array is its
      // index: the third one gives 2.
      const size_t i = static_cast<size_t>(u->s_s - model.s_s_assemblage->s_s.data());
      const size_t j = static_cast<size_t>(u->s_s_component_number);
      if (i < result.s_s.size() && j < result.s_s[i].components.size()) result.s_s[i].components[j].moles = u->moles;
    }
  for (s_s& s : result.s_s)
    for (s_s_component& c : s.components) {
      // The calculated amounts become the starting amounts of the next reaction, with no change
      // pending.
      c.initial_moles = c.moles;
      c.delta = 0;
    }
  run.use.s_s_assemblage.entity = nullptr;
  return OK;
}

int store_pp_result(Run& run, int n) {
  pp_assemblage* in_use = run.use.pp_assemblage.entity;
  if (in_use == nullptr) return OK;
  pp_assemblage& result = store_copy(run.entities.pp_assemblages, *in_use, n);
  result.user_number = result.user_number_end = n;
  result.newly_defined = false;
  c_format_into(result.description, "Pure-phase assemblage after simulation %d.", run.driver.simulation_number);
  // Each pure-phase unknown gives its amount to the entry of its phase: the
  // j-th unknown of a phase to the j-th entry of that phase, should a phase
  // stand twice.
  const Model& model = run.solver.model;
  for (size_t i = 0; i < model.unknowns.size(); ++i) {
    const unknown& u = *model.unknowns[i];
    if (u.kind != UNKNOWN_PURE_PHASE || u.phase == nullptr) continue;
    // Counts the earlier unknowns of the same phase. With entries A, B, A and unknowns in that
    // order, the third unknown has before = 1: entry 0 uses it up, entry 1 is another phase, and
    // the search stops at entry 2.
    size_t before = 0;
    for (size_t k = 0; k < i; ++k)
      if (model.unknowns[k]->kind == UNKNOWN_PURE_PHASE && model.unknowns[k]->phase == u.phase) ++before;
    size_t index = 0;
    for (; index < result.pure_phases.size(); ++index)
      if (result.pure_phases[index].phase == u.phase && before-- == 0) break;
    // An unknown without a matching entry in the result is passed over, and its amount is not
    // stored.
    if (index >= result.pure_phases.size()) continue;
    result.pure_phases[index].moles = u.moles;
    result.pure_phases[index].delta = 0;
  }
  run.use.pp_assemblage.entity = nullptr;
  return OK;
}

int compute_initial_solutions(Run& run, bool print) {
  Driver& driver = run.driver;
  Solver& solver = run.solver;
  Model& model = solver.model;
  driver.calc_state = STATE_INITIAL_SOLUTION;
  clear_use_entities(run);
  model.diffuse_layer_on = false;
  bool first = true;
  entity_list<solution>& list = run.entities.solutions;
  for (size_t i = 0; i < list.size(); ++i) {
    solution& s = list[i];
    if (!s.newly_defined) continue;
    int number = s.user_number;
    int last = s.user_number_end;
    located_at where(run, s.defined_line);
    if (print) {
      if (first) driver.print_heading("Beginning of initial solution calculations.");
      driver.print_heading(c_format("Initial solution %d.\t%.350s", number, s.description.c_str()), false);
    }
    first = false;
    driver.status.entity_number = number;
    use_solution_alone(run, &s);
    int converged = solve_initial(run);
    int satisfied = report_unconverged(solver);
    if (converged == FALSE || satisfied == FALSE) report_failure_causes(solver);
    total_species(solver);
    entities_back_to_use(run);
    write_punch_row(run);
    print_results(run);
    if (converged == FALSE || satisfied == FALSE) {
      free_model_arrays(model);
      driver.report_error("Model failed to converge for initial solution.", FATAL);
    }
    store_solution_result(run, number);
    free_model_arrays(model);
    solution* stored = list.find(number);
    if (stored != nullptr) stored->user_number_end = number;
    list.copy_over_range(number, last, driver, driver.simulation_number);
    // The list may have been re-sorted: continue after the stored solution.
    int index = -1;
    list.find(number, &index);
    if (index >= 0) i = static_cast<size_t>(index);
  }
  return OK;
}

int compute_initial_exchangers(Run& run, bool print) {
  Driver& driver = run.driver;
  Solver& solver = run.solver;
  Model& model = solver.model;
  driver.calc_state = STATE_INITIAL_EXCHANGE;
  clear_use_entities(run);
  for_each_initial(run, run.entities.exchangers, print, "Beginning of initial exchange-composition calculations.",
                   "Exchange %d.\t%.350s", "Solution not found for initial exchange calculation",
                   [&](exchange& x, solution& s, int number) {
                     solution water = with_given_valence_states(s);
                     water_in_use in_use(run, &water);
                     run.use.exchange.entity = &x;
                     int converged = solve_initial(run);
                     int satisfied = report_unconverged(solver);
    if (converged == FALSE || satisfied == FALSE) report_failure_causes(solver);
                     total_species(solver);
                     entities_back_to_use(run);
                     sort_model_species_list(model, true);
                     if (run.settings.print.all && run.settings.print.exchange)
                       print_exchange(run.driver, model, run.use);
                     store_exchange_result(run, number);
                     write_punch_row(run);
                     free_model_arrays(model);
                     if (converged == FALSE || satisfied == FALSE)
                       driver.report_error("Model failed to converge for initial exchange calculation.", FATAL);
                   });
  run.use.exchange.entity = nullptr;
  model.exchange = nullptr;
  return OK;
}

int compute_initial_surfaces(Run& run, bool print) {
  Model& model = run.solver.model;
  run.driver.calc_state = STATE_INITIAL_SURFACE;
  clear_use_entities(run);
  for_each_initial(run, run.entities.surfaces, print, "Beginning of initial surface-composition calculations.",
                   "Surface %d.\t%.350s", "Solution not found for initial surface calculation",
                   [&](surface& x, solution& s, int number) {
                     solution water = with_given_valence_states(s);
                     water_in_use in_use(run, &water);
                     run.use.surface.entity = &x;
                     model.diffuse_layer_on = x.diffuse_layer;
                     // Stops the run itself when every set of convergence parameters fails.
                     run_with_retries(run, -1, 0, false, -1, 0.0);
                     sort_model_species_list(model, true);
                     if (run.settings.print.all && run.settings.print.surface) print_surface(run.driver, run.solver);
                     write_punch_row(run);
                     store_surface_result(run, number);
                     free_model_arrays(model);
                   });
  run.use.surface.entity = nullptr;
  model.surface = nullptr;
  model.diffuse_layer_on = false;
  return OK;
}

namespace {

// The composition of a gas phase in equilibrium with the solution in use.
void calculate_initial_gas_phase(Run& run, gas_phase& g, int number) {
  Driver& driver = run.driver;
  Solver& solver = run.solver;
  Model& model = solver.model;
  entity_list<gas_phase>& list = run.entities.gas_phases;
  // The solution alone: the gas takes its composition from the solution
  // without changing it.
  int converged = solve_initial(run);
  int satisfied = report_unconverged(solver);
    if (converged == FALSE || satisfied == FALSE) report_failure_causes(solver);
  entities_back_to_use(run);
  if (converged == FALSE || satisfied == FALSE) {
    free_model_arrays(model);
    driver.report_error("Model failed to converge for initial gas phase calculation.", FATAL);
  }
  total_species(solver);
  run.use.gas_phase.entity = &g;
  g.total_pressure = 0;
  g.total_moles = 0;
  for (gas_component& c : g.components) {
    const phase* p = c.phase;
    if (p == nullptr) continue;
    if (!model.in(*p) || !model.model_reaction(*p)) {
      model.gas_moles(*p) = 0;
      continue;
    }
    model.partial_pressure(*p) = std::exp(gas_log_pressure(model, *p) * M_LN10);
    model.gas_moles(*p) = model.partial_pressure(*p) * g.volume / (GAS_CONSTANT * model.temp_k);
    g.total_pressure += model.partial_pressure(*p);
    g.total_moles += model.gas_moles(*p);
  }
  if (run.settings.print.all && run.settings.print.gas_phase) print_gas_phase(driver, model, g);
  store_gas_result(run, number);
  // The row shows the gas just stored.
  run.use.gas_phase.entity = list.find(number);
  write_punch_row(run);
  run.use.gas_phase.entity = nullptr;
  free_model_arrays(model);
}

}  // namespace

int compute_initial_gas_phases(Run& run, bool print) {
  run.driver.calc_state = STATE_INITIAL_GAS;
  clear_use_entities(run);
  // The null argument means there is no closing text, so a missing solution stops the run with its
  // own message.
  for_each_initial(run, run.entities.gas_phases, print, "Beginning of initial gas_phase-composition calculations.",
                   "Gas_Phase %d.\t%.350s", nullptr, [&](gas_phase& g, solution&, int number) {
                     calculate_initial_gas_phase(run, g, number);
                   });
  run.use.gas_phase.entity = nullptr;
  return OK;
}

}  // namespace velquar
