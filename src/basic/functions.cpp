// The built-in functions (SQR ... MID$) and the call of the chemistry and
// run-state functions through the host.

#include <cmath>
#include <string>
#include <vector>

#include "basic/functions.h"
#include "basic/interpreter.h"
#include "base/cformat.h"

namespace velquar::basic {

int chemistry_arguments(int code) {
  switch (code) {
    case TOKEN_TC: case TOKEN_TK: case TOKEN_TIME: case TOKEN_SIM_TIME: case TOKEN_TOTAL_TIME:
    case TOKEN_MU: case TOKEN_ALK: case TOKEN_RXN: case TOKEN_DIST: case TOKEN_STEP_NO:
    case TOKEN_SIM_NO: case TOKEN_CELL_NO: case TOKEN_M: case TOKEN_M0:
    case TOKEN_CHARGE_BALANCE: case TOKEN_PERCENT_ERROR: case TOKEN_OSMOTIC:
      return ARGUMENTS_NONE;
    case TOKEN_ACT: case TOKEN_MOL: case TOKEN_LA: case TOKEN_LM: case TOKEN_SR: case TOKEN_SI:
    case TOKEN_TOT: case TOKEN_EQUI: case TOKEN_GAS: case TOKEN_KIN: case TOKEN_S_S:
    case TOKEN_MISC1: case TOKEN_MISC2:
      return ARGUMENTS_NAME;
    case TOKEN_SURF: case TOKEN_EDL:
      return ARGUMENTS_NAMES;
    case TOKEN_PARM:
      return ARGUMENTS_INDEX;
    case TOKEN_GET: case TOKEN_EXISTS:
      return ARGUMENTS_KEY;
    default:
      return NOT_CHEMISTRY;
  }
}

namespace {

// Raises the overflow escape only when a finite operand gave an infinite result: SQR of 1e200
// would be 1e400, beyond a double. An operand that is already infinite passes through unchanged.
double overflow_checked(double r, double x) {
  if (std::isinf(r) && std::isfinite(x)) raise_basic_escape(ESCAPE_REAL_OVERFLOW);
  return r;
}

// mid -> MID$ '(' string_expr ',' int_expr [ ',' int_expr ] ')'
std::string eval_mid(basic_state& s) {
  require_token(s, TOKEN_LPAREN);
  std::string text = eval_string_expression(s);
  require_token(s, TOKEN_COMMA);
  long start = eval_int_expression(s);
  // Without a third argument this limit stands in for the length, and substr stops at the end of
  // the text anyway.
  long length = static_cast<long>(MAX_STRING_LENGTH);
  if (s.kind() == TOKEN_COMMA) {
    ++s.pos;
    length = eval_int_expression(s);
  }
  require_token(s, TOKEN_RPAREN);
  // Positions count from 1, and a smaller start is raised to 1 without shortening the length:
  // MID$("abcde", 0, 2) gives "ab".
  if (start < 1) start = 1;
  auto first = static_cast<std::size_t>(start - 1);
  // Must come before substr, which throws when the start lies past the end, and before the cast,
  // which would turn a negative length into a huge one.
  if (first >= text.size() || length <= 0) return std::string();
  return text.substr(first, static_cast<std::size_t>(length));
}

// val -> VAL string_factor: the text is tokenized and evaluated as an
// expression in place of the current tokens.
double eval_val(basic_state& s) {
  std::string text = eval_string_factor(s);
  token_list tokens;
  tokenize_line(text, tokens, s.program, s.keywords);
  // Empty or blank text has no tokens to evaluate, so it counts as 0.
  if (tokens.empty()) return 0;
  // s.tokens is about to point at a local list. The guard is declared after that list and so is
  // destroyed before it, also when an escape unwinds.
  cursor_guard guard(s);
  s.tokens = &tokens;
  s.pos = 0;
  return eval_real_expression(s);
}

// chemistry -> keyword                                     (no arguments)
//            | keyword string_factor                       (ACT, SI, TOT, ...)
//            | keyword '(' string_factor [ ',' string_factor ] ')'   (SURF, EDL)
//            | PARM int_factor
//            | keyword '(' [ int_expr { ',' int_expr } ] ')'       (GET, EXISTS)
double eval_chemistry(basic_state& s, int code, int form) {
  std::string names[2];
  std::size_t name_count = 0;
  std::vector<int> integers;
  switch (form) {
    case ARGUMENTS_NAME:
      names[name_count++] = eval_string_factor(s);
      break;
    case ARGUMENTS_NAMES:
      require_token(s, TOKEN_LPAREN);
      names[name_count++] = eval_string_factor(s);
      if (s.kind() == TOKEN_COMMA) {
        ++s.pos;
        names[name_count++] = eval_string_factor(s);
      }
      require_token(s, TOKEN_RPAREN);
      break;
    case ARGUMENTS_INDEX:
      integers.push_back(static_cast<int>(eval_int_factor(s)));
      break;
    case ARGUMENTS_KEY:
      require_token(s, TOKEN_LPAREN);
      // An empty pair of parentheses is accepted and gives a key without integers.
      if (s.kind() != TOKEN_RPAREN) {
        for (;;) {
          integers.push_back(static_cast<int>(eval_int_expression(s)));
          if (s.kind() != TOKEN_COMMA) break;
          ++s.pos;
        }
      }
      require_token(s, TOKEN_RPAREN);
      break;
    default:
      break;
  }
  basic_call call;
  call.token = code;
  // Both spans only view local storage, which lives until call_function returns; a host that needs
  // the arguments later has to copy them.
  call.names = std::span<const std::string>(names, name_count);
  call.integers = integers;
  return s.host.call_function(call);
}

}  // namespace

// function -> SQR factor | SQRT factor | ... | MID$ '(' ... ')' | chemistry
bool eval_function(basic_state& s, value& v) {
  int code = s.kind();
  if (code >= TOKEN_SQR && code <= TOKEN_PEEK) {
    ++s.pos;
    v.is_string = false;
    switch (code) {
      case TOKEN_SQR: {
        double x = eval_real_factor(s);
        // SQR is the square, so SQR 3 gives 9; the root is SQRT.
        v.number = overflow_checked(x * x, x);
        break;
      }
      case TOKEN_SQRT: v.number = std::sqrt(eval_real_factor(s)); break;
      case TOKEN_SIN: v.number = std::sin(eval_real_factor(s)); break;
      case TOKEN_COS: v.number = std::cos(eval_real_factor(s)); break;
      case TOKEN_TAN: {
        double x = eval_real_factor(s);
        v.number = std::sin(x) / std::cos(x);
        break;
      }
      case TOKEN_ARCTAN: v.number = std::atan(eval_real_factor(s)); break;
      case TOKEN_LOG: v.number = std::log(eval_real_factor(s)); break;
      case TOKEN_EXP: {
        double x = eval_real_factor(s);
        // The limit lies near 709.78: EXP of 710 raises the escape, while a large negative operand
        // just tends to 0.
        v.number = overflow_checked(std::exp(x), x);
        break;
      }
      case TOKEN_ABS: v.number = std::fabs(eval_real_factor(s)); break;
      case TOKEN_SGN: {
        double x = eval_real_factor(s);
        v.number = x > 0 ? 1 : (x < 0 ? -1 : 0);
        break;
      }
      case TOKEN_STRS:
        v.text = number_to_text(eval_real_factor(s), s.high_precision);
        v.is_string = true;
        break;
      case TOKEN_VAL: v.number = eval_val(s); break;
      case TOKEN_CHRS:
        v.text.assign(1, static_cast<char>(eval_int_factor(s)));
        v.is_string = true;
        break;
      case TOKEN_ASC: {
        std::string t = eval_string_factor(s);
        // The cast makes the result the same whether plain char is signed or not: byte 200 gives
        // -56.
        v.number = t.empty() ? 0 : static_cast<signed char>(t[0]);
        break;
      }
      case TOKEN_LEN: v.number = static_cast<double>(eval_string_factor(s).size()); break;
      case TOKEN_MIDS:
        v.text = eval_mid(s);
        v.is_string = true;
        break;
      case TOKEN_PEEK:
        // Reading raw memory has no meaning here.
        report_basic_error(s.host, "Illegal command");
      default:
        // REM and the statement keywords cannot start a primary.
        --s.pos;
        // The position is back on the keyword, so the caller can still treat the token as
        // something else.
        return false;
    }
    return true;
  }
  if (code == TOKEN_LOG10) {
    ++s.pos;
    v.is_string = false;
    v.number = std::log10(eval_real_factor(s));
    return true;
  }
  int form = chemistry_arguments(code);
  // Neither the position nor v has been touched at this point.
  if (form == NOT_CHEMISTRY) return false;
  ++s.pos;
  v.is_string = false;
  v.number = eval_chemistry(s, code, form);
  return true;
}

}  // namespace velquar::basic
