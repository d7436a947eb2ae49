// Text utilities shared by the readers and parsers, and exp10_limited.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

namespace velquar {

// Token kinds of take_token.
enum token_kind : int {
  TOKEN_EMPTY = 2,
  TOKEN_UPPER = 4,
  TOKEN_LOWER = 5,
  TOKEN_DIGIT = 6,
  TOKEN_UNKNOWN = 7,
};

// White space as the C library's isspace sees it in the C locale.
inline bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return is_upper(c) || is_lower(c); }
inline char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Skips white space (and a "," or ";" before the word) at `cursor`,
// classifies the first character, copies the word up to white space, ",",
// ";" or the end into `dest`. The cursor is left on the delimiter. Returns
// the token kind.
int take_token(std::string& dest, std::string_view text, size_t& cursor);

void remove_white(std::string& text);
void lower_case(std::string& text);
std::string lowered(std::string_view text);
// Compares lower-cased characters: -1, 0 or 1.
int compare_no_case(std::string_view a, std::string_view b);
// Compares `a` lower-cased with `b` as it stands (b a lower-case literal).
int compare_lowered(std::string_view a, std::string_view b);
// Replaces the first occurrence of `old_text` in `text`; true if replaced.
bool replace_first(std::string_view old_text, std::string_view new_text, std::string& text);
// Removes leading and trailing white space; TOKEN_EMPTY when nothing is left, else 1.
int trim_white(std::string& text);
inline bool equal_within(double a, double b, double eps) { return std::fabs(a - b) <= eps; }
// Letters, digits and "+-=().:_".
bool legal_character(char c);
// 10 to the power x; 0 below -40 and 1000 above 3.
double exp10_limited(double x);

}  // namespace velquar
