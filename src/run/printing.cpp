#include "run/printing.h"

#include "output/input_writer.h"
#include "output/print_results.h"
#include "output/punch.h"
#include "run/embedding.h"
#include "run/run.h"
#include "run/user_graphs.h"

namespace velquar {

print_position position_of(const Run& run) {
  print_position at;
  at.cell = run.cell_number;
  at.sim_time = run.current_sim_time;
  at.time_step = run.time_step;
  at.step_amount = run.step_amount;
  at.reaction_step = run.reaction_step_number;
  at.incremental = run.incremental_reactions;
  const transport_settings& t = run.column.transport;
  at.transport_simulation = t.blocks_read;
  at.transport_shift = t.shift;
  at.advection_shift = run.column.advection.shift;
  at.advection_time_step_defined = run.column.advection.time_step_defined;
  at.initial_time = run.column.initial_time;
  at.has_distance = t.has_record(run.cell_number);
  if (at.has_distance) at.distance = t.cell[static_cast<size_t>(run.cell_number - 1)].mid_cell_x;
  return at;
}

int print_results(Run& run) {
  return print_results(run.driver, run.solver, run.entities, run.use, run.settings, position_of(run),
                       [&run] { run_user_print(run); });
}

int write_punch_headings(Run& run) {
  begin_user_graphs(run);
  return write_punch_headings(run.settings, run.db, run.driver, run.basic.user_punch_headings);
}

int write_punch_row(Run& run) {
  const int rc = write_punch_row(run.settings.punch.file, run.settings, run.driver, run.db, run.solver.model,
                                 run.entities, run.use, position_of(run), [&run] { run_user_punch(run); });
  run_user_graphs(run);
  return rc;
}

void write_error_input(Run& run) {
  write_error_input(run.error_input_file_name, run.driver, run.entities, run.solver.model, run.use);
}

}  // namespace velquar
