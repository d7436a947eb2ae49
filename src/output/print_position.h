// Where the result being printed stands in its run: the counters that the
// result blocks and the selected-output row show. The caller fills them
// from the run.
#pragma once

namespace velquar {

struct print_position {
  int cell = 0;             // the cell or entity number being calculated
  double sim_time = 0;      // time reached by the calculation; in a column, after initial_time [s]
  double time_step = 0;     // length of the interval just calculated [s]
  double step_amount = 0;   // moles of irreversible reaction added in this step
  int reaction_step = 0;    // the reaction step in progress, from 1
  bool incremental = false; // INCREMENTAL_REACTIONS: each step starts from the one before

  // The column, for the selected-output row of one of its cells.
  int transport_simulation = 0;  // TRANSPORT blocks read so far
  int transport_shift = 0;       // 0 while the initial solutions equilibrate
  int advection_shift = 0;
  bool advection_time_step_defined = false;
  double initial_time = 0;       // the column's clock at the start of the simulation [s]
  bool has_distance = false;     // the cell has a record in the transport column
  double distance = 0;           // of the cell's centre from the inlet [m]
};

}  // namespace velquar
