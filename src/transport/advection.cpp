// Advection: every shift moves each solution one cell on (solution 0 enters
// cell 1, the solution of the last cell leaves the column), then every cell
// reacts with its own reactants.
#include <functional>
#include <memory>
#include <vector>

#include "base/cformat.h"
#include "run/batch.h"
#include "run/printing.h"
#include "run/reaction_run.h"
#include "run/located_at.h"
#include "run/run.h"
#include "solver/solver.h"
#include "transport/cell_pool.h"
#include "transport/transport.h"

namespace velquar {

namespace {

// Cell i of a shift on worker w: reacts the solution shifted into it (or
// the mix of its number).
void advection_cell(const Run& run, Run& w, int i, cell_result& r) {
  const advection_settings& a = run.column.advection;
  const int s = a.shift;
  const print_flags& print = run.settings.print;
  try {
    std::vector<int> solutions{i};
    if (const mix* m = run.entities.mixes.find(i))
      for (const mix_component& c : m->components) solutions.push_back(c.solution_number);
    load_cell_entities(run, w, solutions, {i}, STATE_ADVECTION);
    keep_cell_model(w.solver.model, STATE_ADVECTION);
    w.cell_number = i;
    run_interval(w, i, a.time_step, MIX_TRUE, 1.0);
    if (a.time_step_defined) w.current_sim_time = w.interval_start_time + a.time_step;
    if (w.settings.knob.logfile) w.driver.log_stream.print("\nCell %d.\n\n", i);
    if (print.all && print.use) w.driver.output_stream.print("\nCell %d.\n\n", i);
    const size_t c = static_cast<size_t>(i - 1);
    if (s % a.punch_frequency == 0 && c < a.punch_cells.size() && a.punch_cells[c]) write_punch_row(w);
    if (s % a.print_frequency == 0 && c < a.print_cells.size() && a.print_cells[c]) print_results(w);
    save_results(w);
    collect_cell(w, i, -2, r);
    collect_cell_texts(w, r);
  } catch (...) {
    // A failed cell is calculated again on the main thread, which reports it.
    r.ok = false;
  }
}

// The cells of one shift on the pool: each reacts the solution shifted
// into it (or the mix of its number); false when they must be calculated
// on this thread instead (a cell failed, or a program PUT values).
// A cell alike an earlier one of the shift (`reuse`: no rate reads the cell)
// takes its result, unless it prints or punches or reacts a mix.
bool advection_cells_on_pool(Run& run, cell_pool& pool, std::vector<cell_result>& results, bool& order_dependent,
                             bool reuse, alike_cells& alike) {
  advection_settings& a = run.column.advection;
  const int n = a.cells;
  results.resize(static_cast<size_t>(n));
  for (cell_result& r : results) r.restart();
  for (int w = 0; w < pool.size(); ++w) pool.worker(w).column.advection = a;
  const size_t count = static_cast<size_t>(n);
  alike.start(count);
  const print_flags& print = run.settings.print;
  if (reuse && !(print.all && print.use) && !run.settings.knob.logfile)
    for (size_t c = 0; c < count; ++c) {
      const int i = static_cast<int>(c) + 1;
      const bool punches = a.shift % a.punch_frequency == 0 && c < a.punch_cells.size() && a.punch_cells[c];
      const bool prints = a.shift % a.print_frequency == 0 && c < a.print_cells.size() && a.print_cells[c];
      if (punches || prints || run.entities.mixes.find(i) != nullptr) continue;
      cell_input in;
      in.solutions[1] = run.entities.solutions.find(i);
      in.step = a.time_step;
      gather_cell_reactants(run.entities, i, in);
      alike.add(c, in);
    }
  std::function<void(Run&, int)> work = [&](Run& w, int item) {
    if (alike.of(static_cast<size_t>(item)) < 0) advection_cell(run, w, item + 1, results[static_cast<size_t>(item)]);
  };
  pool.run(n, work, [&](int item, std::vector<cell_result*>& out) { out.push_back(&results[static_cast<size_t>(item)]); });
  a.cells_reused += alike.take_results(
      results, [&](size_t c) { advection_cell(run, pool.worker(0), static_cast<int>(c) + 1, results[c]); });
  for (const cell_result& r : results)
    if (!r.ok || r.order_dependent) {
      order_dependent = r.order_dependent;
      return false;
    }
  for (int i = 1; i <= n; ++i) commit_cell_result(run, i, results[static_cast<size_t>(i - 1)]);
  if (a.time_step_defined) run.current_sim_time = run.interval_start_time + a.time_step;
  return true;
}

}  // namespace

int run_advection(Run& run) {
  Driver& driver = run.driver;
  advection_settings& a = run.column.advection;
  entity_store& e = run.entities;
  driver.calc_state = STATE_ADVECTION;
  const int n = a.cells;

  const int errors_before = driver.input_error_count;
  {
    located_at where(run, a.defined_line);
    for (int i = 0; i <= n; ++i)
      if (e.solutions.find(i) == nullptr)
        driver.input_error(c_format("Solution %d is needed for advection, but is not defined.", i));
    if (!(a.time_step > 0)) {
      bool kinetics = false;
      for (int i = 1; i <= n && !kinetics; ++i) kinetics = e.kinetics_list.find(i) != nullptr;
      if (kinetics)
        driver.input_error("KINETIC reaction(s) defined, but time_step is not defined in ADVECTION keyword.");
    }
  }
  if (driver.input_error_count > errors_before) driver.report_error("Program terminating due to input errors.", FATAL);

  Model& model = run.solver.model;
  model.new_model_requested = true;
  run.interval_start_time = 0;
  run.reaction_step_total = 1;
  a.shift = 1;
  const bool log = run.settings.knob.logfile;
  std::unique_ptr<cell_pool> pool;
  std::vector<cell_result> results;  // kept from shift to shift with the storage of their records
  alike_cells alike;
  const bool reuse = !rates_read_the_cell(e.rates);
  a.cells_reused = 0;
  bool serial = false;
  const print_flags& print = run.settings.print;
  driver.status.shifts = a.shifts;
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
    if (!serial) {
      if (!pool) pool = std::make_unique<cell_pool>(run, run.threads);
      bool order_dependent = false;
      if (advection_cells_on_pool(run, *pool, results, order_dependent, reuse, alike)) {
        run.interval_start_time += a.time_step;
        continue;
      }
      // With PUT the cells see each other's values: one thread from here on.
      serial = order_dependent;
    }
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
