// The USER_GRAPH charts of a run: their programs run after each
// calculation that has a selected-output row, and their files.
#pragma once

namespace velquar {

struct Run;

// Before a simulation's calculations: gives each chart without -file its
// default file (output/chart.h) and writes every chart whose file is new,
// so that a file that cannot be written is an input error that stops the
// run before it calculates. Nothing while the run writes into memory.
void begin_user_graphs(Run& run);

// Runs the program of each active chart for the calculation in progress
// (the initial calculations only for a chart with -initial_solutions); the
// points of its PLOT_XY statements are added to the chart. A BASIC error is
// fatal.
void run_user_graphs(Run& run);

}  // namespace velquar
