// The dump file: the state of a transport column written as input text, so
// that a later run restarts from it.
#include "base/cformat.h"
#include "output/input_writer.h"
#include "run/run.h"
#include "transport/transport.h"

namespace velquar {

void write_dump(Run& run) {
  transport_settings& t = run.column.transport;
  if (!t.dump || !run.settings.print.dump) return;
  // Rewritten from its start each time.
  run.column.dump_stream.close();
  run.column.dump_stream =
      run.settings.files_in_memory ? Stream::to_memory() : Stream::open(t.dump_file_name, "w");
  Stream& out = run.column.dump_stream;
  if (!out.is_open()) {
    run.driver.report_error(c_format("Can't open file, %s.", t.dump_file_name.c_str()), NONFATAL);
    return;
  }
  out.print("# Dumpfile\n# Transport simulation %d.  Shift %d.\n#\n", t.blocks_read, t.shift);
  const int n = t.cells;
  for (int i = 0; i <= (t.stagnant + 1) * n + 1; ++i) {
    write_reaction_block(run.entities, out, i);
    write_kinetics_block(run.entities, out, i);
    out.print("END\n");
    write_solution_block(run.entities, out, i);
    write_equilibrium_phases_block(run.entities, out, i);
    write_exchange_block(run.entities, out, i);
    write_surface_block(run.entities, out, i);
    write_gas_phase_block(run.entities, run.solver.model, out, i);
    write_solid_solutions_block(run.entities, out, i);
    out.print("END\n");
  }
  const knobs& k = run.settings.knob;
  out.print("KNOBS\n");
  out.print("\t-iter%15d\n", k.iterations);
  out.print("\t-tol %15.3e\n", k.tolerance);
  out.print("\t-step%15.3e\n", k.step_size);
  out.print("\t-pe_s%15.3e\n", k.pe_step_size);
  out.print("\t-diag      %s\n", k.diagonal_scale ? "true" : "false");

  const punch_settings& p = run.settings.punch;
  out.print("SELECTED_OUTPUT\n");
  out.print("\t-file  %-15s\n", "sel_o$$$.prn");
  auto names = [&](const char* option, const std::vector<punch_item>& list) {
    if (list.empty()) return;
    out.print("%s", option);
    for (const punch_item& item : list) out.print("  %s", item.name.c_str());
    out.print("\n");
  };
  names("\t-tot ", p.totals);
  names("\t-mol ", p.molalities);
  names("\t-act ", p.activities);
  names("\t-equ ", p.pure_phases);
  names("\t-si ", p.si);
  names("\t-gas ", p.gases);
  names("\t-solid_solutions ", p.s_s);
  names("\t-kin ", p.kinetics);
  // The switches of the columns, so that a restart writes the same rows.
  auto tf = [](bool b) { return b ? "true" : "false"; };
  out.print("\t-sim %s\n\t-state %s\n\t-soln %s\n\t-dist %s\n\t-time %s\n\t-step %s\n", tf(p.sim), tf(p.state),
            tf(p.soln), tf(p.dist), tf(p.time), tf(p.step));
  out.print("\t-pH %s\n\t-pe %s\n\t-reaction %s\n\t-temperature %s\n\t-alkalinity %s\n", tf(p.ph), tf(p.pe),
            tf(p.rxn), tf(p.temp), tf(p.alk));
  out.print("\t-ionic_strength %s\n\t-water %s\n\t-charge_balance %s\n\t-percent_error %s\n", tf(p.mu), tf(p.water),
            tf(p.charge_balance), tf(p.percent_error));
  out.print("\t-high_precision %s\n", tf(p.high_precision));

  out.print("TRANSPORT\n");
  out.print("\t-cells %6d\n", n);
  out.print("\t-shifts%6d%6d\n", t.shifts, t.direction);
  out.print("\t-output_frequency %6d\n", t.print_frequency);
  out.print("\t-selected_output_frequency %6d\n", t.punch_frequency);
  out.print("\t-bcon  %6d%6d\n", t.bc_first, t.bc_last);
  out.print("\t-timest %13.5e\n", t.timest);
  out.print("\t-diffc  %13.5e\n", t.diffc);
  out.print("\t-tempr  %13.5e\n", t.tempr);
  // The heat diffusion coefficient and the stagnant zones, which the
  // restarted run needs as well.
  out.print("\t-thermal_diffusion %13.5e %13.5e\n", t.tempr, t.heat_diffc);
  if (t.stagnant > 0)
    out.print("\t-stagnant %d %13.5e %13.5e %13.5e\n", t.stagnant, t.exchange_factor, t.porosity_mobile,
              t.porosity_immobile);
  out.print("\t-correct_disp %s\n", t.correct_disp ? "True" : "False");
  auto cell_values = [&](const char* option, bool lengths) {
    out.print("%s", option);
    for (int i = 1; i <= n; ++i) {
      out.print("%12.3e", lengths ? t.at(i).length : t.at(i).disp);
      if ((i - 1) % 8 == 0 && i > 1 && i < n) out.print("\n");
    }
    out.print("\n");
  };
  cell_values("\t-length\n", true);
  cell_values("\t-disp\n", false);
  const int records = t.stagnant == 0 ? n : static_cast<int>(t.cell.size());
  auto cell_list = [&](const char* option, bool punch) {
    out.print("%s", option);
    int written = 0;
    for (int c = 1; c <= records; ++c) {
      if (!(punch ? t.at(c).punch : t.at(c).print)) continue;
      out.print("  %d", c);
      if (++written % 20 == 0) out.print("\n");
    }
    out.print("\n");
  };
  cell_list("\t-punch_cells", true);
  cell_list("\t-print_cells", false);
  // Shifts count from the start of this transport: the restart continues
  // the clock from the same initial time.
  out.print("\t-initial_time %.17g\n", run.column.initial_time);
  out.print("\t-dump            $$$.dmp\n");
  out.print("\t-dump_frequency  %d\n", t.dump_frequency);
  out.print("\t-dump_restart    %d\n", t.shift + 1);
  out.print("END\n");
  out.flush();
}

}  // namespace velquar
