// The driver loop shared by compile_basic_program and run_basic_program,
// the texts of escape codes, and the host's default behaviour.

#include <cstdio>

#include "basic/interpreter.h"
#include "basic/machine.h"
#include "base/cformat.h"
#include "base/status.h"

namespace velquar::basic {

void basic_host::write_standard_output(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void basic_host::put_value(double, std::span<const int>) {
  report_basic_error(*this, "Statement PUT is not available here.");
}

void basic_host::punch_value(bool, double, std::string_view) {}

void basic_host::plot_xy(double, std::span<const double>) {
  report_basic_error(*this, "Statement PLOT_XY is not available here.");
}

double basic_host::call_function(const basic_call& call) {
  report_basic_error(*this, c_format("Function %s is not available here.", std::string(keyword_name(call.token)).c_str()));
}

void report_basic_error(basic_host& host, const std::string& message) {
  host.report_error(message, NONFATAL);
  throw basic_escape{BASIC_ERROR, 0};
}

void raise_basic_escape(int code, int io_result) { throw basic_escape{code, io_result}; }

std::string escape_code_text(int code, int io_result) {
  if (code == ESCAPE_IO) {
    const char* reason = "";
    switch (io_result) {
      case 3: reason = " (illegal I/O request)"; break;
      case 7: reason = " (bad file name)"; break;
      case 10: reason = " (file not found)"; break;
      case 13: reason = " (file not open)"; break;
      case 14: reason = " (bad input format)"; break;
      case 24: reason = " (not open for reading)"; break;
      case 25: reason = " (not open for writing)"; break;
      case 26: reason = " (not open for direct access)"; break;
      case 28: reason = " (string subscript out of range)"; break;
      case 30: reason = " (end-of-file)"; break;
      case 38: reason = " (file write error)"; break;
      default: break;
    }
    return c_format("Pascal system I/O error %d%s", io_result, reason);
  }
  const char* reason = "";
  switch (code) {
    case -20: reason = " (stopped by user)"; break;
    case -12: reason = " (bus error)"; break;
    case -9: reason = " (CASE value range error)"; break;
    case -8: reason = " (value range error)"; break;
    case -6: reason = " (real math overflow)"; break;
    case -5: reason = " (divide by zero)"; break;
    case -4: reason = " (integer overflow)"; break;
    case -3: reason = " (reference to NIL pointer)"; break;
    case -2: reason = " (out of memory)"; break;
    default: break;
  }
  return c_format("Pascal system error %d%s", code, reason);
}

namespace {

// Cuts the text into pieces at ';' and newline and handles each: numbered
// pieces are stored, others executed. The end of the text reads as "bye".
int basic_driver(std::string_view text, basic_program& program, const basic_keywords& keywords, basic_host& host) {
  basic_state s(program, host, keywords);
  std::size_t at = 0;
  for (;;) {
    bool last = at >= text.size();
    std::string_view piece = "bye";
    if (!last) {
      std::size_t cut = text.find_first_of(";\n", at);
      if (cut == std::string_view::npos) cut = text.size();
      piece = text.substr(at, cut - at);
      at = cut + 1;
    }
    try {
      token_list immediate;
      if (parse_program_line(piece, program, keywords, host, immediate) == 0 && !immediate.empty()) {
        s.immediate = std::move(immediate);
        s.go_to(NO_LINE, 0);
        execute_line(s);
      }
    } catch (const basic_escape& e) {
      // Only a refused line gets here (its message is already out).
      s.error_code = e.code;
      if (e.code == ESCAPE_BREAK)
        host.write_standard_output("\n");
      else if (e.code != BASIC_ERROR)
        host.report_error(c_format("%d/%d", e.code, e.io_result), NONFATAL);
    }
    if (s.exit_flag || last) break;
  }
  return s.error_code;
}

}  // namespace

int compile_basic_program(std::string_view text, basic_program& program, const basic_keywords& keywords,
                          basic_host& host) {
  program = basic_program{};
  return basic_driver(text, program, keywords, host);
}

int run_basic_program(std::string_view command, basic_program& program, const basic_keywords& keywords,
                      basic_host& host) {
  if (command != "run") return basic_driver(command, program, keywords, host);
  // Every embedded run is this command: the pieces "run" and "bye" are
  // executed without cutting and tokenizing them again. Same effect as the
  // driver: the loops are cleared before and after, then RUN executes.
  clear_loops(program);
  basic_state s(program, host, keywords);
  token run;
  run.kind = TOKEN_RUN;
  s.immediate.push_back(std::move(run));
  s.go_to(NO_LINE, 0);
  execute_line(s);
  clear_loops(program);
  return s.error_code;
}

}  // namespace velquar::basic
