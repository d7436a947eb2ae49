// Advection: every shift moves each solution one cell on (solution 0 enters
// cell 1, the solution of the last cell leaves the column), then every cell
// reacts with its own reactants.
#include "base/cformat.h"
#include "output/print_results.h"
#include "output/punch.h"
#include "run/batch.h"
#include "run/reaction_run.h"
#include "run/run.h"
#include "solver/solver.h"
#include "transport/transport.h"

namespace velquar {

int run_advection(Run& run) {
  Driver& driver = run.driver;
  advection_settings& a = run.column.advection;
  entity_store& e = run.entities;
  driver.calc_state = STATE_ADVECTION;
  const int n = a.cells;

  const int errors_before = driver.input_error_count;
  for (int i = 0; i <= n; ++i)
    if (e.solutions.find(i) == nullptr)
      driver.input_error(c_format("Solution %d is needed for advection, but is not defined.", i));
  if (!(a.time_step > 0)) {
    bool kinetics = false;
    for (int i = 1; i <= n && !kinetics; ++i) kinetics = e.kinetics_list.find(i) != nullptr;
    if (kinetics) driver.input_error("KINETIC reaction(s) defined, but time_step is not defined in ADVECTION keyword.");
  }
  if (driver.input_error_count > errors_before) driver.report_error("Program terminating due to input errors.", FATAL);

  Model& model = run.solver.model;
  model.new_model_requested = true;
  run.interval_start_time = 0;
  run.reaction_step_total = 1;
  a.shift = 1;
  const bool log = run.settings.knob.logfile;
  const print_flags& print = run.settings.print;
  for (int s = 1; s <= a.shifts; ++s) {
    a.shift = s;
    driver.status.shift = s;
    driver.show_status(0, nullptr);
    const double pore_volumes = n > 0 ? static_cast<double>(s) / n : 0.0;
    if (log)
      driver.log_stream.print("\nBeginning of advection time step %d, cumulative pore volumes %f.\n", s, pore_volumes);
    if (print.all && print.use)
      driver.output_stream.print("Beginning of advection time step %d, cumulative pore volumes %f.\n", s,
                                 pore_volumes);
    for (int f = n; f >= 1; --f) e.solutions.copy_to_number(f - 1, f, driver, driver.simulation_number);
    for (int i = 1; i <= n; ++i) {
      run.cell_number = i;
      run_interval(run, i, a.time_step, MIX_TRUE, 1.0);
      if (a.time_step_defined) run.current_sim_time = run.interval_start_time + a.time_step;
      if (log) driver.log_stream.print("\nCell %d.\n\n", i);
      if (print.all && print.use) driver.output_stream.print("\nCell %d.\n\n", i);
      const size_t c = static_cast<size_t>(i - 1);
      if (s % a.punch_frequency == 0 && c < a.punch_cells.size() && a.punch_cells[c]) write_punch_row(run);
      if (s % a.print_frequency == 0 && c < a.print_cells.size() && a.print_cells[c]) print_results(run);
      // The result of cell i - 1 is stored only now, so that every cell has
      // reacted the shifted solutions of this shift.
      if (i > 1) e.solutions.copy_to_number(-2, i - 1, driver, driver.simulation_number);
      save_results(run);
    }
    if (n >= 1) e.solutions.copy_to_number(-2, n, driver, driver.simulation_number);
    run.interval_start_time += a.time_step;
  }
  run.column.initial_time += run.interval_start_time;
  free_model_arrays(model);
  model.new_model_requested = true;
  return OK;
}

}  // namespace velquar
