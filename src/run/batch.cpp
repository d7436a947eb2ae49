#include "run/batch.h"

#include <cmath>

#include "base/cformat.h"
#include "run/initial.h"
#include "run/located_at.h"
#include "run/printing.h"
#include "run/run.h"
#include "run/reaction_run.h"
#include "solver/solver.h"

namespace velquar {

namespace {

// The entity a slot names, or the fatal error `message` naming the USE line
// (or the block) that chose it.
template <class T>
T* find_required(Run& run, entity_list<T>& list, const use_slot<T>& slot, const char* message) {
  located_at where(run, slot.line);
  return find_or_stop(list, slot.number, run.driver, message);
}

// The slot keeps the user's number; the working copy is entity n.
template <class T, class U>
void copy_slot(Run& run, use_slot<U>& slot, entity_list<T>& list, int n) {
  // An unused slot leaves an entity n from an earlier reaction in place, so finding a number -2
  // does not prove that it belongs to this one.
  if (!slot.in_use) return;
  list.copy_to_number(slot.number, n, run.driver, run.driver.simulation_number);
}

}  // namespace

// Reads the working copy, so the copies must exist first; k counts from 1. Without kinetics or
// steps the time is 0.
double batch_time_step(const Run& run, int k) {
  const kinetics* kin = run.entities.kinetics_list.find(-2);
  if (kin == nullptr || kin->steps.empty()) return 0;
  const int c = kin->step_count;
  // A positive count means listed steps. Past the end the last one repeats: with three steps, k =
  // 5 takes the third.
  if (c >= 1) return kin->steps[static_cast<size_t>(std::min(k, std::min(c, static_cast<int>(kin->steps.size()))) - 1)];
  // A negative count divides the first value into equal parts. For 300 s in 3 parts, incremental
  // steps are 100 s each and then 0; otherwise the times are 100, 200 and 300 s from the start,
  // staying at 300 when other reactants have more steps.
  if (c < 0) {
    const int n = -c;
    const double total = kin->steps[0];
    if (run.incremental_reactions) return k <= n ? total / n : 0;
    return k <= n ? total * k / n : total;
  }
  return 0;
}

int select_batch_entities(Run& run) {
  use_record& use = run.use;
  entity_store& e = run.entities;
  use.clear_entities();
  if (run.driver.calc_state <= STATE_INITIAL_GAS) return TRUE;
  if (!use.pp_assemblage.in_use && !use.irrev.in_use && !use.mix.in_use && !use.exchange.in_use &&
      !use.kinetics.in_use && !use.surface.in_use && !use.temperature.in_use && !use.gas_phase.in_use &&
      !use.s_s_assemblage.in_use)
    return FALSE;
  if (!use.solution.in_use && !use.mix.in_use) return FALSE;
  if (use.solution.in_use)
    use.solution.entity = find_required(run, e.solutions, use.solution, "Solution %d not found.");
  if (use.mix.in_use) use.mix.entity = find_required(run, e.mixes, use.mix, "Mixture %d not found.");
  if (use.pp_assemblage.in_use)
    use.pp_assemblage.entity =
        find_required(run, e.pp_assemblages, use.pp_assemblage, "Pure phase assemblage %d not found.");
  if (use.irrev.in_use)
    use.irrev.entity = find_required(run, e.irrevs, use.irrev, "Irreversible reaction %d not found.");
  if (use.exchange.in_use)
    use.exchange.entity = find_required(run, e.exchangers, use.exchange, "Exchange %d not found.");
  if (use.kinetics.in_use)
    use.kinetics.entity = find_required(run, e.kinetics_list, use.kinetics, "Kinetics %d not found.");
  if (use.surface.in_use)
    use.surface.entity = find_required(run, e.surfaces, use.surface, "Surface %d not found.");
  if (use.temperature.in_use)
    use.temperature.entity =
        find_required(run, e.temperatures, use.temperature, "Temperature %d not found.");
  if (use.gas_phase.in_use)
    use.gas_phase.entity = find_required(run, e.gas_phases, use.gas_phase, "Gas_phase %d not found.");
  if (use.s_s_assemblage.in_use)
    use.s_s_assemblage.entity =
        find_required(run, e.s_s_assemblages, use.s_s_assemblage, "s_s_assemblage %d not found.");
  run.solver.model.diffuse_layer_on = false;
  return TRUE;
}

// Gives the working copies number n and points run.save at them, so that save_results stores back
// into the copies. This overwrites the user's save request, which the caller must have kept.
int copy_use_entities(Run& run, int n, bool first_step) {
  use_record& use = run.use;
  entity_store& e = run.entities;
  Driver& driver = run.driver;
  if (use.mix.in_use) e.mixes.copy_to_number(use.mix.number, n, driver, driver.simulation_number);
  if (use.solution.in_use) e.solutions.copy_to_number(use.solution.number, n, driver, driver.simulation_number);
  // Set without a test, because a mix also ends as a solution.
  run.save.solution = {true, n, n};
  copy_slot(run, use.pp_assemblage, e.pp_assemblages, n);
  run.save.pp_assemblage = {use.pp_assemblage.in_use, n, n};
  copy_slot(run, use.exchange, e.exchangers, n);
  run.save.exchange = {use.exchange.in_use, n, n};
  copy_slot(run, use.kinetics, e.kinetics_list, n);
  run.save.kinetics = {use.kinetics.in_use, n, n};
  copy_slot(run, use.surface, e.surfaces, n);
  run.save.surface = {use.surface.in_use, n, n};
  copy_slot(run, use.gas_phase, e.gas_phases, n);
  run.save.gas_phase = {use.gas_phase.in_use, n, n};
  copy_slot(run, use.s_s_assemblage, e.s_s_assemblages, n);
  run.save.s_s_assemblage = {use.s_s_assemblage.in_use, n, n};
  // Steps read the reaction and the temperatures but never change them:
  // their working copies are made once (a reaction may hold 10^5 amounts).
  if (first_step) {
    copy_slot(run, use.irrev, e.irrevs, n);
    copy_slot(run, use.temperature, e.temperatures, n);
  }
  run.solver.model.diffuse_layer_on = false;
  return OK;
}

namespace {

// Copies of saved entity n_user over the rest of its range.
template <class T>
void copy_over_range(entity_list<T>& list, const save_slot& slot, Driver& driver) {
  // Entity n_user is already stored, so copying starts one after it: a range 5-8 copies 5 to 6, 7
  // and 8, and a single number copies nothing.
  for (int n = slot.n_user + 1; n <= slot.n_user_end; ++n)
    list.copy_to_number(slot.n_user, n, driver, driver.simulation_number);
}

}  // namespace

// Stores the results wherever run.save points: the working copies between steps, the user's ranges
// at the end. The solver's model must still hold the results.
int save_results(Run& run) {
  save_request& save = run.save;
  Driver& driver = run.driver;
  entity_store& e = run.entities;
  if (save.solution.save) {
    // The working solution keeps its description; one saved under another number is named after
    // the simulation.
    if (save.solution.n_user != -2 || run.reaction_step_number == run.reaction_step_total)
      run.solver.model.description = save.solution.n_user == -2 ? run.solver.model.description
                                                         : c_format("Solution after simulation %d.", driver.simulation_number);
    store_solution_result(run, save.solution.n_user);
    copy_over_range(e.solutions, save.solution, driver);
  }
  if (save.pp_assemblage.save) {
    store_pp_result(run, save.pp_assemblage.n_user);
    copy_over_range(e.pp_assemblages, save.pp_assemblage, driver);
  }
  if (save.s_s_assemblage.save) {
    store_s_s_result(run, save.s_s_assemblage.n_user);
    copy_over_range(e.s_s_assemblages, save.s_s_assemblage, driver);
  }
  if (save.exchange.save) {
    store_exchange_result(run, save.exchange.n_user);
    copy_over_range(e.exchangers, save.exchange, driver);
  }
  if (save.surface.save) {
    store_surface_result(run, save.surface.n_user);
    copy_over_range(e.surfaces, save.surface, driver);
  }
  if (save.gas_phase.save) {
    store_gas_result(run, save.gas_phase.n_user);
    copy_over_range(e.gas_phases, save.gas_phase, driver);
  }
  // The kinetics in use is the working copy of a batch reaction, which the
  // integration has brought to the end of the step.
  if (save.kinetics.save && run.use.kinetics.entity) {
    const int from = run.use.kinetics.entity->user_number;
    // Kinetics are copied from the entity itself rather than from the model, and the test keeps it
    // from being copied onto itself between steps.
    for (int n = save.kinetics.n_user; n <= save.kinetics.n_user_end; ++n)
      if (n != from) e.kinetics_list.copy_to_number(from, n, driver, driver.simulation_number);
  }
  return OK;
}

int run_batch_reactions(Run& run) {
  Driver& driver = run.driver;
  use_record& use = run.use;
  driver.calc_state = STATE_REACTION;
  run.solver.model.new_model_requested = true;
  if (select_batch_entities(run) == FALSE) return OK;
  driver.print_heading("Beginning of batch-reaction calculations.");

  int steps = 1;
  if (use.irrev.entity) steps = std::max(steps, std::abs(use.irrev.entity->step_count));
  if (use.kinetics.entity) steps = std::max(steps, std::abs(use.kinetics.entity->step_count));
  if (use.temperature.entity) steps = std::max(steps, std::abs(use.temperature.entity->count_temps));
  run.reaction_step_total = steps;
  driver.status.reaction_steps = steps;

  save_request user_save = run.save;
  copy_use_entities(run, -2, true);
  double time_sum = 0;
  for (int k = 1; k <= steps; ++k) {
    run.reaction_step_number = k;
    driver.status.reaction_step = k;
    if (k > 1 && !run.incremental_reactions) copy_use_entities(run, -2, false);
    if (pp_assemblage* pp = run.entities.pp_assemblages.find_linear(-2))
      for (pure_phase& p : pp->pure_phases) {
        if (p.moles < 0) p.moles = 0;
        p.initial_moles = p.moles;
      }
    if (gas_phase* g = run.entities.gas_phases.find_linear(-2))
      for (gas_component& c : g->components) {
        if (c.moles < 0) c.moles = 0;
        c.initial_moles = c.moles;
      }
    if (s_s_assemblage* ss = run.entities.s_s_assemblages.find_linear(-2))
      for (s_s& s : ss->s_s)
        for (s_s_component& c : s.components) {
          if (c.moles < 0) c.moles = 0;
          c.initial_moles = c.moles;
        }
    if (kinetics* kin = run.entities.kinetics_list.find_linear(-2); kin && use.kinetics.in_use)
      for (kinetic_reactant& r : kin->components) {
        if (r.m < 0) r.m = 0;
        r.initial_moles = r.m;
      }
    if (driver.settings().print.headings) driver.print_heading(c_format("Reaction step %d.", k), false);
    const double time_step = use.kinetics.in_use ? batch_time_step(run, k) : 0;
    bool use_mix = !run.incremental_reactions || k == 1;
    run.interval_start_time = run.incremental_reactions ? time_sum : 0;
    run_interval(run, -2, time_step, use_mix ? MIX_TRUE : MIX_FALSE, 1.0);
    time_sum += time_step;
    run.current_sim_time = run.incremental_reactions ? time_sum : time_step;
    write_punch_row(run);
    print_results(run);
    if (k < steps) save_results(run);
  }
  run.save = user_save;
  save_results(run);
  // A SAVE kinetics holds for the batch reaction of its simulation only.
  run.save.kinetics = save_slot{};
  free_model_arrays(run.solver.model);
  run.solver.model.new_model_requested = true;
  return OK;
}

}  // namespace velquar
