// The statements: execute_line, one function per statement, the control
// stack of FOR, WHILE and GOSUB, DATA/READ, and the program-editing
// commands (LIST, RUN, NEW, LOAD, MERGE, DEL, RENUM).

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/interpreter.h"
#include "basic/machine.h"
#include "base/cformat.h"
#include "base/status.h"

namespace velquar::basic {

namespace {

// What the statement loop does after a statement.
enum statement_result {
  CHECK_END,  // the next token must end the statement
  NO_CHECK,   // IF, or the statement moved execution elsewhere
};

// The reference lasts only until a variable is added, which may reallocate the vector. Keep the
// slot and look the variable up again after evaluating an expression.
variable& var_at(basic_state& s, int slot) { return s.program.variables[static_cast<std::size_t>(slot)]; }

// A line number from a number token; false when it cannot be one.
bool as_line_number(double x, long& number) {
  // Rounds to the nearest whole number, so 99.6 gives 100. The negated range test below also
  // refuses NaN, for which both comparisons are false.
  double r = std::floor(x + 0.5);
  if (!(r >= 0 && r <= INT32_MAX)) return false;
  number = static_cast<long>(r);
  return true;
}

long line_index_or_error(basic_state& s, long number) {
  long index = find_line(s.program, number);
  if (index == NO_LINE) report_basic_error(s.host, "Undefined line");
  return index;
}

void push_frame(basic_state& s, const control_frame& frame) {
  if (s.program.control_stack.size() >= MAX_CONTROL_FRAMES)
    report_basic_error(s.host, c_format("Control stack overflow: more than %zu GOSUB, FOR and WHILE frames open",
                                        MAX_CONTROL_FRAMES));
  s.program.control_stack.push_back(frame);
}

// Steps over the tokens up to the end of the statement.
void skip_statement(basic_state& s) {
  while (!s.at_statement_end()) ++s.pos;
}

// Moves to the first token of the next program line; false at the end of
// the program or in an immediate line.
bool next_line(basic_state& s) {
  // A false result leaves the cursor where it was. FOR and WHILE turn it into an error while
  // searching; execute_line takes it as the normal end.
  if (s.current_line == NO_LINE) return false;
  auto next = static_cast<std::size_t>(s.current_line + 1);
  if (next >= s.program.lines.size()) return false;
  s.go_to(static_cast<long>(next), 0);
  return true;
}

// After the lines were changed (MERGE, DEL): the current line is found
// again, or execution ends when it is gone or was replaced.
void refresh_current_line(basic_state& s) {
  if (s.current_line == NO_LINE) return;
  long index = find_line(s.program, s.current_number);
  // The number alone is not enough: MERGE may have put another line under it, and s.pos would then
  // index foreign tokens. With equal serials, go_to renews the token pointer, which the change of
  // the vector may have invalidated.
  if (index != NO_LINE && s.program.lines[static_cast<std::size_t>(index)].serial == s.current_serial) {
    std::size_t pos = s.pos;
    s.go_to(index, pos);
  } else {
    s.stop();
  }
}

// let -> [ LET ] lvalue '=' expression
statement_result cmd_let(basic_state& s) {
  lvalue target = eval_lvalue(s);
  require_token(s, TOKEN_EQ);
  if (var_at(s, target.slot).is_string)
    assign_text(s, target, eval_string_expression(s));
  else
    assign_number(s, target, eval_real_expression(s));
  return CHECK_END;
}

std::string item_text(basic_state& s, const value& v) {
  return v.is_string ? v.text : number_to_text(v.number, s.high_precision);
}

// print -> PRINT { expression | ',' | ';' }
statement_result cmd_print(basic_state& s) {
  // True while the last thing seen is a comma or semicolon, which holds back the newline. PRINT
  // "a";"b"; writes "a b " and stays on the line; PRINT alone writes just the newline.
  bool separator = false;
  while (!s.at_statement_end()) {
    if (s.kind() == TOKEN_COMMA || s.kind() == TOKEN_SEMICOLON) {
      ++s.pos;
      separator = true;
      continue;
    }
    value v;
    eval_expression(s, v);
    // "%s ": a text holding a zero byte ends there, as in C.
    s.host.write_output(c_format("%s ", item_text(s, v).c_str()));
    separator = false;
  }
  if (!separator) s.host.write_output("\n");
  return CHECK_END;
}

// punch -> PUNCH { expression | ',' | ';' }
statement_result cmd_punch(basic_state& s) {
  if (!s.host.punch_open()) {
    skip_statement(s);
    return CHECK_END;
  }
  while (!s.at_statement_end()) {
    if (s.kind() == TOKEN_COMMA || s.kind() == TOKEN_SEMICOLON) {
      ++s.pos;
      continue;
    }
    value v;
    eval_expression(s, v);
    s.host.write_punch(c_format(s.high_precision ? "%20.20s\t" : "%12.12s\t", item_text(s, v).c_str()));
    s.host.punch_value(v.is_string, v.number, v.text);
  }
  return CHECK_END;
}

// plot_xy -> PLOT_XY expression ',' expression { ',' expression }
statement_result cmd_plot_xy(basic_state& s) {
  double x = eval_real_expression(s);
  std::vector<double> y;
  do {
    require_token(s, TOKEN_COMMA);
    y.push_back(eval_real_expression(s));
  } while (s.kind() == TOKEN_COMMA);
  s.host.plot_xy(x, y);
  return CHECK_END;
}

// save -> SAVE expression { (',' | ';') expression }
statement_result cmd_save(basic_state& s) {
  double moles = 0;
  for (;;) {
    value v;
    eval_expression(s, v);
    if (v.is_string) syntax_error(s);
    moles = v.number;
    if (s.kind() != TOKEN_COMMA && s.kind() != TOKEN_SEMICOLON) break;
    ++s.pos;
  }
  s.host.save_rate_moles(moles);
  return CHECK_END;
}

// put -> PUT '(' expression ',' int_expr { ',' int_expr } ')'
statement_result cmd_put(basic_state& s) {
  require_token(s, TOKEN_LPAREN);
  double x = eval_real_expression(s);
  std::vector<int> key;
  // At least one key is required. PUT(x, 1, 2) passes x with the key {1, 2}, and the host is
  // called only after the closing parenthesis was read.
  do {
    require_token(s, TOKEN_COMMA);
    key.push_back(static_cast<int>(eval_int_expression(s)));
  } while (s.kind() == TOKEN_COMMA);
  require_token(s, TOKEN_RPAREN);
  s.host.put_value(x, key);
  return CHECK_END;
}

statement_result jump_to_number(basic_state& s, long number) {
  s.go_to(line_index_or_error(s, number), 0);
  return NO_CHECK;
}

// goto -> GOTO int_expr
statement_result cmd_goto(basic_state& s) { return jump_to_number(s, eval_int_expression(s)); }

// gosub -> GOSUB int_expr
statement_result cmd_gosub(basic_state& s) {
  long number = eval_int_expression(s);
  control_frame frame;
  frame.kind = FRAME_GOSUB;
  frame.line = s.current_line;
  // Taken after the line number was evaluated, so RETURN lands behind it: in "GOSUB 100 : PRINT x"
  // at the colon. From an immediate line the frame holds NO_LINE, and go_to then selects the
  // immediate tokens.
  frame.position = s.pos;
  push_frame(s, frame);
  return jump_to_number(s, number);
}

// return -> RETURN
statement_result cmd_return(basic_state& s) {
  // FOR and WHILE frames still open inside the subroutine are dropped with it; frames below the
  // GOSUB stay for the caller.
  auto& stack = s.program.control_stack;
  while (!stack.empty() && stack.back().kind != FRAME_GOSUB) stack.pop_back();
  if (stack.empty()) report_basic_error(s.host, "RETURN without GOSUB");
  control_frame frame = stack.back();
  stack.pop_back();
  s.go_to(frame.line, frame.position);
  return NO_CHECK;
}

// if -> IF expression THEN ( number | statements ) [ ELSE ( number | statements ) ]
statement_result cmd_if(basic_state& s) {
  double condition = eval_real_expression(s);
  require_token(s, TOKEN_THEN);
  if (condition == 0) {
    // Skip to just past the ELSE of this IF; nested IFs own the ELSEs
    // that follow them.
    int depth = 0;
    // In "IF a THEN IF b THEN x ELSE y ELSE z" with a = 0, the inner IF raises depth to 1, the
    // first ELSE lowers it to 0 and the second to -1, so z runs. Colons do not stop the search;
    // without a matching ELSE it uses up the line.
    while (s.pos < s.tokens->size()) {
      int k = s.kind();
      ++s.pos;
      if (k == TOKEN_IF) ++depth;
      if (k == TOKEN_ELSE && --depth < 0) break;
    }
  }
  // Serves both branches, since the cursor now stands behind THEN or behind ELSE. Without a
  // number, execute_line goes on with the statement found here.
  if (s.kind() == TOKEN_NUMBER) {
    long number;
    if (!as_line_number(s.current().number, number)) report_basic_error(s.host, "Undefined line");
    return jump_to_number(s, number);
  }
  return NO_CHECK;
}

// else -> ELSE { token }   (reached at the end of a true branch)
statement_result cmd_else(basic_state& s) {
  s.pos = s.tokens->size();
  return CHECK_END;
}

// for -> FOR variable '=' expression TO expression [ STEP expression ]
statement_result cmd_for(basic_state& s) {
  if (s.kind() != TOKEN_VARIABLE) syntax_error(s);
  int slot = s.current().variable;
  if (var_at(s, slot).is_string) syntax_error(s);
  ++s.pos;
  require_token(s, TOKEN_EQ);
  double first = eval_real_expression(s);
  require_token(s, TOKEN_TO);
  double limit = eval_real_expression(s);
  double step = 1;
  if (s.kind() == TOKEN_STEP) {
    ++s.pos;
    step = eval_real_expression(s);
  }
  // Assigned after limit and step were evaluated, so both still see the old value. It happens even
  // if the body is skipped: FOR i = 5 TO 1 leaves i at 5.
  var_at(s, slot).value = first;
  // With step 0 both halves apply, so the loop is entered only when first equals limit.
  if ((step < 0 || first <= limit) && (step > 0 || first >= limit)) {
    control_frame frame;
    frame.kind = FRAME_FOR;
    frame.line = s.current_line;
    frame.position = s.pos;
    frame.variable = slot;
    frame.limit = limit;
    frame.step = step;
    push_frame(s, frame);
    return CHECK_END;
  }
  // The body is not run: skip past the matching NEXT, counting loops of the
  // same variable and of other variables apart.
  int same = 0, other = 0;
  for (;;) {
    if (s.pos >= s.tokens->size()) {
      if (!next_line(s)) report_basic_error(s.host, "FOR without NEXT");
      continue;
    }
    int k = s.kind();
    // A NEXT without a variable counts as other. Skipping FOR i over "FOR j ... NEXT j ... NEXT
    // i", other goes to 1 and back to 0, then NEXT i takes same to -1 and ends the search.
    bool of_same = s.pos + 1 < s.tokens->size() && (*s.tokens)[s.pos + 1].kind == TOKEN_VARIABLE &&
                   (*s.tokens)[s.pos + 1].variable == slot;
    ++s.pos;
    if (k == TOKEN_FOR) ++(of_same ? same : other);
    if (k == TOKEN_NEXT && --(of_same ? same : other) < 0) break;
  }
  if (s.kind() == TOKEN_VARIABLE) ++s.pos;
  return CHECK_END;
}

// next -> NEXT [ variable ]
statement_result cmd_next(basic_state& s) {
  int slot = -1;
  if (s.kind() == TOKEN_VARIABLE) {
    slot = s.current().variable;
    ++s.pos;
  }
  auto& stack = s.program.control_stack;
  for (;;) {
    if (stack.empty() || stack.back().kind == FRAME_GOSUB) report_basic_error(s.host, "NEXT without FOR");
    const control_frame& top = stack.back();
    if (top.kind == FRAME_FOR && (slot < 0 || top.variable == slot)) break;
    // Inner loops that were left by a jump are dropped until the wanted FOR is on top. A GOSUB
    // frame stops the search, so a subroutine cannot close a loop of its caller.
    stack.pop_back();
  }
  control_frame& frame = stack.back();
  variable& v = var_at(s, frame.variable);
  double x = v.value + frame.step;
  // Only an infinity made by the addition itself is an overflow; a variable or step that was
  // infinite before passes.
  if (std::isinf(x) && std::isfinite(v.value) && std::isfinite(frame.step))
    raise_basic_escape(ESCAPE_REAL_OVERFLOW);
  v.value = x;
  // The variable keeps the value that passed the limit: FOR i = 1 TO 3 ends with i = 4. With step
  // 0 the loop ends once the variable differs from the limit.
  if ((frame.step >= 0 && x > frame.limit) || (frame.step <= 0 && x < frame.limit)) {
    stack.pop_back();
    return CHECK_END;
  }
  s.go_to(frame.line, frame.position);
  return NO_CHECK;
}

// while -> WHILE [ expression ]
statement_result cmd_while(basic_state& s) {
  control_frame frame;
  frame.kind = FRAME_WHILE;
  frame.line = s.current_line;
  // This is the position of the condition, so that WEND can come back and evaluate it again. The
  // frame is pushed before the first test and popped below if that fails.
  frame.position = s.pos;
  push_frame(s, frame);
  if (s.at_statement_end() || eval_real_expression(s) != 0) return CHECK_END;
  int depth = 0;
  for (;;) {
    if (s.pos >= s.tokens->size()) {
      if (!next_line(s)) report_basic_error(s.host, "WHILE without WEND");
      continue;
    }
    int k = s.kind();
    ++s.pos;
    if (k == TOKEN_WHILE) ++depth;
    // The test uses depth before it is lowered: at 0 this WEND is the WHILE's own, otherwise it
    // closes a nested loop.
    if (k == TOKEN_WEND && depth-- == 0) break;
  }
  s.program.control_stack.pop_back();
  skip_statement(s);
  return CHECK_END;
}

// wend -> WEND [ expression ]
statement_result cmd_wend(basic_state& s) {
  auto& stack = s.program.control_stack;
  for (;;) {
    if (stack.empty() || stack.back().kind == FRAME_GOSUB) report_basic_error(s.host, "WEND without WHILE");
    if (stack.back().kind == FRAME_WHILE) break;
    stack.pop_back();
  }
  // A true condition on WEND ends the loop, and the WHILE condition is then not evaluated.
  if (!s.at_statement_end() && eval_real_expression(s) != 0) {
    stack.pop_back();
    return CHECK_END;
  }
  // The WHILE condition can only be evaluated with the cursor in its own line, so the place behind
  // WEND is kept. If the condition holds, the cursor is already at the body; if not, execution
  // returns to this place.
  long after_line = s.current_line;
  std::size_t after_pos = s.pos;
  control_frame frame = stack.back();
  s.go_to(frame.line, frame.position);
  if (s.at_statement_end() || eval_real_expression(s) != 0) return NO_CHECK;
  s.go_to(after_line, after_pos);
  stack.pop_back();
  return CHECK_END;
}

// on -> ON int_expr ( GOTO | GOSUB ) number { ',' number }
statement_result cmd_on(basic_state& s) {
  long n = eval_int_expression(s);
  bool gosub = s.kind() == TOKEN_GOSUB;
  if (gosub)
    ++s.pos;
  else
    require_token(s, TOKEN_GOTO);
  // Zero and negative values select nothing, and execution goes on behind the statement, as it
  // does for ON 3 GOTO 100,200, where the list is too short.
  if (n <= 0) {
    skip_statement(s);
    return CHECK_END;
  }
  double target = 0;
  for (long i = 1;; ++i) {
    if (s.kind() != TOKEN_NUMBER) syntax_error(s);
    double number = s.current().number;
    ++s.pos;
    if (i == n) {
      target = number;
      break;
    }
    if (s.kind() != TOKEN_COMMA) return CHECK_END;  // a shorter list: go on
    ++s.pos;
  }
  // The remaining numbers are passed before the frame is made, so that RETURN comes back behind
  // the whole list.
  skip_statement(s);
  long line;
  if (!as_line_number(target, line)) report_basic_error(s.host, "Undefined line");
  if (gosub) {
    control_frame frame;
    frame.kind = FRAME_GOSUB;
    frame.line = s.current_line;
    frame.position = s.pos;
    push_frame(s, frame);
  }
  return jump_to_number(s, line);
}

// dim -> DIM variable '(' int_expr { ',' int_expr } ')' { ',' variable '(' ... ')' }
statement_result cmd_dim(basic_state& s) {
  for (;;) {
    if (s.kind() != TOKEN_VARIABLE) syntax_error(s);
    int slot = s.current().variable;
    ++s.pos;
    require_token(s, TOKEN_LPAREN);
    long sizes[MAX_DIMENSIONS];
    int count = 0;
    for (;;) {
      // Subscripts start at 0, so DIM a(10) makes 11 elements. The smallest value accepted is -1,
      // which makes an array without elements.
      long size = eval_int_expression(s) + 1;
      if (count == MAX_DIMENSIONS || size < 0) report_basic_error(s.host, "Bad subscript");
      sizes[count++] = size;
      if (s.kind() != TOKEN_COMMA) break;
      ++s.pos;
    }
    require_token(s, TOKEN_RPAREN);
    variable& v = var_at(s, slot);
    if (v.dimension_count != 0) report_basic_error(s.host, "Array already dimensioned");
    long elements = 1;
    for (int i = 0; i < count; ++i) {
      // Dividing avoids a product that could overflow. DIM a(999,999) tests 1000 > 1000000 / 1000,
      // which is false, and gets 1000000 elements; DIM a(1000,999) tests 1001 > 1000 and is
      // refused. The variable is still unchanged at this point.
      if (sizes[i] != 0 && elements > MAX_ARRAY_ELEMENTS / sizes[i])
        report_basic_error(s.host, c_format("Array %s larger than %ld elements", v.name.c_str(), MAX_ARRAY_ELEMENTS));
      elements *= sizes[i];
    }
    for (int i = 0; i < count; ++i) v.dimensions[static_cast<std::size_t>(i)] = sizes[i];
    v.dimension_count = count;
    if (v.is_string)
      v.texts.assign(static_cast<std::size_t>(elements), std::string());
    else
      v.numbers.assign(static_cast<std::size_t>(elements), 0.0);
    if (s.kind() != TOKEN_COMMA) return CHECK_END;
    ++s.pos;
  }
}

// Finds the next DATA item: its line index and token index.
void find_data_item(basic_state& s, long& line, std::size_t& pos) {
  const auto& lines = s.program.lines;
  line = s.program.data_line;
  pos = s.program.data_position;
  if (line == NO_LINE) {
    line = 0;
    pos = 0;
  } else if (static_cast<std::size_t>(line) < lines.size()) {
    const token_list& t = lines[static_cast<std::size_t>(line)].tokens;
    // A comma at the saved position means that the same DATA list goes on. After 1 was read from
    // "DATA 1,2" the position is 2, the comma, and the next item is token 3. After the last item
    // the search below looks for another DATA.
    if (pos < t.size() && t[pos].kind == TOKEN_COMMA) {
      ++pos;
      return;
    }
  }
  for (; static_cast<std::size_t>(line) < lines.size(); ++line, pos = 0) {
    const token_list& t = lines[static_cast<std::size_t>(line)].tokens;
    for (; pos < t.size(); ++pos) {
      if (t[pos].kind == TOKEN_DATA && pos + 1 < t.size() && t[pos + 1].kind != TOKEN_COLON) {
        ++pos;
        return;
      }
    }
  }
  report_basic_error(s.host, "Out of Data");
}

// read -> READ lvalue { ',' lvalue }
statement_result cmd_read(basic_state& s) {
  for (;;) {
    // The target is worked out before its item is read but after earlier items were assigned, so
    // READ n, a(n) uses the new n.
    lvalue target = eval_lvalue(s);
    long line;
    std::size_t pos;
    find_data_item(s, line, pos);
    {
      // The item is an expression in the DATA line.
      cursor_guard guard(s);
      // Only the token list and position are switched. current_line stays, so an error in the item
      // is reported with the line of the READ.
      s.tokens = &s.program.lines[static_cast<std::size_t>(line)].tokens;
      s.pos = pos;
      if (var_at(s, target.slot).is_string)
        assign_text(s, target, eval_string_expression(s));
      else
        assign_number(s, target, eval_real_expression(s));
      // Saved only after the assignment, so an item that fails is still the next one to read.
      s.program.data_line = line;
      s.program.data_position = s.pos;
    }
    if (s.kind() != TOKEN_COMMA) return CHECK_END;
    ++s.pos;
  }
}

// restore -> RESTORE [ int_expr ]
statement_result cmd_restore(basic_state& s) {
  if (s.at_statement_end()) {
    s.program.data_line = NO_LINE;
    s.program.data_position = 0;
  } else {
    // The line need not hold DATA itself: find_data_item searches from its first token onward and
    // takes the next item it meets.
    s.program.data_line = line_index_or_error(s, eval_int_expression(s));
    s.program.data_position = 0;
  }
  return CHECK_END;
}

// gotoxy -> GOTOXY int_expr ',' int_expr
statement_result cmd_gotoxy(basic_state& s) {
  eval_int_expression(s);
  require_token(s, TOKEN_COMMA);
  eval_int_expression(s);
  return CHECK_END;
}

// range -> [ number ] [ '-' [ number ] ]
void eval_range(basic_state& s, long& first, long& last) {
  // Without numbers the range covers every line, so a bare DEL empties the program. "100" gives
  // 100 to 100, "100-" runs from 100 upward and "-200" from 0 to 200.
  first = 0;
  last = LONG_MAX;
  auto number = [&]() {
    long n;
    if (!as_line_number(s.current().number, n)) n = LONG_MAX;
    ++s.pos;
    return n;
  };
  if (s.kind() == TOKEN_NUMBER) {
    first = number();
    if (s.kind() != TOKEN_MINUS) {
      last = first;
      return;
    }
  }
  if (s.kind() == TOKEN_MINUS) {
    ++s.pos;
    if (s.kind() == TOKEN_NUMBER) last = number();
  }
}

// list -> LIST [ range { ',' range } ]
statement_result cmd_list(basic_state& s) {
  for (;;) {
    long first, last;
    eval_range(s, first, last);
    for (const program_line& l : s.program.lines) {
      if (l.number < first || l.number > last) continue;
      s.host.write_standard_output(c_format("%ld ", l.number) + list_tokens(l.tokens, s.program, s.high_precision) +
                                   "\n");
    }
    if (s.kind() != TOKEN_COMMA) return CHECK_END;
    ++s.pos;
  }
}

// del -> DEL [ range { ',' range } ]
statement_result cmd_del(basic_state& s) {
  // All ranges are read before any line goes: this statement may be in one.
  std::vector<std::pair<long, long>> ranges;
  for (;;) {
    long first, last;
    eval_range(s, first, last);
    ranges.emplace_back(first, last);
    if (s.kind() != TOKEN_COMMA) break;
    ++s.pos;
  }
  // This must come before the erase, which may destroy the tokens of this very statement.
  if (!s.at_statement_end()) report_basic_error(s.host, "Extra information on line");
  std::erase_if(s.program.lines, [&](const program_line& l) {
    for (const auto& [first, last] : ranges)
      if (l.number >= first && l.number <= last) return true;
    return false;
  });
  clear_loops(s.program);
  // Until this call s.tokens may point into a line that was removed or moved. If the running line
  // is gone, stop() leaves an empty token list, so the check after the statement passes and the
  // program ends.
  refresh_current_line(s);
  return CHECK_END;
}

// renum -> RENUM [ int_expr [ ',' int_expr ] ]
statement_result cmd_renum(basic_state& s) {
  long start = 10, step = 10;
  if (!s.at_statement_end()) {
    start = eval_int_expression(s);
    if (s.kind() == TOKEN_COMMA) {
      ++s.pos;
      step = eval_int_expression(s);
    }
  }
  auto& lines = s.program.lines;
  long count = static_cast<long>(lines.size());
  // The last new number is start + (count - 1) * step; comparing by division avoids computing a
  // value out of range. A start of 0 is refused because parse_program_line uses 0 for an immediate
  // line.
  if (start < 1 || step < 1 || (count > 0 && (INT32_MAX - start) / step < count - 1))
    report_basic_error(s.host, c_format("Basic line number out of range (at most %d)", INT32_MAX));
  for (long i = 0; i < count; ++i) lines[static_cast<std::size_t>(i)].renumber = start + i * step;
  for (program_line& l : lines) {
    token_list& t = l.tokens;
    for (std::size_t i = 0; i < t.size(); ++i) {
      int k = t[i].kind;
      if (k != TOKEN_GOTO && k != TOKEN_GOSUB && k != TOKEN_RESTORE && k != TOKEN_LIST && k != TOKEN_RUN &&
          k != TOKEN_DEL && k != TOKEN_THEN && k != TOKEN_ELSE)
        continue;
      std::size_t j = i + 1;
      // Follows a list such as the one in ON n GOTO 5,7 number by number. A number without a line
      // is reported and left as it is.
      while (j < t.size() && t[j].kind == TOKEN_NUMBER) {
        long old = 0;
        long index = as_line_number(t[j].number, old) ? find_line(s.program, old) : NO_LINE;
        if (index != NO_LINE)
          t[j].number = static_cast<double>(lines[static_cast<std::size_t>(index)].renumber);
        else
          s.host.write_standard_output(c_format("Undefined line %ld in line %ld\n", old, l.renumber));
        if (j + 2 < t.size() && t[j + 1].kind == TOKEN_COMMA && t[j + 2].kind == TOKEN_NUMBER)
          j += 2;
        else
          break;
      }
    }
  }
  // The lines stay ascending because step is at least 1. Line indexes and token positions do not
  // change, so open loops, the READ position and the cursor remain valid.
  for (program_line& l : lines) l.number = l.renumber;
  if (s.current_line != NO_LINE) s.current_number = lines[static_cast<std::size_t>(s.current_line)].number;
  return CHECK_END;
}

// NEW: the lines, loops and variables go. Variable records stay (cleared)
// because the tokens being executed still refer to their slots.
void new_program(basic_state& s) {
  s.program.lines.clear();
  clear_loops(s.program);
  clear_variables(s.program);
  // A program line that runs NEW or LOAD has just lost its tokens, so execution must leave it. An
  // immediate line has its own token list and goes on.
  if (s.current_line != NO_LINE) s.stop();
}

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads "<name>.TEXT" into the program, line by line; LOAD empties the
// program first, MERGE adds to it.
void load_file(basic_state& s, const std::string& name, bool merge) {
  std::string path = c_format("%s.TEXT", name.c_str());
  std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "r"));
  // The file is opened before new_program is called, so LOAD with a missing file leaves the
  // present program as it was.
  if (!file) raise_basic_escape(ESCAPE_IO, IO_FILE_NOT_FOUND);
  if (!merge) new_program(s);
  std::string line;
  auto store = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    token_list immediate;
    // A result of 0 means that the line has no number, which includes blank lines. Its tokens are
    // dropped with the local list, not executed.
    if (parse_program_line(line, s.program, s.keywords, s.host, immediate) == 0)
      s.host.write_standard_output("Bad line in file\n");
    line.clear();
  };
  // An int, so that EOF stays distinct from every character value.
  int c;
  while ((c = std::getc(file.get())) != EOF) {
    if (c == '\n') {
      store();
    } else {
      line.push_back(static_cast<char>(c));
      // Long enough to be refused with its message; the rest is not read.
      if (line.size() > MAX_LINE_LENGTH + 1) store();
    }
  }
  if (!line.empty()) store();
  // MERGE may have moved or replaced the running line. After a LOAD from a program line this does
  // nothing, since new_program has already ended execution.
  refresh_current_line(s);
}

// load -> ( LOAD | MERGE ) string_expr
statement_result cmd_load(basic_state& s, bool merge) {
  std::string name = eval_string_expression(s);
  // The current line may not survive the load: the statement is checked
  // before it.
  if (!s.at_statement_end()) report_basic_error(s.host, "Extra information on line");
  load_file(s, name, merge);
  return NO_CHECK;
}

// run -> RUN [ int_expr | string_expr [ ',' int_expr ] ]
statement_result cmd_run(basic_state& s) {
  bool have_number = false;
  long number = 0;
  bool have_file = false;
  std::string file;
  if (!s.at_statement_end()) {
    value v;
    eval_expression(s, v);
    if (v.is_string) {
      have_file = true;
      file = std::move(v.text);
      if (s.kind() == TOKEN_COMMA) {
        ++s.pos;
        number = eval_int_expression(s);
        have_number = true;
      }
    } else {
      double r = std::floor(v.number + 0.5);
      if (!(r >= INT32_MIN && r <= INT32_MAX)) raise_basic_escape(ESCAPE_INTEGER_OVERFLOW);
      number = static_cast<long>(r);
      have_number = true;
    }
  }
  if (!s.at_statement_end()) report_basic_error(s.host, "Extra information on line");
  // The load comes before the jump, so the number is looked up in the new program. The statement
  // count is not reset, so a program that runs itself again still meets the limit.
  if (have_file) load_file(s, file, false);
  clear_variables(s.program);
  clear_loops(s.program);
  if (have_number) return jump_to_number(s, number);
  if (s.program.lines.empty())
    s.stop();
  else
    s.go_to(0, 0);
  return NO_CHECK;
}

statement_result execute_statement(basic_state& s) {
  int k = s.kind();
  if (k == TOKEN_VARIABLE) return cmd_let(s);
  ++s.pos;
  switch (k) {
    case TOKEN_LET: return cmd_let(s);
    case TOKEN_REM: return CHECK_END;
    case TOKEN_PRINT: return cmd_print(s);
    case TOKEN_PUNCH: return cmd_punch(s);
    case TOKEN_SAVE: return cmd_save(s);
    case TOKEN_PUT: return cmd_put(s);
    case TOKEN_PLOT_XY: return cmd_plot_xy(s);
    case TOKEN_INPUT:
      s.host.report_error("Basic command INPUT is not a legal command in VELQUAR.", FATAL);
      raise_basic_escape(BASIC_ERROR);
    case TOKEN_GOTO: return cmd_goto(s);
    case TOKEN_IF: return cmd_if(s);
    case TOKEN_ELSE: return cmd_else(s);
    case TOKEN_END: s.stop(); return NO_CHECK;
    case TOKEN_STOP: raise_basic_escape(ESCAPE_BREAK);
    case TOKEN_FOR: return cmd_for(s);
    case TOKEN_NEXT: return cmd_next(s);
    case TOKEN_WHILE: return cmd_while(s);
    case TOKEN_WEND: return cmd_wend(s);
    case TOKEN_GOSUB: return cmd_gosub(s);
    case TOKEN_RETURN: return cmd_return(s);
    case TOKEN_ON: return cmd_on(s);
    case TOKEN_DIM: return cmd_dim(s);
    case TOKEN_READ: return cmd_read(s);
    case TOKEN_DATA: skip_statement(s); return CHECK_END;
    case TOKEN_RESTORE: return cmd_restore(s);
    case TOKEN_GOTOXY: return cmd_gotoxy(s);
    case TOKEN_LIST: return cmd_list(s);
    case TOKEN_RUN: return cmd_run(s);
    case TOKEN_NEW: new_program(s); return NO_CHECK;
    case TOKEN_LOAD: return cmd_load(s, false);
    case TOKEN_MERGE: return cmd_load(s, true);
    case TOKEN_BYE: s.exit_flag = true; return CHECK_END;
    case TOKEN_DEL: return cmd_del(s);
    case TOKEN_RENUM: return cmd_renum(s);
    default:
      // POKE would write raw memory: refused like any unknown statement.
      --s.pos;
      report_basic_error(s.host, "Illegal command");
  }
}

void report_escape(basic_state& s, const basic_escape& e) {
  s.error_code = e.code;
  s.io_result = e.io_result;
  basic_host& h = s.host;
  switch (e.code) {
    case BASIC_ERROR: break;
    case ESCAPE_BREAK: h.report_error("Break", NONFATAL); break;
    case ESCAPE_IO: h.report_error(c_format("I/O Error %d", e.io_result), NONFATAL); break;
    case ESCAPE_INTEGER_OVERFLOW: h.report_error("Integer overflow", NONFATAL); break;
    case ESCAPE_DIVIDE_BY_ZERO: h.report_error("Divide by zero", NONFATAL); break;
    case ESCAPE_REAL_OVERFLOW: h.report_error("Real math overflow", NONFATAL); break;
    case ESCAPE_REAL_UNDERFLOW: h.report_error("Real math underflow", NONFATAL); break;
    case ESCAPE_VALUE_RANGE: case -15: case -16: case -17: case -18: case -19:
      h.report_error("Value range error", NONFATAL);
      break;
    default:
      if (e.io_result != -1) h.report_error(c_format("%12ld\n", static_cast<long>(e.io_result)), NONFATAL);
      h.report_error(escape_code_text(e.code, e.io_result), NONFATAL);
  }
  // Without a current line, current_number may still hold the number of a line that ran earlier,
  // so it is not printed.
  if (s.current_line != NO_LINE) h.report_error(c_format(" in line %ld", s.current_number), NONFATAL);
}

}  // namespace

// line -> statement { ':' statement }
void execute_line(basic_state& s) {
  try {
    for (;;) {
      // A statement may switch both the token list and the position. They are read afresh in each
      // round, so after a jump the loop simply goes on in the other line.
      while (s.pos < s.tokens->size()) {
        if (s.kind() == TOKEN_COLON) {
          ++s.pos;
          continue;
        }
        // Empty statements between colons are not counted. The count runs through the whole call,
        // across jumps, and is what ends an endless GOTO loop.
        if (++s.statements > s.statement_limit)
          report_basic_error(s.host, c_format("More than %lld statements executed; the program does not end",
                                              s.statement_limit));
        // ELSE counts as a statement end. After a true branch the next round therefore runs
        // cmd_else, which skips the rest of the line.
        if (execute_statement(s) == CHECK_END && !s.at_statement_end())
          report_basic_error(s.host, "Extra information on line");
      }
      // For an immediate line that did not jump into the program, next_line is false and the call
      // ends here.
      if (s.exit_flag || !next_line(s)) return;
    }
  } catch (const basic_escape& e) {
    report_escape(s, e);
  }
}

}  // namespace velquar::basic
