// Run-wide settings of the PRINT, KNOBS and SELECTED_OUTPUT blocks. They
// start at their defaults for every run and persist across simulations.
#pragma once

#include <string>
#include <vector>

#include "base/stream.h"

namespace velquar {

// One switch per result block or output feature; all on at start.
struct print_flags {
  bool all = true;  // master switch of the result blocks
  bool gas_phase = true;
  bool pure_phase = true;
  bool surface = true;
  bool exchange = true;
  bool totals = true;
  bool eh = true;
  bool species = true;
  bool saturation_indices = true;
  bool reaction = true;
  bool mix = true;
  bool use = true;
  bool selected_output = true;
  bool status = true;
  bool inverse = true;
  bool kinetics = true;
  bool dump = true;
  bool user_print = true;
  bool solid_solutions = true;
  bool headings = true;
  bool user_graph = true;
  bool echo_input = true;
};

// Convergence parameters and debugging switches of the solver.
struct knobs {
  int iterations = 100;
  double tolerance = 1e-15;
  double step_size = 100;
  double pe_step_size = 10;
  double scale_pure_phases = 1;
  bool diagonal_scale = false;
  bool debug_model = false;
  bool debug_prep = false;
  bool debug_set = false;
  bool debug_inverse = false;
  bool logfile = false;
  bool debug_diffuse_layer = false;
  bool delay_mass_water = false;
  double convergence_tolerance = 1e-8;
};

struct master;
struct species;
struct phase;

// One name of a selected-output list; the record it names is looked up when
// the heading row is written (null when not found).
struct punch_item {
  std::string name;
  const struct master* master = nullptr;
  const struct species* species = nullptr;
  const struct phase* phase = nullptr;
};

// A selected-output file written into memory, finished when the input named
// another file.
struct memory_file {
  std::string name;
  std::string text;
};

// One table of a clean selected-output file: the file that holds it and
// its columns (none yet while the file waits for its first heading row).
struct clean_table {
  std::string base;       // the -clean_file name it was begun under
  std::string file_name;  // that name, or the name numbered (NAME-2.ext, ...)
  std::vector<std::string> columns;
  bool has_columns = false;
  char separator = '\t';
};

// SELECTED_OUTPUT -clean_file: the rows once more, for programs that read
// tables: full names, plain numbers, empty cells for missing values, and
// each set of columns a table of its own in a file of its own.
struct clean_output {
  std::string base;       // the name given; empty: no clean file
  char separator = '\t';
  Stream file;            // the table open for writing
  int open = -1;          // its index in `tables`
  std::vector<clean_table> tables;  // every table of the run, in the order begun
  int rows_table = -1;    // the table of the calculations' rows
  int inverse_table = -1; // the table of the inverse models being found
  size_t user_punch_columns = 0;  // of the rows: USER_PUNCH values kept
  bool user_punch_warned = false;  // of values beyond the headings given
  // A cell worker's: its rows are gathered in memory for the main run.
  bool worker = false;
  // The row being written: its text, its cells so far and the USER_PUNCH
  // values it has taken.
  bool writing = false;
  std::string row;
  size_t cells = 0;
  size_t user_punch_values = 0;
};

struct punch_settings {
  bool active = false;
  bool new_headings = false;
  Stream file;
  std::string file_name;
  // The selected-output files opened in this run (as opened, paths made
  // plain): one named again is continued, not emptied.
  std::vector<std::string> files_opened;
  std::vector<memory_file> finished_in_memory;
  clean_output clean;
  std::vector<punch_item> totals;
  std::vector<punch_item> molalities;
  std::vector<punch_item> activities;
  std::vector<punch_item> pure_phases;
  std::vector<punch_item> si;
  std::vector<punch_item> gases;
  std::vector<punch_item> kinetics;
  std::vector<punch_item> s_s;
  bool inverse = true;
  bool sim = true;
  bool state = true;
  bool soln = true;
  bool dist = true;
  bool time = true;
  bool step = true;
  bool rxn = false;
  bool temp = false;
  bool ph = true;
  bool pe = true;
  bool alk = false;
  bool mu = false;
  bool water = false;
  bool charge_balance = false;
  bool percent_error = false;
  bool osmotic = false;  // the osmotic coefficient of the Pitzer model
  bool high_precision = false;
  bool user_punch = true;
};

// A point of a chart series.
struct chart_point {
  double x = 0;
  double y = 0;
};

// USER_GRAPH n: a chart drawn as an SVG file from the points that its BASIC
// program plots (its program is kept with the run's other programs).
struct user_graph {
  int number = 1;
  std::string title;       // -chart_title; the block's description when not given
  std::string x_title;     // -axis_titles
  std::string y_title;
  std::string file_name;   // -file; empty: chosen when the calculations begin
  bool file_given = false;
  std::vector<std::string> headings;  // of the series, in the order PLOT_XY gives them
  bool active = true;
  bool initial_solutions = false;  // plot the initial calculations too
  // The points of each series, in the order plotted.
  std::vector<std::vector<chart_point>> series;
  bool unsaved = false;  // points plotted since the file was written
  std::string written_file;  // the file last written; empty: none yet
};

struct Settings {
  print_flags print;
  knobs knob;
  punch_settings punch;
  // The charts of USER_GRAPH blocks, in the order first defined.
  std::vector<user_graph> user_graphs;
  // Warning switches of the ADVECTION and TRANSPORT blocks; both start on.
  bool advection_warnings = true;
  bool transport_warnings = true;
  // The files the input names (selected output, dump) are written into
  // memory instead: a program that embeds the run takes them from there.
  bool files_in_memory = false;
};

}  // namespace velquar
