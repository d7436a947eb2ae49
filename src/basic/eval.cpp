// The expression evaluator: recursive descent over the tokens of the
// current statement, one function per precedence level.

#include <climits>
#include <cmath>
#include <utility>

#include "basic/functions.h"
#include "basic/interpreter.h"
#include "basic/machine.h"
#include "driver/cformat.h"
#include "driver/status.h"

namespace velquar::basic {

void syntax_error(basic_state& s) { report_basic_error(s.host, "Syntax error"); }
void type_mismatch(basic_state& s) { report_basic_error(s.host, "Type mismatch error"); }

void require_token(basic_state& s, int kind) {
  if (s.kind() != kind) syntax_error(s);
  ++s.pos;
}

std::string number_to_text(double x, bool high_precision) {
  if (std::floor(x) == std::ceil(x)) return c_format(high_precision ? "%19g" : "%12g", x);
  return c_format(high_precision ? "%20.12e" : "%12.4e", x);
}

namespace {

// A finite operation that produced an infinity overflowed.
double checked(double result, double a, double b) {
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) raise_basic_escape(ESCAPE_REAL_OVERFLOW);
  return result;
}

// The logical operators work on 32-bit integers, truncated toward zero.
std::int32_t to_int32(double x) {
  double t = std::trunc(x);
  if (!(t >= INT32_MIN && t <= INT32_MAX)) raise_basic_escape(ESCAPE_INTEGER_OVERFLOW);
  return static_cast<std::int32_t>(t);
}

double power(double a, double b) {
  double r;
  if (a > 0) {
    r = std::pow(a, b);
  } else if (a == 0) {
    r = 0;
  } else if (b != std::floor(b)) {
    r = std::nan("");
  } else {
    r = std::pow(-a, b);
    if (std::fmod(b, 2.0) != 0) r = -r;
  }
  return checked(r, a, b);
}

double modulo(double a, double b) {
  if (a == 0) return 0;
  double r = std::fmod(std::fabs(a) + 1e-14, b);
  return a < 0 ? -r : r;
}

// Every nested primary passes here; the guard bounds the C++ stack.
struct depth_guard {
  explicit depth_guard(basic_state& s) : s_(s) {
    if (++s_.depth > MAX_EXPRESSION_DEPTH) {
      --s_.depth;
      report_basic_error(s_.host, c_format("Expression nested deeper than %d levels", MAX_EXPRESSION_DEPTH));
    }
  }
  ~depth_guard() { --s_.depth; }
  depth_guard(const depth_guard&) = delete;
  depth_guard& operator=(const depth_guard&) = delete;

 private:
  basic_state& s_;
};

void need_number(basic_state& s, const value& v) {
  if (v.is_string) type_mismatch(s);
}

// power -> factor [ '^' power ]
void eval_power(basic_state& s, value& v) {
  eval_factor(s, v);
  if (s.kind() == TOKEN_POWER) {
    need_number(s, v);
    ++s.pos;
    depth_guard guard(s);
    value rhs;
    eval_power(s, rhs);
    need_number(s, rhs);
    v.number = power(v.number, rhs.number);
  }
}

// term -> power { ('*' | '/' | MOD) power }
void eval_term(basic_state& s, value& v) {
  eval_power(s, v);
  for (;;) {
    int op = s.kind();
    if (op != TOKEN_TIMES && op != TOKEN_DIVIDE && op != TOKEN_MOD) return;
    need_number(s, v);
    ++s.pos;
    value rhs;
    eval_power(s, rhs);
    need_number(s, rhs);
    double a = v.number, b = rhs.number;
    if (op == TOKEN_TIMES) {
      v.number = checked(a * b, a, b);
    } else if (op == TOKEN_DIVIDE) {
      if (b == 0) {
        s.host.report_error("Zero divide in Basic. Value set to zero.", NONFATAL);
        v.number = 0;
      } else {
        v.number = checked(a / b, a, b);
      }
    } else {
      v.number = modulo(a, b);
    }
  }
}

// sum -> term { ('+' | '-') term }
void eval_sum(basic_state& s, value& v) {
  eval_term(s, v);
  for (;;) {
    int op = s.kind();
    if (op != TOKEN_PLUS && op != TOKEN_MINUS) return;
    ++s.pos;
    value rhs;
    eval_term(s, rhs);
    if (v.is_string != rhs.is_string) type_mismatch(s);
    if (v.is_string) {
      if (op == TOKEN_MINUS) type_mismatch(s);
      if (v.text.size() + rhs.text.size() > MAX_STRING_LENGTH)
        report_basic_error(s.host, c_format("String longer than %zu characters", MAX_STRING_LENGTH));
      v.text += rhs.text;
    } else {
      double a = v.number, b = rhs.number;
      v.number = checked(op == TOKEN_PLUS ? a + b : a - b, a, b);
    }
  }
}

bool is_relation(int k) { return k >= TOKEN_EQ && k <= TOKEN_NE; }

// relation -> sum { ('=' | '<>' | '<' | '>' | '<=' | '>=') sum }
void eval_relation(basic_state& s, value& v) {
  eval_sum(s, v);
  while (is_relation(s.kind())) {
    int op = s.kind();
    ++s.pos;
    value rhs;
    eval_sum(s, rhs);
    if (v.is_string != rhs.is_string) type_mismatch(s);
    bool r;
    if (v.is_string) {
      int c = v.text.compare(rhs.text);
      switch (op) {
        case TOKEN_EQ: r = c == 0; break;
        case TOKEN_LT: r = c < 0; break;
        case TOKEN_GT: r = c > 0; break;
        case TOKEN_LE: r = c <= 0; break;
        case TOKEN_GE: r = c >= 0; break;
        default: r = c != 0;
      }
      v.is_string = false;
      v.text.clear();
    } else {
      double a = v.number, b = rhs.number;
      switch (op) {
        case TOKEN_EQ: r = a == b; break;
        case TOKEN_LT: r = a < b; break;
        case TOKEN_GT: r = a > b; break;
        case TOKEN_LE: r = a <= b; break;
        case TOKEN_GE: r = a >= b; break;
        default: r = a != b;
      }
    }
    v.number = r ? 1 : 0;
  }
}

// and_expr -> relation { AND relation }
void eval_and(basic_state& s, value& v) {
  eval_relation(s, v);
  while (s.kind() == TOKEN_AND) {
    need_number(s, v);
    ++s.pos;
    value rhs;
    eval_relation(s, rhs);
    need_number(s, rhs);
    v.number = static_cast<double>(to_int32(v.number) & to_int32(rhs.number));
  }
}

}  // namespace

// expression -> and_expr { (OR | XOR) and_expr }
void eval_expression(basic_state& s, value& v) {
  eval_and(s, v);
  for (;;) {
    int op = s.kind();
    if (op != TOKEN_OR && op != TOKEN_XOR) return;
    need_number(s, v);
    ++s.pos;
    value rhs;
    eval_and(s, rhs);
    need_number(s, rhs);
    std::int32_t a = to_int32(v.number), b = to_int32(rhs.number);
    v.number = static_cast<double>(op == TOKEN_OR ? (a | b) : (a ^ b));
  }
}

double eval_real_expression(basic_state& s) {
  value v;
  eval_expression(s, v);
  if (v.is_string) type_mismatch(s);
  return v.number;
}

std::string eval_string_expression(basic_state& s) {
  value v;
  eval_expression(s, v);
  if (!v.is_string) type_mismatch(s);
  return std::move(v.text);
}

namespace {

long round_to_int(double x) {
  double r = std::floor(x + 0.5);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) raise_basic_escape(ESCAPE_INTEGER_OVERFLOW);
  return static_cast<long>(r);
}

}  // namespace

long eval_int_expression(basic_state& s) { return round_to_int(eval_real_expression(s)); }

double eval_real_factor(basic_state& s) {
  value v;
  eval_factor(s, v);
  if (v.is_string) type_mismatch(s);
  return v.number;
}

std::string eval_string_factor(basic_state& s) {
  value v;
  eval_factor(s, v);
  if (!v.is_string) type_mismatch(s);
  return std::move(v.text);
}

long eval_int_factor(basic_state& s) { return round_to_int(eval_real_factor(s)); }

// lvalue -> variable [ '(' int_expr { ',' int_expr } ')' ]
lvalue eval_lvalue(basic_state& s) {
  if (s.kind() != TOKEN_VARIABLE) syntax_error(s);
  lvalue target;
  target.slot = s.current().variable;
  ++s.pos;
  auto var = [&]() -> variable& { return s.program.variables[static_cast<std::size_t>(target.slot)]; };
  if (s.kind() != TOKEN_LPAREN) {
    if (var().dimension_count != 0) report_basic_error(s.host, "Bad subscript");
    return target;
  }
  ++s.pos;
  long subscripts[MAX_DIMENSIONS];
  int count = 0;
  for (;;) {
    // Subscripts may run VAL, which can add variables: the record is looked
    // up again afterwards rather than held across the evaluation.
    long sub = eval_int_expression(s);
    if (count == MAX_DIMENSIONS) report_basic_error(s.host, var().dimension_count == 0 ? "Bad subscript" : "Syntax error");
    subscripts[count++] = sub;
    if (s.kind() == TOKEN_COMMA) {
      ++s.pos;
      continue;
    }
    require_token(s, TOKEN_RPAREN);
    break;
  }
  variable& v = var();
  if (v.dimension_count == 0) {
    // First use without DIM: 0..10 in each dimension.
    long elements = 1;
    for (int i = 0; i < count; ++i) {
      v.dimensions[static_cast<std::size_t>(i)] = 11;
      elements *= 11;
    }
    v.dimension_count = count;
    v.value = 0;
    v.text.clear();
    if (v.is_string)
      v.texts.assign(static_cast<std::size_t>(elements), std::string());
    else
      v.numbers.assign(static_cast<std::size_t>(elements), 0.0);
  }
  if (count != v.dimension_count) syntax_error(s);
  long element = 0;
  for (int i = 0; i < count; ++i) {
    long size = v.dimensions[static_cast<std::size_t>(i)];
    if (subscripts[i] < 0 || subscripts[i] >= size) report_basic_error(s.host, "Bad subscript");
    element = element * size + subscripts[i];
  }
  target.element = element;
  return target;
}

void assign_number(basic_state& s, const lvalue& target, double x) {
  variable& v = s.program.variables[static_cast<std::size_t>(target.slot)];
  if (target.element < 0)
    v.value = x;
  else
    v.numbers[static_cast<std::size_t>(target.element)] = x;
}

void assign_text(basic_state& s, const lvalue& target, std::string text) {
  variable& v = s.program.variables[static_cast<std::size_t>(target.slot)];
  if (target.element < 0)
    v.text = std::move(text);
  else
    v.texts[static_cast<std::size_t>(target.element)] = std::move(text);
}

// factor -> number | string | variable | '(' expression ')'
//         | ('+' | '-') factor | NOT factor | function
void eval_factor(basic_state& s, value& v) {
  depth_guard guard(s);
  v.is_string = false;
  v.text.clear();
  switch (s.kind()) {
    case TOKEN_NUMBER:
      v.number = s.current().number;
      ++s.pos;
      return;
    case TOKEN_STRING:
      v.is_string = true;
      v.text = s.current().text;
      ++s.pos;
      return;
    case TOKEN_VARIABLE: {
      // A scalar is read straight from its slot, the common case in rates.
      const token& t = s.current();
      const variable& sv = s.program.variables[static_cast<std::size_t>(t.variable)];
      if (sv.dimension_count == 0 && (s.pos + 1 >= s.tokens->size() || (*s.tokens)[s.pos + 1].kind != TOKEN_LPAREN)) {
        ++s.pos;
        if (sv.is_string) {
          v.is_string = true;
          v.text = sv.text;
        } else {
          v.number = sv.value;
        }
        return;
      }
      lvalue target = eval_lvalue(s);
      const variable& av = s.program.variables[static_cast<std::size_t>(target.slot)];
      if (av.is_string) {
        v.is_string = true;
        v.text = av.texts[static_cast<std::size_t>(target.element)];
      } else {
        v.number = av.numbers[static_cast<std::size_t>(target.element)];
      }
      return;
    }
    case TOKEN_LPAREN:
      ++s.pos;
      eval_expression(s, v);
      require_token(s, TOKEN_RPAREN);
      return;
    case TOKEN_PLUS:
      ++s.pos;
      v.number = eval_real_factor(s);
      return;
    case TOKEN_MINUS:
      ++s.pos;
      v.number = -eval_real_factor(s);
      return;
    case TOKEN_NOT:
      ++s.pos;
      v.number = static_cast<double>(~static_cast<std::int32_t>(eval_int_factor(s)));
      return;
    default:
      if (!eval_function(s, v)) syntax_error(s);
  }
}

}  // namespace velquar::basic
