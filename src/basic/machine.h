// The execution state of one interpreter call and the operations that the
// evaluator and the statements share. Internal to basic/.
#pragma once

#include <string>

#include "basic/host.h"
#include "basic/program.h"
#include "basic/tokens.h"

namespace velquar::basic {

// Kind reported at the end of the token list.
constexpr int END_OF_TOKENS = -1;

// Deepest nesting of primaries (parentheses, unary operators, powers, VAL
// of VAL ...). A 255-character line nests at most 254 deep; the limit keeps
// a VAL that evaluates itself from exhausting the C++ stack.
constexpr int MAX_EXPRESSION_DEPTH = 256;
// Most frames on the control stack: GOSUB recursion that never returns, or
// a GOTO loop that re-enters FOR, stops here instead of growing forever.
constexpr std::size_t MAX_CONTROL_FRAMES = 10000;
// Most elements of one array (8 bytes or one text each).
constexpr long MAX_ARRAY_ELEMENTS = 1000000;

struct value {
  bool is_string = false;
  double number = 0;
  std::string text;
};

// Lives for one call of compile_basic_program or run_basic_program; the
// program record keeps everything that must outlast it.
struct basic_state {
  basic_state(basic_program& p, basic_host& h, const basic_keywords& k)
      : program(p), host(h), keywords(k), high_precision(h.high_precision()), statement_limit(h.statement_limit()) {}

  basic_program& program;
  basic_host& host;
  const basic_keywords& keywords;
  bool high_precision;
  long long statement_limit;
  long long statements = 0;  // executed in this call

  // Where execution stands: the current program line (NO_LINE while an
  // immediate line runs), its token list and the token index.
  long current_line = NO_LINE;
  long current_number = 0;
  unsigned current_serial = 0;
  const token_list* tokens = nullptr;
  std::size_t pos = 0;
  token_list immediate;

  bool exit_flag = false;
  int error_code = 0;
  int io_result = 0;
  int depth = 0;

  int kind() const { return pos < tokens->size() ? (*tokens)[pos].kind : END_OF_TOKENS; }
  const token& current() const { return (*tokens)[pos]; }
  // The statement ends here: no token, ':' or ELSE.
  bool at_statement_end() const {
    int k = kind();
    return k == END_OF_TOKENS || k == TOKEN_COLON || k == TOKEN_ELSE;
  }
  // Makes program line `index` (or the immediate line for NO_LINE) current
  // at token `position`.
  void go_to(long index, std::size_t position) {
    current_line = index;
    if (index == NO_LINE) {
      tokens = &immediate;
    } else {
      const program_line& l = program.lines[static_cast<std::size_t>(index)];
      tokens = &l.tokens;
      current_number = l.number;
      current_serial = l.serial;
    }
    pos = position;
  }
  // Nothing more to execute: the program ends after this statement.
  void stop() {
    current_line = NO_LINE;
    immediate.clear();
    tokens = &immediate;
    pos = 0;
  }
};

// Restores the token cursor when an evaluation elsewhere (VAL, a DATA item)
// ends, also by an error.
class cursor_guard {
 public:
  explicit cursor_guard(basic_state& s) : s_(s), tokens_(s.tokens), pos_(s.pos) {}
  ~cursor_guard() {
    s_.tokens = tokens_;
    s_.pos = pos_;
  }
  cursor_guard(const cursor_guard&) = delete;
  cursor_guard& operator=(const cursor_guard&) = delete;

 private:
  basic_state& s_;
  const token_list* tokens_;
  std::size_t pos_;
};

// evaluator (eval.cpp)
void eval_expression(basic_state& s, value& v);
double eval_real_expression(basic_state& s);
std::string eval_string_expression(basic_state& s);
long eval_int_expression(basic_state& s);
void eval_factor(basic_state& s, value& v);
double eval_real_factor(basic_state& s);
std::string eval_string_factor(basic_state& s);
long eval_int_factor(basic_state& s);
void require_token(basic_state& s, int kind);
[[noreturn]] void syntax_error(basic_state& s);
[[noreturn]] void type_mismatch(basic_state& s);

// A variable or array element that a statement assigns.
struct lvalue {
  int slot = -1;
  long element = -1;  // index into the array storage; -1 for a scalar
};
// variable -> name [ '(' int_expr { ',' int_expr } ')' ]
lvalue eval_lvalue(basic_state& s);
void assign_number(basic_state& s, const lvalue& target, double x);
void assign_text(basic_state& s, const lvalue& target, std::string text);

// statements (statements.cpp)
void execute_line(basic_state& s);

}  // namespace velquar::basic
