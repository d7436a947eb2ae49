#include "run/reaction_run.h"

#include <optional>
#include <string>
#include <vector>

#include "base/cformat.h"
#include "run/printing.h"
#include "run/run.h"
#include "solver/solver.h"
#include "run/reaction_step.h"
#include "run/kinetics.h"

namespace velquar {

namespace {

// Adds the run's driver to the general lookup. The message is a format with one %d, which takes
// the number looked for.
template <class T>
T* find_or_stop(Run& run, entity_list<T>& list, int number, const char* message) {
  return velquar::find_or_stop(list, number, run.driver, message);
}

// The entities of a column cell: its solution (or its mix), and whatever
// else is numbered as the cell; results are saved under the cell, the
// solution under `save_number`.
void use_column_cell(Run& run, int cell, int mix_code, bool with_kinetics, int save_number) {
  use_record& use = run.use;
  save_request& save = run.save;
  entity_store& e = run.entities;
  const bool transport = run.driver.calc_state == STATE_TRANSPORT;
  run.cell_number = cell;
  run.reaction_step_number = 1;
  // Both are cleared first because only one of the two is looked up below; a pointer left from the
  // previous cell would otherwise pass for this cell's mix.
  use.mix.entity = nullptr;
  use.mix.in_use = false;
  use.solution.entity = nullptr;
  if (transport && mix_code == MIX_DISPERSION) {
    std::vector<mix>& mixes = run.column.transport.dispersion_mixes;
    // Dispersion mixes are held by position, cell 1 at index 0. With 10 mixes, cells 0 and 11 find
    // none, and the null pointer sends them to the solution branch below.
    if (cell >= 1 && static_cast<size_t>(cell) <= mixes.size()) use.mix.entity = &mixes[static_cast<size_t>(cell - 1)];
  } else if ((transport && mix_code == MIX_STAGNANT) || (!transport && mix_code == MIX_TRUE)) {
    use.mix.entity = e.mixes.find(cell);
  }
  if (use.mix.entity != nullptr) {
    use.mix.in_use = true;
    use.mix.number = cell;
  } else {
    // Within a kinetic interval the solves after the first react the
    // result of the first (its mix), saved under the interval's number.
    const bool later_solve = mix_code == MIX_NONE || mix_code == MIX_FALSE;
    // With interval_solution at -2, a solve of cell 3 with MIX_NONE reads solution -2. If the code
    // asks for a mix but none was found, the cell's own solution 3 is read instead.
    const int number = run.interval_solution != 0 && later_solve ? run.interval_solution : cell;
    use.solution.in_use = true;
    use.solution.number = number;
    use.solution.entity = find_or_stop(run, e.solutions, number, "Solution %d not found.");
  }
  // The interval's number takes precedence over the argument, so each solve within the interval
  // writes where the next one reads.
  const int solution_save = run.interval_solution != 0 ? run.interval_solution : save_number;
  save.solution = {true, solution_save, solution_save};
  // Fills a slot from the list and lets the lookup decide in_use, so a cell without such an entity
  // also switches off its saving. Reactions and temperatures pass a null save slot because nothing
  // is stored for them here.
  auto take = [cell](auto& slot, auto& list, save_slot* saved) {
    slot.entity = list.find(cell);
    slot.in_use = slot.entity != nullptr;
    slot.number = cell;
    if (saved) *saved = {slot.in_use, cell, cell};
  };
  take(use.pp_assemblage, e.pp_assemblages, &save.pp_assemblage);
  take(use.exchange, e.exchangers, &save.exchange);
  take(use.surface, e.surfaces, &save.surface);
  take(use.gas_phase, e.gas_phases, &save.gas_phase);
  take(use.s_s_assemblage, e.s_s_assemblages, &save.s_s_assemblage);
  take(use.irrev, e.irrevs, nullptr);
  take(use.temperature, e.temperatures, nullptr);
  // Kept out of the common helper because with_kinetics can hide reactants that the cell does
  // have; their saving is then off as well.
  use.kinetics.entity = with_kinetics ? e.kinetics_list.find(cell) : nullptr;
  use.kinetics.in_use = use.kinetics.entity != nullptr;
  use.kinetics.number = cell;
  save.kinetics = {use.kinetics.in_use, cell, cell};
}

// In other states nothing is selected, and the entities the caller put in use stay. The save
// number matters only to columns; a reaction leaves run.save untouched here.
void select_entities(Run& run, int cell, int mix, bool with_kinetics, int save_number) {
  const int state = run.driver.calc_state;
  if (state == STATE_REACTION) use_reaction_entities(run, cell, mix, with_kinetics);
  else if (state == STATE_TRANSPORT || state == STATE_ADVECTION) use_column_cell(run, cell, mix, with_kinetics, save_number);
}

}  // namespace

namespace {

// The calculation's own copy of an entity in use (unless it is its own
// already), and the pointer of the model to it.
template <class T>
void take_entity(T* in_use, std::optional<T>& own, T*& model_pointer) {
  // Only the model's pointer is cleared. The old copy stays in place, so presence must be judged
  // by the pointer and not by the copy.
  if (in_use == nullptr) {
    model_pointer = nullptr;
    return;
  }
  // The address test matters after a reaction step, when the slot already points at this copy and
  // its reacted amounts must stay. The emptiness test comes first because an empty optional may
  // not be dereferenced.
  if (!own || in_use != &*own) own = *in_use;
  model_pointer = &*own;
}

// What the calculation made of its copy, back in the entity in use.
template <class T>
void give_back(T* in_use, const std::optional<T>& own) {
  // Nothing is written when the slot is empty or already points at the copy itself.
  if (in_use != nullptr && own && in_use != &*own) *in_use = *own;
}

}  // namespace

// Must run after the reaction step and before the solve. The model then works on its own copies,
// and the entities in use change only through entities_back_to_use.
void model_entities_from_use(Run& run) {
  Model& model = run.solver.model;
  use_record& use = run.use;
  take_entity(use.solution.entity, model.own.solution, model.solution);
  take_entity(use.pp_assemblage.entity, model.own.pp_assemblage, model.pp_assemblage);
  take_entity(use.exchange.entity, model.own.exchange, model.exchange);
  take_entity(use.surface.entity, model.own.surface, model.surface);
  take_entity(use.gas_phase.entity, model.own.gas_phase, model.gas_phase);
  take_entity(use.s_s_assemblage.entity, model.own.s_s_assemblage, model.s_s_assemblage);
}

// Counterpart of model_entities_from_use, run after the solve. In a reaction step the solution,
// and the exchanger and surface if present, point at the model's copies and are skipped, so their
// stored entities are not overwritten here. Pure phases, gas phase and solid solutions are written
// back in place.
void entities_back_to_use(Run& run) {
  const Model& model = run.solver.model;
  use_record& use = run.use;
  give_back(use.solution.entity, model.own.solution);
  give_back(use.pp_assemblage.entity, model.own.pp_assemblage);
  give_back(use.exchange.entity, model.own.exchange);
  give_back(use.surface.entity, model.own.surface);
  give_back(use.gas_phase.entity, model.own.gas_phase);
  give_back(use.s_s_assemblage.entity, model.own.s_s_assemblage);
}

// Relies on the in_use flags set beforehand and refreshes only the pointers, whereas
// use_column_cell derives the flags from what the cell has. An entity flagged but not found is
// reported with its own message.
int use_reaction_entities(Run& run, int cell, int mix, bool with_kinetics) {
  use_record& use = run.use;
  entity_store& e = run.entities;
  use.solution.entity = nullptr;
  use.mix.entity = nullptr;
  // A mix needs both the code and the flag; every other combination reads the solution numbered as
  // the cell.
  if (mix == MIX_TRUE && use.mix.in_use) use.mix.entity = find_or_stop(run, e.mixes, cell, "MIX %d not found.");
  else use.solution.entity = find_or_stop(run, e.solutions, cell, "Solution %d not found.");
  if (use.pp_assemblage.in_use)
    use.pp_assemblage.entity = find_or_stop(run, e.pp_assemblages, cell, "PP_ASSEMBLAGE %d not found.");
  if (use.irrev.in_use) use.irrev.entity = find_or_stop(run, e.irrevs, cell, "REACTION %d not found.");
  if (use.exchange.in_use) use.exchange.entity = find_or_stop(run, e.exchangers, cell, "EXCHANGE %d not found.");
  if (use.surface.in_use) use.surface.entity = find_or_stop(run, e.surfaces, cell, "SURFACE %d not found.");
  if (use.temperature.in_use)
    use.temperature.entity = find_or_stop(run, e.temperatures, cell, "TEMPERATURE %d not found.");
  if (use.gas_phase.in_use) use.gas_phase.entity = find_or_stop(run, e.gas_phases, cell, "GAS_PHASE %d not found.");
  if (use.s_s_assemblage.in_use)
    use.s_s_assemblage.entity =
        find_or_stop(run, e.s_s_assemblages, cell, "Solid-solution Assemblage %d not found.");
  // Without kinetics only the pointer is cleared. The flag stays, so a later call with kinetics
  // finds the reactants again.
  if (with_kinetics && use.kinetics.in_use)
    use.kinetics.entity = find_or_stop(run, e.kinetics_list, cell, "KINETICS %d not found.");
  else
    use.kinetics.entity = nullptr;
  return OK;
}

int select_and_solve(Run& run, int cell, int mix, bool with_kinetics, int save_number, double fraction) {
  Driver& driver = run.driver;
  select_entities(run, cell, mix, with_kinetics, save_number);
  run.cell_number = cell;
  // The boundary cells of a transport column never reuse a model.
  if (driver.calc_state == STATE_TRANSPORT && (cell == 1 || cell == run.column.transport.cells))
    run.solver.model.new_model_requested = true;
  if (driver.calc_state >= STATE_REACTION) {
    if (total_reaction_step(run, fraction) == NEGATIVE_MOLES) return NEGATIVE_MOLES;
    Model::owned_entities& own = run.solver.model.own;
    run.use.solution.entity = &*own.solution;
    if (run.use.exchange.entity) run.use.exchange.entity = &*own.exchange;
    if (run.use.surface.entity) run.use.surface.entity = &*own.surface;
  }
  model_entities_from_use(run);
  Solver& solver = run.solver;
  solver.calc_state = driver.calc_state;
  int converged = solver.solve(driver.calc_state < STATE_REACTION);
  solver.model.converged_reaction_step =
      converged == TRUE && driver.calc_state == STATE_REACTION ? run.reaction_step_number : 0;
  total_species(solver);
  entities_back_to_use(run);
  return converged == TRUE ? OK : ERROR;
}

bool settings_of_attempt(int attempt, attempt_settings& s) {
  knobs& k = s.knob;
  const knobs user = k;
  // Every retry solves each step by the L1 solver, on which the settings
  // of the classical sequence (tolerance, scaling) act; the later attempts
  // keep the direct steps of the user's settings.
  const bool classical = attempt >= 1 && attempt <= 8;
  if (classical) s.direct_steps = false;
  switch (attempt) {
    case 0:
      return true;
    case 1:
      if (!(user.pe_step_size > 5 || user.step_size > 10)) return false;
      k.step_size = 10;
      k.pe_step_size = 5;
      s.message = c_format("Trying smaller step size, pe step size %g, %g ... \n", 10.0, 5.0);
      break;
    case 2:
      k.diagonal_scale = !user.diagonal_scale;
      s.message = "Trying diagonal scaling ...\n";
      break;
    case 3:
      k.tolerance = user.tolerance * 0.1;
      s.message = c_format("Trying reduced tolerance %g ...\n", k.tolerance);
      break;
    case 4:
      k.tolerance = user.tolerance * 10;
      s.message = c_format("Trying increased tolerance %g ...\n", k.tolerance);
      break;
    case 5:
      k.tolerance = user.tolerance * 0.1;
      k.diagonal_scale = !user.diagonal_scale;
      s.message = c_format("Trying diagonal scaling and reduced tolerance %g ...\n", k.tolerance);
      break;
    case 6:
      s.pure_phase_column_scale = 1e-10;
      s.message = c_format("Trying scaling pure_phase columns %g ...\n", 1e-10);
      break;
    case 7:
      s.pure_phase_column_scale = 1e-10;
      k.diagonal_scale = !user.diagonal_scale;
      s.message = c_format("Trying scaling pure_phase columns and diagonal scale %g ...\n", 1e-10);
      break;
    case 8:
      s.column_scale_limit *= 10;
      s.message = c_format("Trying increased scaling %g ...\n", s.column_scale_limit);
      break;
    case 9:
      // Attempt 1 with the user's linear steps.
      if (!(user.pe_step_size > 5 || user.step_size > 10)) return false;
      k.step_size = 10;
      k.pe_step_size = 5;
      s.message = c_format("Trying smaller step size, pe step size %g, %g, with direct linear steps ... \n", 10.0, 5.0);
      break;
    case 10:
      // A redox front crossed within one step (an oxidant used up) needs
      // pe to move slowly.
      if (!(user.pe_step_size > 2)) return false;
      k.pe_step_size = 2;
      s.message = c_format("Trying smaller pe step size %g ...\n", 2.0);
      break;
    case 11:
      k.tolerance = user.tolerance * 0.01;
      s.message = c_format("Trying reduced tolerance %g ...\n", k.tolerance);
      break;
    case 12:
      if (!(user.scale_pure_phases > 1e-5)) return false;
      k.scale_pure_phases = 1e-5;
      s.message = c_format("Trying scaling pure_phase rows %g ...\n", 1e-5);
      break;
    case 13:
      if (user.delay_mass_water) return false;
      k.delay_mass_water = true;
      s.message = "Trying delayed mass of water ...\n";
      break;
    case 14:
      // The last resort: a result 100 times less precise than by default
      // is better than none; the warning says how it was found.
      if (!(user.convergence_tolerance < 1e-6)) return false;
      k.convergence_tolerance = 1e-6;
      s.message = c_format("Trying increased convergence tolerance %g ...\n", k.convergence_tolerance);
      break;
    default:
      return false;
  }
  k.iterations = 2 * user.iterations;
  return true;
}

int run_with_retries(Run& run, int cell, int mix, bool with_kinetics, int save_number, double fraction) {
  Driver& driver = run.driver;
  Model& model = run.solver.model;
  select_entities(run, cell, mix, with_kinetics, save_number);
  // The run's copies, assigned over those of the previous calculation
  // (a calculation started from within this one has its own).
  std::optional<Run::retry_copies> nested;
  Run::retry_copies& copies = run.retry.busy ? nested.emplace() : run.retry;
  struct hold_copies {
    Run::retry_copies& held;
    explicit hold_copies(Run::retry_copies& c) : held(c) { held.busy = true; }
    ~hold_copies() { held.busy = false; }
  } hold(copies);
  const bool has_pp = run.use.pp_assemblage.entity != nullptr;
  const bool has_ss = run.use.s_s_assemblage.entity != nullptr;
  const bool has_kin = run.use.kinetics.entity != nullptr;
  if (has_pp) copies.pp = *run.use.pp_assemblage.entity;
  if (has_ss) copies.ss = *run.use.s_s_assemblage.entity;
  if (has_kin) copies.kin = *run.use.kinetics.entity;

  // Each attempt solves with its own settings; the run's stay as they are.
  attempt_settings user;
  user.knob = run.settings.knob;
  user.pure_phase_column_scale = model.pure_phase_column_scale;
  user.column_scale_limit = model.column_scale_limit;
  user.direct_steps = run.solver.work.direct_steps;
  int result = ERROR;
  // The total that an attempt's result did not conserve, for the error of
  // a calculation that no attempt solves.
  std::string unbalanced;
  for (int attempt = 0; attempt <= LAST_ATTEMPT; ++attempt) {
    attempt_settings s = user;
    if (!settings_of_attempt(attempt, s)) continue;
    if (attempt >= 1) {
      driver.report_warning(s.message);
      if (has_pp && run.use.pp_assemblage.entity) *run.use.pp_assemblage.entity = copies.pp;
      if (has_ss && run.use.s_s_assemblage.entity) *run.use.s_s_assemblage.entity = copies.ss;
      if (has_kin && run.use.kinetics.entity) *run.use.kinetics.entity = copies.kin;
      model.new_model_requested = true;
    }
    run.solver.knob = s.knob;
    model.pure_phase_column_scale = s.pure_phase_column_scale;
    model.column_scale_limit = s.column_scale_limit;
    run.solver.work.direct_steps = s.direct_steps;
    result = select_and_solve(run, cell, mix, with_kinetics, save_number, fraction);
    model.pure_phase_column_scale = user.pure_phase_column_scale;
    model.column_scale_limit = user.column_scale_limit;
    run.solver.work.direct_steps = user.direct_steps;
    if (result == OK || result == NEGATIVE_MOLES) break;
    if (unbalanced.empty()) unbalanced = run.solver.unbalanced;
    driver.output_stream.print("Numerical method failed with this set of convergence parameters.\n");
  }
  if (result == ERROR) {
    // The input of the failed calculation, and its state, for the user to inspect.
    write_error_input(run);
    report_unconverged(run.solver);
    report_failure_causes(run.solver);
    if (!unbalanced.empty())
      driver.report_error(c_format("An attempt converged to a result that does not conserve %s: its totals are not "
                                   "those that went into the calculation.",
                                   unbalanced.c_str()),
                          NONFATAL);
    total_species(run.solver);
    print_flags& p = run.settings.print;
    p.all = p.totals = p.species = p.saturation_indices = p.use = true;
    p.exchange = run.use.exchange.entity != nullptr;
    p.surface = run.use.surface.entity != nullptr;
    p.pure_phase = run.use.pp_assemblage.entity != nullptr;
    p.gas_phase = run.use.gas_phase.entity != nullptr;
    p.solid_solutions = run.use.s_s_assemblage.entity != nullptr;
    p.reaction = run.use.irrev.entity != nullptr;
    p.mix = run.use.mix.entity != nullptr;
    print_results(run);
    driver.report_error("Numerical method failed on all combinations of convergence parameters", FATAL);
  }
  return result == NEGATIVE_MOLES ? NEGATIVE_MOLES : OK;
}

namespace {

// The amounts of the cell's pure phases, gas components and solid-solution
// components, in this order, while an interval is integrated: afterwards
// the entities carry their amounts of the start of the interval (the
// results live in the solved model and are stored by the caller).
void hold_amounts(pp_assemblage* pp, gas_phase* gas, s_s_assemblage* ss, bool restore, std::vector<double>& held) {
  // The position starts at zero in each call, so one held list can be restored into several sets
  // of entities. With two phases and one gas component the list is phase, phase, gas; a restore
  // must meet the same entities in the same order.
  size_t i = 0;
  auto keep = [&](double& amount) {
    if (!restore) held.push_back(amount);
    else if (i < held.size()) amount = held[i++];
  };
  if (!restore) held.clear();
  if (pp)
    for (pure_phase& p : pp->pure_phases) {
      keep(p.moles);
      // With the moles back at the start of the interval, no change is left to report for the
      // phase.
      if (restore) p.delta = 0;
    }
  if (gas)
    for (gas_component& c : gas->components) keep(c.moles);
  if (ss)
    for (s_s& s : ss->s_s)
      for (s_s_component& c : s.components) keep(c.moles);
}

// Looks the entities up in the store by cell, so holding and restoring reach the same ones
// whatever the slots point at. The in_use test leaves out an entity that merely shares the cell's
// number.
void hold_reactant_amounts(Run& run, int cell, bool restore, std::vector<double>& held) {
  entity_store& e = run.entities;
  const use_record& use = run.use;
  pp_assemblage* pp = use.pp_assemblage.in_use ? e.pp_assemblages.find(cell) : nullptr;
  gas_phase* gas = use.gas_phase.in_use ? e.gas_phases.find(cell) : nullptr;
  s_s_assemblage* ss = use.s_s_assemblage.in_use ? e.s_s_assemblages.find(cell) : nullptr;
  hold_amounts(pp, gas, ss, restore, held);
  // The solved model's copies too: the result blocks show the interval's
  // start beside the amounts the unknowns hold at its end.
  Model& model = run.solver.model;
  // Each kind that was held must also exist in the model, or the list would shift: with the phases
  // missing, the gas components would receive the phases' moles. For the same reason a kind that
  // was not held is passed as null.
  if (restore && (!pp || model.pp_assemblage) && (!gas || model.gas_phase) && (!ss || model.s_s_assemblage))
    hold_amounts(pp ? model.pp_assemblage : nullptr, gas ? model.gas_phase : nullptr,
                 ss ? model.s_s_assemblage : nullptr, true, held);
}

}  // namespace

int run_interval(Run& run, int cell, double time_step, int mix, double fraction) {
  run.time_step = time_step;
  int state = run.driver.calc_state;
  // Number under which the solution is saved. Advection and dispersion use -2, stagnant mixing in
  // cell 3 uses -5, and otherwise it is the cell itself. The negative numbers leave the cell's own
  // solution in place.
  int save_number = state == STATE_ADVECTION ? -2 : cell;
  bool with_kinetics = false;
  // Kinetics need a positive time step. A reaction goes by the flag already set, but a column must
  // look in the store, because its flag may still describe the previous cell.
  if (time_step > 0) {
    if (state == STATE_REACTION) with_kinetics = run.use.kinetics.in_use;
    else if (state == STATE_TRANSPORT || state == STATE_ADVECTION)
      with_kinetics = run.entities.kinetics_list.find(cell) != nullptr;
  }
  if (state == STATE_TRANSPORT) {
    if (mix == MIX_DISPERSION) save_number = -2;
    else if (mix == MIX_STAGNANT) save_number = -2 - cell;
  }
  if (!with_kinetics) {
    run_with_retries(run, cell, mix, false, save_number, fraction);
    return OK;
  }
  const bool column = state == STATE_TRANSPORT || state == STATE_ADVECTION;
  // The slots must describe this cell before its amounts are held below. In a reaction the flags
  // were set by the caller.
  if (column) select_entities(run, cell, mix, true, save_number);
  kinetics* k = find_or_stop(run, run.entities.kinetics_list, cell, "KINETICS %d not found.");
  // Amounts at the start, for the difference taken at the end: a reactant falling from 0.010 to
  // 0.007 gets 0.003 moles, and one that grows gets a negative value.
  std::vector<double> m_interval;
  for (const kinetic_reactant& r : k->components) m_interval.push_back(r.m);
  print_flags& print = run.settings.print;
  const bool all = print.all;
  // Switched off while the interval is integrated and put back afterwards.
  print.all = false;
  std::vector<double> held;
  hold_reactant_amounts(run, cell, false, held);
  // In a column the first solve of the interval mixes and saves under the
  // save number; every later solve of the interval reacts that solution.
  struct interval_source {
    Run& run;
    bool on;
    // Resets the number if the integration is left by an exception, so that later cells do not
    // read this interval's solution.
    ~interval_source() {
      if (on) run.interval_solution = 0;
    }
  } source{run, column && save_number != cell};
  // A dispersion step in cell 3 saves under -2, so the redirection is on. A transport step without
  // mixing saves under 3 and needs none.
  if (source.on) run.interval_solution = save_number;
  integrate_kinetics(run, cell, time_step, mix, save_number, fraction);
  source.on = false;
  run.interval_solution = 0;
  // Has to follow the integration, which works on these amounts, and uses the list filled before
  // it.
  hold_reactant_amounts(run, cell, true, held);
  print.all = all;
  // The moles of reaction of the interval: what the result blocks print and
  // the rate functions see afterwards.
  for (size_t i = 0; i < k->components.size() && i < m_interval.size(); ++i)
    k->components[i].moles = m_interval[i] - k->components[i].m;
  return OK;
}

}  // namespace velquar
