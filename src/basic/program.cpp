// The program store: numbered lines, variables, and parse_program_line.

#include <algorithm>
#include <climits>
#include <utility>

#include "basic/host.h"
#include "basic/interpreter.h"
#include "basic/program.h"
#include "chem/utilities.h"
#include "base/cformat.h"

namespace velquar::basic {

// The search compares names exactly, so callers must pass them in lower case. Adding a record may
// reallocate the vector: slots stay valid, but references to variables do not.
int find_or_create_variable(basic_program& program, const std::string& name) {
  for (std::size_t i = 0; i < program.variables.size(); ++i)
    if (program.variables[i].name == name) return static_cast<int>(i);
  variable v;
  v.name = name;
  v.is_string = !name.empty() && name.back() == '$';
  program.variables.push_back(std::move(v));
  return static_cast<int>(program.variables.size() - 1);
}

std::size_t lower_line(const basic_program& program, long number) {
  auto it = std::lower_bound(program.lines.begin(), program.lines.end(), number,
                             [](const program_line& l, long n) { return l.number < n; });
  return static_cast<std::size_t>(it - program.lines.begin());
}

long find_line(const basic_program& program, long number) {
  std::size_t i = lower_line(program, number);
  if (i < program.lines.size() && program.lines[i].number == number) return static_cast<long>(i);
  return NO_LINE;
}

void store_line(basic_program& program, long number, token_list tokens) {
  std::size_t i = lower_line(program, number);
  bool exists = i < program.lines.size() && program.lines[i].number == number;
  // A line typed as a bare number arrives here without tokens; if no such line is stored, nothing
  // happens.
  if (tokens.empty()) {
    if (exists) program.lines.erase(program.lines.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  program_line line;
  line.number = number;
  line.tokens = std::move(tokens);
  // A replacement gets a new serial too, which is how refresh_current_line notices that the
  // running line is no longer the one that was started.
  line.serial = ++program.next_serial;
  if (exists)
    program.lines[i] = std::move(line);
  else
    program.lines.insert(program.lines.begin() + static_cast<std::ptrdiff_t>(i), std::move(line));
}

void clear_loops(basic_program& program) {
  // Frames and the READ position hold line indexes, which shift when a line is inserted or
  // removed, so they must not outlive such a change.
  program.control_stack.clear();
  program.data_line = NO_LINE;
  program.data_position = 0;
}

void clear_variables(basic_program& program) {
  for (variable& v : program.variables) {
    v.dimension_count = 0;
    v.dimensions = {};
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<double>().swap(v.numbers);
    std::vector<std::string>().swap(v.texts);
    v.value = 0;
    v.text.clear();
  }
}

// program_line -> [ digits ] { token }
long parse_program_line(std::string_view text, basic_program& program, const basic_keywords& keywords,
                        basic_host& host, token_list& immediate) {
  if (text.size() > MAX_LINE_LENGTH)
    report_basic_error(host, c_format("Basic line longer than %zu characters: %.40s...", MAX_LINE_LENGTH,
                                      std::string(text.substr(0, 40)).c_str()));
  std::string line(text);
  std::replace(line.begin(), line.end(), '\t', ' ');
  std::size_t i = 0;
  while (i < line.size() && is_white(line[i])) ++i;
  long number = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    number = number * 10 + (line[i] - '0');
    if (number > INT32_MAX)
      report_basic_error(host, c_format("Basic line number out of range (at most %d): %.40s", INT32_MAX,
                                        line.c_str()));
    ++i;
  }
  token_list tokens;
  tokenize_line(std::string_view(line).substr(i), tokens, program, keywords);
  // A missing number and a typed 0 both give 0 here, so "0 PRINT" is an immediate line.
  if (number != 0)
    store_line(program, number, std::move(tokens));
  else
    immediate = std::move(tokens);
  clear_loops(program);
  return number;
}

}  // namespace velquar::basic
