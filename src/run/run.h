// One run of the program: everything it reads, holds and writes. Two runs
// may live in one process; nothing of a run is global.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run/embedding.h"
#include "chem/database.h"
#include "chem/entities.h"
#include "chem/llnl.h"
#include "chem/notation.h"
#include "base/driver.h"
#include "chem/use.h"
#include "base/settings.h"
#include "run/kinetics.h"
#include "chem/inverse_problems.h"
#include "solver/solver.h"
#include "run/column.h"

namespace velquar {

struct cell_worker_tag {};
class cell_distribution;
struct reading_context;
struct preparation;
class LineReader;

struct Run {
  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  // A run that calculates cells of `main`'s transport column on another
  // thread: it reads main's database, which stays constant while cells are
  // calculated, and holds everything else of its own (settings copied from
  // main, its streams in memory).
  Run(const Run& main, cell_worker_tag);

  Settings settings;
  Driver driver{settings};

  // The chemical database records: the run's own, or those of the run a
  // cell worker calculates for (a worker owns none). Every calculation reads
  // them through `db`, const by type; only the readers and the preparation
  // write them, through the contexts the program makes for them.
 private:
  std::unique_ptr<ChemDatabase> database_storage = std::make_unique<ChemDatabase>();
  friend reading_context make_reading_context(Run& run, LineReader& reader);
  friend preparation make_preparation(Run& run);

 public:
  const ChemDatabase& db = *database_storage;
  llnl_parameters llnl;   // tables of the b-dot aqueous model
  parse_context parse;    // scratch state of the formula and equation parsers
  entity_store entities;  // numbered reactant entities and rates
  Solver solver{db, llnl, driver};  // the calculation in progress
  embedded_basic basic;   // BASIC programs, rate inputs and saved values
  inverse_list inverses;  // INVERSE_MODELING problems

  // Files the program writes on its own; empty: not written. The command
  // names them after its output: NAME.log and NAME.err.inp for NAME.out.
  std::string log_file_name;
  std::string error_input_file_name;

  // File names actually opened.
  std::string input_file_name;
  std::string output_file_name;
  std::string database_file_name;

  // Text of the last TITLE or COMMENT block of the current simulation.
  bool has_title = false;
  std::string title_text;

  use_record use;
  save_request save;

  // INCREMENTAL_REACTIONS: each batch step starts from the previous result.
  bool incremental_reactions = false;

  // Counters of the calculation in progress.
  int reaction_step_number = 0;
  int reaction_step_total = 0;
  double current_sim_time = 0;  // [s]
  double time_step = 0;         // length of the interval in progress [s]
  double interval_start_time = 0;  // time at which the interval in progress starts [s]
  double step_amount = 0;       // moles of irreversible reaction added in this step
  int cell_number = 0;          // the cell or entity number being calculated
  kinetics_counts kinetics_count;  // steps and solves of every kinetic integration of the run

  // ADVECTION and TRANSPORT settings, the transport column and its clock.
  column_settings column;
  // In a column, the solution that the solves of a kinetic interval react
  // (the result of its mixing); 0: the cell's own.
  int interval_solution = 0;
  // Threads that calculate the cells of a transport shift (--threads,
  // VELQUAR_THREADS).
  int threads = 1;
  // Spreads those cells over other processes too (the ranks of an MPI job);
  // null: this process calculates them all. Borrowed.
  cell_distribution* distribution = nullptr;

  // The assemblages a calculation starts from, kept for a retry with other
  // convergence settings; held between calculations so that copying them
  // reuses their storage. `busy` while a calculation holds them.
  struct retry_copies {
    pp_assemblage pp;
    s_s_assemblage ss;
    kinetics kin;
    bool busy = false;
  } retry;
};

}  // namespace velquar
