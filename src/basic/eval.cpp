// The expression evaluator: recursive descent over the tokens of the
// current statement, one function per precedence level.

#include <climits>
#include <cmath>
#include <utility>

#include "basic/functions.h"
#include "basic/interpreter.h"
#include "basic/machine.h"
#include "base/cformat.h"
#include "base/status.h"

namespace velquar::basic {

void syntax_error(basic_state& s) { report_basic_error(s.host, "Syntax error"); }
void type_mismatch(basic_state& s) { report_basic_error(s.host, "Type mismatch error"); }

void require_token(basic_state& s, int kind) {
  if (s.kind() != kind) syntax_error(s);
  ++s.pos;
}

std::string number_to_text(double x, bool high_precision) {
  // Whole numbers take the %g form, which keeps six significant digits: 1234567 becomes
  // 1.23457e+06. Others take the exponent form, so 0.5 becomes 5.0000e-01 padded to 12 columns. An
  // infinity equals its own floor and ceiling and goes the %g way; a NaN does not.
  if (std::floor(x) == std::ceil(x)) return c_format(high_precision ? "%19g" : "%12g", x);
  return c_format(high_precision ? "%20.12e" : "%12.4e", x);
}

namespace {

// A finite operation that produced an infinity overflowed.
double checked(double result, double a, double b) {
  // An infinity that was already in an operand passes through, and so does a NaN result.
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) raise_basic_escape(ESCAPE_REAL_OVERFLOW);
  return result;
}

// The logical operators work on 32-bit integers, truncated toward zero.
std::int32_t to_int32(double x) {
  double t = std::trunc(x);
  // Written as a negated range test so that a NaN, for which both comparisons are false, is
  // rejected too. In range, 2.9 gives 2 and -2.9 gives -2.
  if (!(t >= INT32_MIN && t <= INT32_MAX)) raise_basic_escape(ESCAPE_INTEGER_OVERFLOW);
  return static_cast<std::int32_t>(t);
}

// The sign of the base picks the case. A zero base gives 0 whatever the exponent, and a negative
// base with a fractional exponent gives NaN. A negative base with a whole exponent is computed
// from its magnitude and negated for odd exponents: (-2)^3 is 8, then -8.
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
  // The small addition lifts a quotient that rounding left just under a whole number: 0.3 MOD 0.1
  // would otherwise give nearly 0.1 instead of nearly 0. The result takes the sign of a.
  double r = std::fmod(std::fabs(a) + 1e-14, b);
  return a < 0 ? -r : r;
}

// Every nested primary passes here; the guard bounds the C++ stack.
struct depth_guard {
  explicit depth_guard(basic_state& s) : s_(s) {
    if (++s_.depth > MAX_EXPRESSION_DEPTH) {
      // An exception leaving a constructor skips the destructor, so the count is taken back before
      // the error is reported.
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

// Binding strength of a binary operator, 0 for any other token:
//   1 OR XOR   2 AND   3 = <> < > <= >=   4 + -   5 * / MOD   6 ^
// All levels are left-associative except ^.
constexpr int POWER_LEVEL = 6;

int binary_level(int kind) {
  switch (kind) {
    case TOKEN_OR: case TOKEN_XOR: return 1;
    case TOKEN_AND: return 2;
    case TOKEN_EQ: case TOKEN_NE: case TOKEN_LT: case TOKEN_GT: case TOKEN_LE: case TOKEN_GE: return 3;
    case TOKEN_PLUS: case TOKEN_MINUS: return 4;
    case TOKEN_TIMES: case TOKEN_DIVIDE: case TOKEN_MOD: return 5;
    case TOKEN_POWER: return POWER_LEVEL;
    default: return 0;
  }
}

void apply_relation(basic_state& s, int op, value& v, const value& rhs) {
  if (v.is_string != rhs.is_string) type_mismatch(s);
  bool r;
  if (v.is_string) {
    // Strings are ordered by character code, so case matters and "B" sorts before "a".
    int c = v.text.compare(rhs.text);
    switch (op) {
      case TOKEN_EQ: r = c == 0; break;
      case TOKEN_LT: r = c < 0; break;
      case TOKEN_GT: r = c > 0; break;
      case TOKEN_LE: r = c <= 0; break;
      case TOKEN_GE: r = c >= 0; break;
      default: r = c != 0;
    }
    // The result of a comparison is a number, 1 or 0, even between strings, so v changes type
    // here.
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

void apply_sum(basic_state& s, int op, value& v, const value& rhs) {
  // Both operands must be of one type: + joins two strings or adds two numbers, and nothing is
  // converted.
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

// An operator on numbers only; both operands were checked.
double apply_numeric(basic_state& s, int op, double a, double b) {
  switch (op) {
    case TOKEN_OR: return static_cast<double>(to_int32(a) | to_int32(b));
    case TOKEN_XOR: return static_cast<double>(to_int32(a) ^ to_int32(b));
    case TOKEN_AND: return static_cast<double>(to_int32(a) & to_int32(b));
    case TOKEN_TIMES: return checked(a * b, a, b);
    case TOKEN_DIVIDE:
      if (b == 0) {
        // Reported as nonfatal, so the evaluation goes on with 0 as the quotient.
        s.host.report_error("Zero divide in Basic. Value set to zero.", NONFATAL);
        return 0;
      }
      return checked(a / b, a, b);
    case TOKEN_MOD: return modulo(a, b);
    default: return power(a, b);
  }
}

// binary(level) -> factor { op binary(level of op + 1) }   for ops of at least `level`;
//                  the right operand of ^ is binary(6) again (right-associative).
// One loop serves the six levels of
//   expression -> and_expr { (OR | XOR) and_expr }
//   and_expr   -> relation { AND relation }
//   relation   -> sum { ('=' | '<>' | '<' | '>' | '<=' | '>=') sum }
//   sum        -> term { ('+' | '-') term }
//   term       -> power { ('*' | '/' | MOD) power }
//   power      -> factor [ '^' power ]
void eval_binary(basic_state& s, value& v, int level) {
  eval_factor(s, v);
  // In 2 + 3 * 4 the right operand of + is read at level 5, takes in the * and comes back as 12.
  // In 10 - 4 - 3 the operand read at level 5 stops at the second minus, so the loop gives 6, then
  // 3.
  for (;;) {
    int op = s.kind();
    int op_level = binary_level(op);
    if (op_level < level || op_level == 0) return;
    bool numeric = op_level != 3 && op_level != 4;
    // The left operand is checked before the operator is passed, so a string there is reported
    // before the right side is evaluated. Levels 3 and 4 accept strings and check types in their
    // own functions.
    if (numeric) need_number(s, v);
    ++s.pos;
    value rhs;
    if (op_level == POWER_LEVEL) {
      // A chain such as 2^3^2 recurses here once per operator, after the guard in eval_factor has
      // been released, so it needs a guard of its own. The chain is worked from the right: 3^2 is
      // 9, then 2^9 is 512.
      depth_guard guard(s);
      eval_binary(s, rhs, POWER_LEVEL);
    } else {
      eval_binary(s, rhs, op_level + 1);
    }
    if (op_level == 3) {
      apply_relation(s, op, v, rhs);
    } else if (op_level == 4) {
      apply_sum(s, op, v, rhs);
    } else {
      need_number(s, rhs);
      v.number = apply_numeric(s, op, v.number, rhs.number);
    }
  }
}

}  // namespace

// Level 1 is the weakest binding, so operators of all levels are taken in.
void eval_expression(basic_state& s, value& v) { eval_binary(s, v, 1); }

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
  // A member of a local is not moved implicitly on return; std::move saves copying the string.
  return std::move(v.text);
}

namespace {

long round_to_int(double x) {
  // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. This differs from to_int32,
  // which truncates.
  double r = std::floor(x + 0.5);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) raise_basic_escape(ESCAPE_INTEGER_OVERFLOW);
  return static_cast<long>(r);
}

}  // namespace

long eval_int_expression(basic_state& s) { return round_to_int(eval_real_expression(s)); }

// Reads one factor and stops before a binary operator that follows it: at 2 + 3 it returns 2 and
// leaves the position on the plus.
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
    // Once a name has dimensions, it can no longer be used without subscripts.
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
    // Tested before the store, because subscripts has room for MAX_DIMENSIONS entries.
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
    // The number of subscripts in this first use fixes the shape: A(2,3) makes two dimensions of
    // 11, or 121 elements. This happens on a read as well as on an assignment.
    for (int i = 0; i < count; ++i) {
      v.dimensions[static_cast<std::size_t>(i)] = 11;
      elements *= 11;
    }
    v.dimension_count = count;
    // A value the name held as a scalar is dropped when it becomes an array.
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
    // The last subscript varies fastest: with two dimensions of 11, (2,3) gives 2 * 11 + 3 = 25.
    // Checking each subscript against its own size keeps (0,11) from passing as element 11, which
    // belongs to (1,0).
    long size = v.dimensions[static_cast<std::size_t>(i)];
    if (subscripts[i] < 0 || subscripts[i] >= size) report_basic_error(s.host, "Bad subscript");
    element = element * size + subscripts[i];
  }
  target.element = element;
  return target;
}

void assign_number(basic_state& s, const lvalue& target, double x) {
  variable& v = s.program.variables[static_cast<std::size_t>(target.slot)];
  // A negative element stands for the scalar itself. Otherwise the index is used as it is, relying
  // on the range check in eval_lvalue.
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
  // Callers may pass a value that held a string; the numeric cases below set the number and leave
  // the type as reset here.
  v.is_string = false;
  v.text.clear();
  if (s.kind() == TOKEN_NUMBER) {  // a leaf: no nesting to guard
    v.number = s.current().number;
    ++s.pos;
    return;
  }
  depth_guard guard(s);
  switch (s.kind()) {
    case TOKEN_STRING:
      v.is_string = true;
      v.text = s.current().text;
      ++s.pos;
      return;
    case TOKEN_VARIABLE: {
      // A scalar is read straight from its slot, the common case in rates.
      const token& t = s.current();
      const variable& sv = s.program.variables[static_cast<std::size_t>(t.variable)];
      // The token after the name decides, with the size test first because the name may be the
      // last token. An array name without a parenthesis falls through to eval_lvalue, which
      // reports it.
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
      // Looked up again by slot, since evaluating the subscripts may have added variables and left
      // sv dangling. The element is a real index here, as the scalar case returned above.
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
      // The sign applies to one factor, before eval_binary sees a following ^, so -2^2 is (-2)^2,
      // which is 4.
      v.number = -eval_real_factor(s);
      return;
    case TOKEN_NOT:
      ++s.pos;
      // Bitwise complement: NOT 0 is -1 and NOT 1 is -2. The operand is rounded, unlike those of
      // AND, OR and XOR, and is a single factor, so NOT A = B compares NOT A with B.
      v.number = static_cast<double>(~static_cast<std::int32_t>(eval_int_factor(s)));
      return;
    default:
      // What is left is offered to eval_function; a token it does not accept cannot start a
      // factor.
      if (!eval_function(s, v)) syntax_error(s);
  }
}

}  // namespace velquar::basic
