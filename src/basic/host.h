// What the BASIC interpreter needs from the program around it. The
// interpreter never touches the run's globals: output, selected output,
// messages, the rate moles, the saved-values table and the chemistry
// functions all go through this interface.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velquar::basic {

// Codes of the run-time errors (escapes). BASIC_ERROR is raised after its
// message was reported; the negative codes are reported by the handler
// with their fixed texts.
enum basic_escape_code : int {
  BASIC_EXIT = 0,
  BASIC_ERROR = 42,
  ESCAPE_BREAK = -20,
  ESCAPE_IO = -10,
  ESCAPE_VALUE_RANGE = -8,
  ESCAPE_REAL_UNDERFLOW = -7,
  ESCAPE_REAL_OVERFLOW = -6,
  ESCAPE_DIVIDE_BY_ZERO = -5,
  ESCAPE_INTEGER_OVERFLOW = -4,
};

// I/O result of a file that cannot be opened.
constexpr int IO_FILE_NOT_FOUND = 10;

// A run-time error unwinding to the handler of the statement loop.
struct basic_escape {
  int code = BASIC_ERROR;
  int io_result = 0;
};

// One call of a chemistry or run-state function (ACT, SI, TOT, M, PARM,
// GET, ...). The interpreter has already read the arguments; see
// chemistry_arguments in functions.h for which keyword takes which.
struct basic_call {
  int token = 0;                        // keyword code, e.g. TOKEN_ACT
  std::span<const std::string> names;   // string arguments, in order
  std::span<const int> integers;        // PARM index, GET and EXISTS key
};

// Statements one call of a program may execute: far more than any program
// that ends needs, so that only one that never ends meets it.
constexpr long long DEFAULT_STATEMENT_LIMIT = 1000000000;

class basic_host {
 public:
  virtual ~basic_host() = default;

  // Past this many statements in one call, the call ends with a BASIC error.
  virtual long long statement_limit() { return DEFAULT_STATEMENT_LIMIT; }

  // PRINT: text for the output file.
  virtual void write_output(std::string_view text) = 0;
  // PUNCH writes only while the selected-output file is open.
  virtual bool punch_open() = 0;
  virtual void write_punch(std::string_view text) = 0;
  // PUNCH: each item once more as the program computed it (a number, or a
  // text when is_string), for a table that keeps values in full. This
  // default ignores them.
  virtual void punch_value(bool is_string, double number, std::string_view text);
  // Selected output at high precision: wider number formats everywhere.
  virtual bool high_precision() = 0;
  // LIST, LOAD's "Bad line in file" and RENUM's messages go to standard
  // output.
  virtual void write_standard_output(std::string_view text);

  // The program convention: "ERROR: %s\n" to the screen and the output
  // file; with FATAL "Stopping.\n" and a thrown velquar::Fatal.
  virtual int report_error(const std::string& message, int fatal) = 0;
  virtual int report_warning(const std::string& message) = 0;

  // SAVE: the moles of reaction computed by a rate program.
  virtual void save_rate_moles(double moles) = 0;
  // PUT: stores a value in the saved-values table under the key. This
  // default refuses, for hosts without the table.
  virtual void put_value(double value, std::span<const int> key);
  // PLOT_XY: a point at x of each series, the i-th y for the i-th series.
  // This default refuses, for hosts without charts.
  virtual void plot_xy(double x, std::span<const double> y);
  // The chemistry and run-state functions. The value is returned; a misuse
  // is reported with report_basic_error. This default refuses every call.
  virtual double call_function(const basic_call& call);
};

// Reports the message (not fatal) and raises BASIC_ERROR: the statement
// and the program run end. A host may use it from call_function and
// put_value, which the interpreter calls only while a statement runs.
[[noreturn]] void report_basic_error(basic_host& host, const std::string& message);
// Raises a run-time error with a code and an I/O result.
[[noreturn]] void raise_basic_escape(int code, int io_result = 0);

}  // namespace velquar::basic
