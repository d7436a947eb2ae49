// A host that keeps everything the interpreter writes, for the BASIC tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/interpreter.h"
#include "base/status.h"

namespace velquar::basic::testing_support {

struct fake_host : basic_host {
  std::string output;   // PRINT
  std::string punch;    // PUNCH
  std::string console;  // standard output
  std::string errors;   // as the program writes them to the output file
  std::vector<double> moles;
  bool punch_is_open = true;
  bool precise = false;

  void write_output(std::string_view text) override { output += text; }
  bool punch_open() override { return punch_is_open; }
  void write_punch(std::string_view text) override { punch += text; }
  bool high_precision() override { return precise; }
  void write_standard_output(std::string_view text) override { console += text; }
  int report_error(const std::string& message, int fatal) override {
    errors += "ERROR: " + message + "\n";
    if (fatal == FATAL) {
      errors += "Stopping.\n";
      throw velquar::Fatal();
    }
    return OK;
  }
  int report_warning(const std::string& message) override {
    errors += "WARNING: " + message + "\n";
    return OK;
  }
  void save_rate_moles(double m) override { moles.push_back(m); }
};

// Compiles a program text and runs it once, the way stored programs are used.
class BasicFixture : public ::testing::Test {
 protected:
  void SetUp() override { load_basic_keywords(keywords, host); }

  int compile(const std::string& text) { return compile_basic_program(text, program, keywords, host); }
  int run() { return run_basic_program("run", program, keywords, host); }
  int compile_and_run(const std::string& text) {
    int rc = compile(text);
    return rc != 0 ? rc : run();
  }

  fake_host host;
  basic_keywords keywords;
  basic_program program;
};

}  // namespace velquar::basic::testing_support

namespace velquar::basic::testing_support {

// Everything a run of one program left behind.
struct run_result {
  int rc = 0;
  std::string output;
  std::string errors;
  std::string console;
  std::string punch;
  std::vector<double> moles;
};

// Compiles `text` as a stored program and runs it once, in a fresh host.
inline run_result run_program(const std::string& text, bool high_precision = false) {
  fake_host host;
  host.precise = high_precision;
  basic_keywords keywords;
  load_basic_keywords(keywords, host);
  basic_program program;
  run_result r;
  r.rc = compile_basic_program(text, program, keywords, host);
  if (r.rc == 0) r.rc = run_basic_program("run", program, keywords, host);
  r.output = host.output;
  r.errors = host.errors;
  r.console = host.console;
  r.punch = host.punch;
  r.moles = host.moles;
  return r;
}

}  // namespace velquar::basic::testing_support
