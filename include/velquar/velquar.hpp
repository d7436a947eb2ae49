// VELQUAR as a library: the C++ interface.
//
//   velquar::Database db;                                 // the bundled database
//   velquar::Results r = velquar::run(input_text, db);    // a whole input, in process
//   velquar::Cells cells(db, cell_input, 100);            // cell chemistry for a transport code
//   cells.react(3600);
//
// Everything a program needs is declared here; the headers under src/ are
// the library's own. Failures raise velquar::Error, whose what() is the
// message as the command prints it.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <velquar/export.h>

namespace velquar {

// The version of the library, "MAJOR.MINOR.PATCH".
VELQUAR_API const char* version() noexcept;

// A message of a run: an error or a warning, with the input line it came
// from when it concerns one (line 0 and an empty file name otherwise).
struct VELQUAR_API Message {
  enum class Severity { warning, error };
  Severity severity = Severity::error;
  std::string text;  // as after "ERROR: " or "WARNING: "
  std::string file;  // the input's (or the database's) name
  int line = 0;      // from 1

  // As the command shows it on the screen: "FILE:LINE: ERROR: text".
  std::string to_string() const;
};

// Raised when a database, an input or a cell definition cannot be used.
// what(): every error as the command shows it on the screen, one per line,
// the last one the reason the run stopped.
class VELQUAR_API Error : public std::runtime_error {
 public:
  // What stopped: faulty input (the database's or the input's, a cell
  // without its solution), a calculation that failed (no convergence), or
  // a call given what it cannot use (an array of the wrong size, a value
  // that is not a number).
  enum class Kind { usage, input, calculation };

  explicit Error(const std::string& what, std::vector<Message> messages = {}, Kind kind = Kind::usage);
  const std::vector<Message>& messages() const noexcept { return messages_; }
  Kind kind() const noexcept { return kind_; }

 private:
  std::vector<Message> messages_;
  Kind kind_;
};

// A thermodynamic database, read and checked once. Immutable: one Database
// may be used by any number of runs and Cells at once, on any threads.
// Copies share the same data.
class VELQUAR_API Database {
 public:
  // The database bundled with the library: the file named by the
  // environment variable VELQUAR_DATABASE when it exists, else
  // "velquar.dat" of the working folder, else the installed one.
  Database();
  static Database from_file(const std::string& path);
  // A database given as text; `name` is what messages call it.
  static Database from_text(std::string text, std::string name = "database");

  const std::string& name() const noexcept;  // the file name, or the given name
  const std::string& text() const noexcept;

  struct Data;

 private:
  explicit Database(std::shared_ptr<const Data> data);
  std::shared_ptr<const Data> data_;
  friend const Data& database_data(const Database&);
};

// What a run keeps and writes.
struct Options {
  bool output = true;   // keep the text of the output file in Results::output
  bool log = false;     // keep the text of the log file in Results::log
  // Write exactly the files the command writes (the output file, the
  // selected-output files, NAME.log and NAME.err.inp for the output
  // NAME.out, dump files). Off:
  // no file at all; the selected output is kept in Results::tables.
  bool write_files = false;
  // Where the output file goes when files are written; empty: as the
  // command names it (the input's name with ".out").
  std::string output_file;
  // The name messages give the input of run(); run_file() uses the path.
  std::string input_name = "input";
  // Threads for the cells of a transport column (the command's --threads).
  int threads = 1;
  // On a stop (input errors, a fatal error), raise Error (true) or return
  // the Results with `stopped` set (false).
  bool raise = true;
};

// One column of a selected-output table, its values in row order: numbers
// when every value of the column reads as a number, texts otherwise.
struct Column {
  std::string name;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  bool is_number() const noexcept { return texts.empty(); }
  size_t size() const noexcept { return is_number() ? numbers.size() : texts.size(); }
};

// A selected-output file as the command would have written it.
struct VELQUAR_API Table {
  std::string file_name;
  std::vector<Column> columns;
  size_t rows() const noexcept { return columns.empty() ? 0 : columns.front().size(); }
  // The column of that heading; raises Error when there is none.
  const Column& operator[](std::string_view name) const;
};

struct VELQUAR_API Results {
  std::string output;            // the output file's text (empty unless Options::output)
  std::string log;               // the log's text (empty unless Options::log)
  std::vector<Table> tables;     // every selected-output file, in the order first written
  std::vector<Message> messages; // every error and warning, in order
  bool stopped = false;          // the run stopped before the end of its input
  std::string stop_reason;       // the message it stopped with
  Error::Kind stop_kind = Error::Kind::input;  // input or calculation, when stopped

  // The table of that file name (the default one is "selected.out"); null
  // when the run wrote none.
  const Table* table(std::string_view file_name) const;
};

// Runs a whole input (simulations separated by END) as the command does.
VELQUAR_API Results run(const std::string& input_text, const Database& database = Database(), const Options& options = {});
VELQUAR_API Results run_file(const std::string& path, const Database& database = Database(), const Options& options = {});

// How arrays of many cells are laid out: cell-major (all components of
// cell 0, then of cell 1, ...: values[cell * n_components + k]) or
// component-major (component 0 of every cell, then component 1, ...:
// values[k * n_cells + cell]).
enum class Layout { cell_major, component_major };

// The units of the transported components: moles in the cell [mol], or
// per kilogram of the cell's water [mol/kgw].
enum class Units { moles, molality };

struct CellsOptions {
  int threads = 1;  // threads that react the cells; results do not depend on it
  Layout layout = Layout::cell_major;
  Units units = Units::moles;
  // The cells are the solutions and reactants numbered first + 1 to
  // first + cells: several Cells over one input, each with its own range of
  // the cells (as the ranks of an MPI job hold them, velquar_mpi.hpp),
  // react their cells exactly as one Cells of all of them.
  int first = 0;
};

// A cell that could not be reacted; it keeps its state from before.
struct CellFailure {
  int cell = 0;         // from 0
  std::string message;
};

// The chemistry of n cells for a transport code. The cells are defined by
// an input text in the usual blocks, numbered 1 to n (SOLUTION 1-n,
// EXCHANGE 1-n -equilibrate 1, EQUILIBRIUM_PHASES 1-n, KINETICS 1-n,
// SURFACE, GAS_PHASE, SOLID_SOLUTIONS, RATES, SELECTED_OUTPUT, USER_PUNCH);
// the input is run once as the command runs it (initial solutions,
// exchangers, surfaces, gas phases), and cell i (from 0) is then the
// solution and reactants numbered i + 1.
//
// The transported components are the total of every element in the cells'
// water, with hydrogen ("H"), oxygen ("O") and the charge balance
// ("Charge", [eq]) first. A transport step reads them with get_components,
// moves them, writes them back with set_components and calls react(dt).
// A Cells moved from may only be assigned to or destroyed.
class VELQUAR_API Cells {
 public:
  Cells(const Database& database, const std::string& input_text, int cells, const CellsOptions& options = {});
  ~Cells();
  Cells(Cells&&) noexcept;
  Cells& operator=(Cells&&) noexcept;
  Cells(const Cells&) = delete;
  Cells& operator=(const Cells&) = delete;

  int size() const noexcept;
  const std::vector<std::string>& components() const noexcept;
  void set_threads(int threads);
  int threads() const noexcept;

  // All cells' components in the layout and units of the options;
  // size() * components().size() values. An element total of 0 or less
  // removes the element from the cell; a value that is not finite raises
  // Error and changes no cell.
  void get_components(std::span<double> values) const;
  void set_components(std::span<const double> values);
  // Cell c's components alone [mol or mol/kgw].
  std::vector<double> cell_components(int c) const;
  // The components of any solution the input defined, by its number (an
  // inflowing water, say SOLUTION 0), in the units of the options.
  std::vector<double> solution_components(int number) const;

  std::vector<double> temperatures() const;                 // [degC]
  void set_temperatures(std::span<const double> celsius);
  std::vector<double> water_masses() const;                  // [kg]
  // A new mass of water for each cell: in molality units the
  // concentrations stay and the moles scale with the water.
  void set_water_masses(std::span<const double> kilograms);

  // Equilibrates every cell with its reactants and integrates its kinetics
  // over dt [s] (0: equilibrium only), on the pool of threads. Returns the
  // cells that failed (empty when all converged); the others have reacted.
  std::vector<CellFailure> react(double dt);

  std::vector<double> ph() const;
  std::vector<double> pe() const;
  // log10 of the ionic activity product over K of a phase in every cell,
  // after the last react; the phase must be named in the
  // -saturation_indices of the cells' SELECTED_OUTPUT (else Error).
  std::vector<double> saturation_indices(const std::string& phase) const;
  // The selected-output columns of the input's SELECTED_OUTPUT and
  // USER_PUNCH, written for every cell after each react; texts read as NaN.
  const std::vector<std::string>& selected_columns() const noexcept;
  std::vector<double> selected(const std::string& column) const;
  // Newton iterations of the last react, summed over the cells.
  long iterations() const noexcept;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velquar
