// The column of an ADVECTION or TRANSPORT calculation: the settings of the
// blocks that define it, the records of its cells and its clock.
#pragma once

#include <string>
#include <vector>

#include "base/stream.h"
#include "chem/entities.h"

namespace velquar {

// Settings of the ADVECTION block.
struct advection_settings {
  int defined_line = 0;          // line of the input of the last ADVECTION block (0: none)
  int cells = 0;
  int shifts = 0;
  double time_step = 0;          // [s] per shift, for kinetics
  bool time_step_defined = false;
  int print_frequency = 1;
  int punch_frequency = 1;
  std::vector<bool> print_cells;  // one flag per cell, index cell - 1
  std::vector<bool> punch_cells;
  int shift = 0;                  // shift in progress (STEP_NO)
  long cells_reused = 0;          // cell calculations taken from an alike cell's of the same shift
};

// One record of the transport column: mobile cells 1..n, the record after
// the last cell, then the stagnant cells of each layer (index = number - 1).
struct transport_cell {
  double length = 1;      // [m]
  double mid_cell_x = 0;  // distance of the cell centre from the inlet [m]
  double disp = 0;        // dispersivity [m]
  double temp = 25;       // [degC]
  bool punch = true;
  bool print = true;
};

enum boundary_condition : int { BC_CONSTANT = 1, BC_CLOSED = 2, BC_FLUX = 3 };

// Settings of the TRANSPORT block; they persist from one block to the next.
struct transport_settings {
  int defined_line = 0;       // line of the input of the last TRANSPORT block (0: none)
  int blocks_read = 0;        // TRANSPORT blocks read so far (column "sim")
  int cells = 1;              // n, mobile cells
  int previous_cells = 0;     // n of the block before
  int shifts = 1;
  int direction = 1;          // 1 forward, -1 back, 0 diffusion only
  double timest = 0;          // [s] per shift
  double diffc = 3e-10;       // diffusion coefficient D [m2/s]
  int bc_first = BC_FLUX;
  int bc_last = BC_FLUX;
  double tempr = 2;           // temperature retardation factor R
  double heat_diffc = -0.1;   // heat diffusion coefficient Dh [m2/s]; below 0: unset (equal to D)
  int stagnant = 0;           // S, stagnant layers
  double exchange_factor = 0; // alpha [1/s]
  double porosity_mobile = 0;
  double porosity_immobile = 0;
  int print_frequency = 1;
  int punch_frequency = 1;
  bool dump = false;
  std::string dump_file_name = "velquar.dmp";
  int dump_frequency = 0;
  int restart_shift = 1;
  bool correct_disp = false;
  std::vector<transport_cell> cell;  // n (S + 1) + 1 records

  int shift = 0;              // shift in progress (STEP_NO); 0 while the initial solutions equilibrate
  bool running = false;       // a transport calculation is in progress
  long cells_reused = 0;      // cell calculations taken from an identical cell's in the same run

  // Interface factors of one mixing run (index 0: inlet, n: outlet).
  std::vector<double> mix_factor;
  std::vector<double> heat_factor;
  // Dispersion mixes, one per mobile cell (index cell - 1): the transport's
  // own, so that they never clash with the mixes of the user or of the
  // stagnant exchange.
  std::vector<mix> dispersion_mixes;
  double stagnant_mixf = 0, stagnant_mixf_m = 0;        // solute exchange factors
  double stagnant_heat_mixf = 0, stagnant_heat_mixf_m = 0;

  transport_cell& at(int number) { return cell[static_cast<size_t>(number - 1)]; }
  bool has_record(int number) const { return number >= 1 && static_cast<size_t>(number) <= cell.size(); }
  // The stagnant exchange of one layer with exchange factor alpha is on.
  bool stagnant_mixing() const { return stagnant == 1 && exchange_factor > 0; }
  // The temperature of a cell in a transport calculation: its stored
  // temperature relaxed towards that of the summed solutions by the
  // retardation factor (heat stored in the solid). Returns `summed` before
  // the first shift and outside the column's records.
  double cell_temperature(int number, double summed) {
    if (shift <= 0 || number <= 0 || number == cells + 1 || !has_record(number)) return summed;
    transport_cell& c = at(number);
    c.temp += (summed - c.temp) / tempr;
    return c.temp;
  }
};

struct column_settings {
  advection_settings advection;
  transport_settings transport;
  double initial_time = 0;  // [s] time at the start of the simulation
  Stream dump_stream;       // the dump file while dumping is on
};

}  // namespace velquar
