// The run's streams, its error counts and the reporting conventions:
// report_error, report_warning and the status line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/reporter.h"
#include "base/status.h"
#include "base/stream.h"
#include "base/settings.h"

namespace velquar {

// What the status line shows about the calculation in progress; the
// calculation routines keep it up to date before calling show_status.
struct status_info {
  int entity_number = 0;   // user number of the solution, exchanger or surface in use
  int reaction_step = 0;   // reaction step of the batch driver
  bool kinetics = false;   // the calculation uses kinetics
  int inverse_number = 0;  // number of the inverse model being searched
  int shift = 0;           // advection shift
  // The totals, where known (0: not known): the steps of the batch
  // reaction and the shifts of the advection.
  int reaction_steps = 0;
  int shifts = 0;
};

// The messages a run has shown: warnings, errors, and of the errors those
// that --strict made of warnings.
struct message_counts {
  int warnings = 0;
  int errors = 0;
  int strict_errors = 0;
};

// An error or a warning as shown on the screen, kept for a program that
// embeds the run.
struct reported_message {
  bool error = true;     // else a warning
  std::string text;
  std::string location;  // "FILE:LINE", or empty
};

class Driver : public Reporter {
 public:
  explicit Driver(const Settings& settings) : settings_(settings) {}

  Stream screen_stream;
  Stream output_stream;
  Stream log_stream;
  Stream input_stream_file;
  Stream database_stream;

  int simulation_number = 0;
  int calc_state = STATE_START;
  // "FILE:LINE" of the line being read while the input or the database is
  // read; the screen copy of an error or warning begins with it.
  std::string location;
  int input_error_count = 0;
  int parse_error_count = 0;
  bool status_line_shown = false;
  status_info status;
  // The screen stream is a terminal: the progress line is redrawn in place.
  // Otherwise a plain progress line is written at most every
  // PLAIN_STATUS_INTERVAL, and none in a run shorter than that.
  bool screen_terminal = false;
  bool quiet = false;  // no progress line at all
  // The errors and the warnings shown on the screen so far.
  int error_count = 0;
  int warning_count = 0;
  // When set, a warning for which it returns true is an input error
  // instead (the command's --strict), counted here too.
  bool (*taken_as_error)(std::string_view message) = nullptr;
  int strict_error_count = 0;
  // With keep_messages, every message shown on the screen is also kept.
  bool keep_messages = false;
  std::vector<reported_message> messages;

  // "ERROR: %s\n" to the screen and the output file; with FATAL also
  // "Stopping.\n", then throws Fatal. Returns OK otherwise.
  int report_error(const std::string& message, int fatal = NONFATAL) override;
  // report_error with NONFATAL and one more input error counted.
  void input_error(const std::string& message) override;
  int input_errors() const override { return input_error_count; }
  void count_parse_error() override { ++parse_error_count; }
  // "WARNING: %s\n" to the log (when logging), the screen and the output file.
  int report_warning(const std::string& message) override;
  // Redraws the progress line on the screen stream (count: models found,
  // used only while inverse modelling).
  void show_status(int count, const char* text) override;
  // The steps of a kinetic integration, written over the last 37 columns
  // of the progress line on a terminal: at most every STATUS_INTERVAL, and
  // always when `last`.
  void show_kinetics_steps(const std::string& text, bool last);
  // Ends the progress line on a terminal: `text` (such as "Done.") on a
  // line of its own when the status is shown, or only the end of the line
  // for null. Writes nothing elsewhere.
  void end_status(const char* text);
  // What a cell worker wrote to its screen, with the counts of its
  // messages: on a line of its own below a progress line, which is drawn
  // again after it.
  void write_worker_screen(std::string_view text, const message_counts& counts);
  message_counts counts() const { return {warning_count, error_count, strict_error_count}; }
  void reset_counts() { warning_count = error_count = strict_error_count = 0; }
  void write_output(std::string_view text) override;
  void write_log(std::string_view text) override;
  void output_to_log(bool on) override { output_to_log_ = on; }
  void hint_next(const std::string& name) override { hint_ = name; }

  // Heading to the output file (and the log when logging): with dashes, the
  // text between two lines of "-"; else "%s\n\n".
  void print_heading(const std::string& text, bool dashes = true);
  // The text centred in a 79-character line padded with "-", then "\n\n".
  void write_centered_title(const std::string& text);

  const Settings& settings() const { return settings_; }

 private:
  // The screen copy of a message: location, kind, text, hint.
  void screen_message(const char* kind, const std::string& message);
  // Draws `line` as the progress line: in place on a terminal, else as a
  // plain line when PLAIN_STATUS_INTERVAL has passed.
  void draw_status(const std::string& line);
  // The progress line drawn again below what was written over it.
  void redraw_status();
  // The stream that receives output-file text now, and the log's.
  Stream& output_target() { return output_to_log_ ? log_stream : output_stream; }
  Stream& log_target() { return output_to_log_ ? closed_ : log_stream; }

  const Settings& settings_;
  int spinner_ = 0;
  // When the progress line was last drawn: it is redrawn at most every
  // STATUS_INTERVAL, so that a run of many short calculations is not spent
  // writing to the screen.
  std::chrono::steady_clock::time_point status_drawn_{};
  bool status_drawn_once_ = false;
  int status_kind_ = -1;  // the calculation state (and kinetics) last drawn
  // When the steps of a kinetic integration were last drawn.
  std::chrono::steady_clock::time_point steps_drawn_{};
  bool steps_drawn_once_ = false;
  // When a plain progress line was last written (at first: when the run
  // began).
  std::chrono::steady_clock::time_point plain_drawn_ = std::chrono::steady_clock::now();
  std::string status_text_;  // the progress line last drawn on a terminal
  bool output_to_log_ = false;
  std::string hint_;  // for the screen copy of the next message
  Stream closed_;  // swallows what is written to it
};

// n backspace characters (code 8) to the stream.
void write_backspaces(Stream& stream, int n);

}  // namespace velquar
