// What a calculation tells the world: errors (counted or fatal), warnings,
// debug lines for the output file and the log, and the progress line. The
// command's Driver writes them to its files; an embedding caller supplies
// its own reporter (a silent one, one that collects the messages).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "base/status.h"

namespace velquar {

class Reporter {
 public:
  virtual ~Reporter() = default;

  // "ERROR: ..." of the message; with FATAL the calculation ends by throwing
  // Fatal (carrying the message). Returns OK otherwise.
  virtual int report_error(const std::string& message, int fatal = NONFATAL) = 0;
  // report_error with NONFATAL, and one more input error counted.
  virtual void input_error(const std::string& message) = 0;
  virtual int input_errors() const = 0;
  // One more error of the chemical-notation parsers counted.
  virtual void count_parse_error() = 0;
  virtual int report_warning(const std::string& message) = 0;
  // Redraws the progress line (count: models found while inverse modelling).
  virtual void show_status(int count, const char* text) = 0;

  // Text for the output file and for the log file.
  virtual void write_output(std::string_view text) = 0;
  virtual void write_log(std::string_view text) = 0;
  // While on, what is meant for the output file goes to the log file
  // instead, and the log's own lines are dropped (the last iterations of a
  // calculation that does not converge are listed in the log).
  virtual void output_to_log(bool on) = 0;
  // A name the next error or warning may have meant: its screen copy adds
  // "(did you mean NAME?)". Reporters without a screen ignore it.
  virtual void hint_next(const std::string&) {}

  void output(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// A reporter that writes nothing and keeps the messages: for calculations
// that a program runs on its own (threads, tests, an embedding caller).
class CollectingReporter : public Reporter {
 public:
  int report_error(const std::string& message, int fatal = NONFATAL) override;
  void input_error(const std::string& message) override;
  int input_errors() const override { return input_error_count; }
  void count_parse_error() override { ++parse_error_count; }
  int report_warning(const std::string& message) override;
  void show_status(int, const char*) override {}
  void write_output(std::string_view) override {}
  void write_log(std::string_view) override {}
  void output_to_log(bool) override {}

  std::string errors;    // every "ERROR: ...\n" line
  std::string warnings;  // every "WARNING: ...\n" line
  int input_error_count = 0;
  int parse_error_count = 0;
};

}  // namespace velquar
