// The store of one BASIC program: numbered lines, variables, the control
// stack and the READ position. Each stored program (a rate, the user print,
// the user punch) owns one record; nothing is shared between records.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "basic/tokens.h"

namespace velquar::basic {

struct program_line {
  long number = 0;
  long renumber = 0;  // new number, used only while renumbering
  token_list tokens;  // never empty for a stored line
  unsigned serial = 0;  // unique within the program; tells a replaced line from its successor
};

constexpr int MAX_DIMENSIONS = 4;

struct variable {
  std::string name;  // lower case, at most MAX_NAME_LENGTH characters
  bool is_string = false;  // the name ends in '$'
  int dimension_count = 0;  // 0 for a scalar
  std::array<long, MAX_DIMENSIONS> dimensions{};  // sizes; subscripts run 0..size-1
  std::vector<double> numbers;  // array elements, row-major
  std::vector<std::string> texts;
  double value = 0;  // scalar value
  std::string text;
};

enum frame_kind : int { FRAME_FOR = 0, FRAME_WHILE = 1, FRAME_GOSUB = 2 };

// Line index meaning "the immediate line" (a frame) or "no current line".
constexpr long NO_LINE = -1;

struct control_frame {
  int kind = FRAME_FOR;
  long line = NO_LINE;      // index into lines of the line to return to
  std::size_t position = 0;  // token index in that line to return to
  int variable = -1;         // FOR: loop variable slot
  double limit = 0;          // FOR
  double step = 0;           // FOR
};

struct basic_program {
  std::vector<program_line> lines;  // ascending, unique numbers
  std::vector<variable> variables;  // tokens refer to these by slot
  std::vector<control_frame> control_stack;  // newest at the back
  // READ position: line index and token index just past the last item read;
  // NO_LINE to search from the first line.
  long data_line = NO_LINE;
  std::size_t data_position = 0;
  unsigned next_serial = 0;
};

// Slot of the variable with this lower-case name, created (scalar, 0 or
// empty) when it does not exist yet.
int find_or_create_variable(basic_program& program, const std::string& name);

// Index of the line with this number, or NO_LINE.
long find_line(const basic_program& program, long number);
// Index of the first line whose number is >= number (lines.size() if none).
std::size_t lower_line(const basic_program& program, long number);

// Stores a line (replacing one of the same number); empty tokens delete it.
void store_line(basic_program& program, long number, token_list tokens);

// Clears the control stack and the READ position (any change of the lines,
// RUN and NEW do this).
void clear_loops(basic_program& program);
// Releases arrays and resets every variable to 0 or the empty text; the
// records stay, since tokens hold their slots.
void clear_variables(basic_program& program);

}  // namespace velquar::basic
