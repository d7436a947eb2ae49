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

struct punch_settings {
  bool active = false;
  bool new_headings = false;
  Stream file;
  std::string file_name;
  std::vector<memory_file> finished_in_memory;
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
  bool high_precision = false;
  bool user_punch = true;
};

struct Settings {
  print_flags print;
  knobs knob;
  punch_settings punch;
  // Warning switches of the ADVECTION and TRANSPORT blocks; both start on.
  bool advection_warnings = true;
  bool transport_warnings = true;
  // The files the input names (selected output, dump) are written into
  // memory instead: a program that embeds the run takes them from there.
  bool files_in_memory = false;
};

}  // namespace velquar
