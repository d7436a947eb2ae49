// The BASIC programs of a run (rates, the user print, the user punch), the
// values they exchange with the kinetics code, the saved-values table of
// PUT and GET, and the host through which a program reads the state of the
// calculation in progress.
//
// The kinetics code evaluates a rate like this:
//
//   rate_inputs& in = run.basic.rate;
//   in.m = reactant.m;  in.m0 = reactant.m0;  in.parameters = reactant.parameters;
//   in.time_step = dt;  in.sim_time = t;
//   double moles = run_rate_program(run, *run.entities.find_rate(reactant.rate_name));
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "basic/interpreter.h"

namespace velquar {

struct Run;
struct rate;

// The rate moles before a rate program has executed SAVE.
constexpr double RATE_MOLES_NOT_SAVED = -99999999;

// The user print, the user punch or a chart's program: fixed name, program text (every line
// preceded by ";"), and the compiled program, built on the first run after
// the text was (re)defined.
struct stored_program {
  std::string name;
  std::string commands;
  bool newly_defined = false;
  basic::basic_program program;
};

// Values of PUT, kept for the whole run. Keys are ordered by their number
// of subscripts, then by the subscripts in order.
class saved_values {
 public:
  // Stores the value under the key, replacing a value stored there.
  void put(double value, std::span<const int> key);
  // The value stored under the key, or null.
  const double* find(std::span<const int> key) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct entry {
    std::vector<int> key;
    double value = 0;
  };
  static bool key_less(std::span<const int> a, std::span<const int> b);
  std::vector<entry> entries_;
};

// What the kinetics code gives a rate program (M, M0, PARM, TIME, SIM_TIME)
// and what it gets back (SAVE). The inputs keep their last values between
// runs.
struct rate_inputs {
  double m = 0;                   // current moles of the reactant [mol]
  double m0 = 0;                  // initial moles of the reactant [mol]
  std::vector<double> parameters;  // PARM(1) ... PARM(n)
  double time_step = 0;           // TIME: interval over which the moles are computed [s]
  double sim_time = 0;            // SIM_TIME while kinetics are in use [s]
  double rate_moles = RATE_MOLES_NOT_SAVED;  // set by SAVE [mol]
};

// Everything of the embedded BASIC that a run holds.
struct embedded_basic {
  basic::basic_keywords keywords;
  bool keywords_loaded = false;
  stored_program user_print{"user defined Basic print routine", "", false, {}};
  stored_program user_punch{"user defined Basic punch routine", "", false, {}};
  // Heading texts of the USER_PUNCH columns, reset by every USER_PUNCH block.
  std::vector<std::string> user_punch_headings;
  // The programs of the USER_GRAPH charts; key: the chart's number (the
  // chart itself is in the settings).
  std::map<int, stored_program> user_graph_programs;
  // Compiled rate programs; key: the lower-cased rate name (rates are found
  // without regard to case).
  std::map<std::string, basic::basic_program> rate_programs;
  rate_inputs rate;
  saved_values saved;
  // A PUT was executed: the values seen by later cells depend on the order
  // of the cells, so a transport column is calculated on one thread.
  bool values_put = false;
  // Statements one call of a program may execute (--basic-limit).
  long long statement_limit = basic::DEFAULT_STATEMENT_LIMIT;
};

// The interpreter's view of a run: PRINT to the output file, PUNCH to the
// selected-output file (and its clean table), messages by the run's conventions, and the
// chemistry and run-state functions from the model in progress.
class run_host : public basic::basic_host {
 public:
  explicit run_host(Run& run) : run_(run) {}

  void write_output(std::string_view text) override;
  bool punch_open() override;
  void write_punch(std::string_view text) override;
  void punch_value(bool is_string, double number, std::string_view text) override;
  bool high_precision() override;
  int report_error(const std::string& message, int fatal) override;
  int report_warning(const std::string& message) override;
  void save_rate_moles(double moles) override;
  void put_value(double value, std::span<const int> key) override;
  double call_function(const basic::basic_call& call) override;
  long long statement_limit() override;

 private:
  Run& run_;
};

// The keyword table of the run, entered on first use.
const basic::basic_keywords& run_keywords(Run& run, basic::basic_host& host);

// Runs a rate with the inputs in run.basic.rate: presets the rate moles,
// compiles the text when the rate is newly defined, runs it, and returns the
// moles it SAVE'd. A BASIC error or a missing SAVE is fatal.
double run_rate_program(Run& run, rate& r);
// The User print block of the result blocks (when the PRINT switches and a
// program allow it).
void run_user_print(Run& run);
// The USER_PUNCH fields of one selected-output row (no newline).
void run_user_punch(Run& run);

// Forgets the text and the compiled program.
void free_stored_program(stored_program& p);

}  // namespace velquar
