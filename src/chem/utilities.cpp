/*
 * Small text helpers for word splitting, white space, case and comparison, plus a bounded power of
 * ten. They keep no state between calls; the word reader resumes from the cursor its caller holds.
 */
#include "chem/utilities.h"

#include <cmath>
#include <cstring>

namespace velquar {

int take_token(std::string& dest, std::string_view text, size_t& cursor) {
  dest.clear();
  // A "," or ";" left by the previous word separates words like white space
  // (without this, a word loop would stand still on it).
  while (cursor < text.size() && (is_white(text[cursor]) || text[cursor] == ',' || text[cursor] == ';')) ++cursor;
  if (cursor >= text.size() || text[cursor] == '\0') return TOKEN_EMPTY;
  char c = text[cursor];
  // The first character alone decides the kind, so "-x" counts as TOKEN_DIGIT. The word then runs
  // to white space, a comma, a semicolon or NUL, and the cursor stops on that separator.
  int kind;
  if (is_upper(c)) kind = TOKEN_UPPER;
  else if (is_lower(c)) kind = TOKEN_LOWER;
  else if (is_digit(c) || c == '.' || c == '-') kind = TOKEN_DIGIT;
  else kind = TOKEN_UNKNOWN;
  size_t start = cursor;
  while (cursor < text.size()) {
    char d = text[cursor];
    if (is_white(d) || d == ',' || d == ';' || d == '\0') break;
    ++cursor;
  }
  dest.assign(text.substr(start, cursor - start));
  return kind;
}

void remove_white(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!is_white(c)) out.push_back(c);
  text.swap(out);
}

void lower_case(std::string& text) {
  for (char& c : text) c = to_lower(c);
}

std::string lowered(std::string_view text) {
  std::string s(text);
  lower_case(s);
  return s;
}

namespace {
int compare_chars(std::string_view a, std::string_view b, bool lower_b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned so that bytes above 127 sort after ASCII whether or not char is signed.
    unsigned char ca = static_cast<unsigned char>(to_lower(a[i]));
    unsigned char cb = static_cast<unsigned char>(lower_b ? to_lower(b[i]) : b[i]);
    if (ca < cb) return -1;
    if (ca > cb) return 1;
  }
  if (a.size() < b.size()) return -1;
  if (a.size() > b.size()) return 1;
  return 0;
}
}  // namespace

int compare_no_case(std::string_view a, std::string_view b) { return compare_chars(a, b, true); }
// Lowers only a, so b must already be in lower case for equal words to match.
int compare_lowered(std::string_view a, std::string_view b) { return compare_chars(a, b, false); }

bool replace_first(std::string_view old_text, std::string_view new_text, std::string& text) {
  size_t pos = text.find(old_text);
  if (pos == std::string::npos) return false;
  text.replace(pos, old_text.size(), new_text);
  return true;
}

int trim_white(std::string& text) {
  size_t b = 0;
  while (b < text.size() && is_white(text[b])) ++b;
  size_t e = text.size();
  while (e > b && is_white(text[e - 1])) --e;
  text = text.substr(b, e - b);
  return text.empty() ? TOKEN_EMPTY : 1;
}

bool legal_character(char c) {
  if (is_alpha(c) || is_digit(c)) return true;
  // strchr also finds the terminating NUL of its string, hence the separate test.
  return c != '\0' && std::strchr("+-=().:_", c) != nullptr;
}

// Results are clamped, not merely protected from overflow: 2 gives 100, 3.5 gives 1000, and -41
// gives 0.
double exp10_limited(double x) {
  if (x < -40.0) return 0.0;
  if (x > 3.0) return 1000.0;
  return std::exp(x * M_LN10);
}

}  // namespace velquar
