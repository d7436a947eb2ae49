#include "chem/notation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "chem/utilities.h"
#include "chem/work_reaction.h"
#include "base/cformat.h"
#include "base/reporter.h"

namespace velquar {

namespace {

// The character at position i, or NUL past the end of the text.
char at(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; }

// The text from position i to its end (or to an embedded NUL), for messages.
std::string rest_of(std::string_view text, size_t i) {
  // substr throws when the start lies beyond the end, so a cursor past the text yields an empty
  // string here.
  if (i >= text.size()) return std::string();
  std::string_view r = text.substr(i);
  return std::string(r.substr(0, r.find('\0')));
}

void error(Reporter& report, const std::string& message) { report.report_error(message, NONFATAL); }

// A ")" counts as a start too, so get_coef lets it through and the formula reader reports the
// stray parenthesis.
bool starts_term(char c) { return is_alpha(c) || c == '(' || c == ')'; }

// Converts a whole text as a decimal number; false when the text is not
// entirely one finite number.
bool to_double(const std::string& text, double& value) {
  // strtod on an empty text stops at its start, which is also its end, so the test below would
  // accept it as 0.
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not reset it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // Comparing end with the full size rejects trailing characters and embedded NULs; isfinite
  // rejects the words "inf" and "nan", which strtod accepts.
  return errno != ERANGE && end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

// element -> first character, then lower-case letters and "_"
int get_elt(Reporter& report, std::string_view text, size_t& cursor, std::string& name) {
  name.clear();
  if (at(text, cursor) == '\0') {
    error(report, "Empty string in get_elt.  Expected an element name.");
    return ERROR;
  }
  // The first character is taken whatever it is, so callers that need a capital test it
  // beforehand. From "Ca2" this reads "Ca" and leaves the cursor on "2".
  size_t start = cursor++;
  while (is_lower(at(text, cursor)) || at(text, cursor) == '_') ++cursor;
  if (cursor - start > static_cast<size_t>(MAX_LENGTH)) {
    error(report, "Element name was greater than MAX_LENGTH characters.");
    return ERROR;
  }
  name.assign(text.substr(start, cursor - start));
  return OK;
}

// number -> digit-or-dot { digit } with at most one "."
int get_num(Reporter& report, std::string_view text, size_t& cursor, double& value) {
  // A missing number means 1, so the Ca in "CaCl2" counts once and the cursor does not move.
  value = 1.0;
  char c = at(text, cursor);
  if (!is_digit(c) && c != '.') return OK;
  size_t start = cursor;
  bool dot = false;
  // A second dot ends the number: "1.5.2" gives 1.5 with the cursor left on the second dot.
  for (;; ++cursor) {
    c = at(text, cursor);
    if (is_digit(c)) continue;
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    break;
  }
  if (cursor - start > static_cast<size_t>(MAX_LENGTH)) {
    error(report, "Number was greater than MAX_LENGTH characters.");
    return ERROR;
  }
  std::string token(text.substr(start, cursor - start));
  // A lone "." gets through the scan above and is refused here.
  if (!to_double(token, value)) {
    error(report, c_format("Converting number in get_num, %s.", token.c_str()));
    return ERROR;
  }
  return OK;
}

// coef -> ( "+" | "-" ) before letter-or-paren | letter-or-paren | run of "0-9+-."
int get_coef(Reporter& report, std::string_view text, size_t& cursor, double& value) {
  value = 1.0;
  char c = at(text, cursor);
  if (starts_term(c)) return OK;
  // A bare sign before a term stands for a coefficient of 1 or -1: "-Cl" gives -1 with the cursor
  // on "C".
  if ((c == '+' || c == '-') && starts_term(at(text, cursor + 1))) {
    ++cursor;
    value = c == '+' ? 1.0 : -1.0;
    return OK;
  }
  auto in_run = [](char d) { return is_digit(d) || d == '+' || d == '-' || d == '.'; };
  if (!in_run(c)) {
    error(report, c_format("Illegal equation construct detected in get_coef.\n\t%s.",
                           rest_of(text, cursor).c_str()));
    return ERROR;
  }
  // The run takes in signs as well as digits, so "+2H2O" gives 2 and stops at "H", while a run
  // such as "2+3" is collected whole and then fails to convert.
  size_t start = cursor;
  while (in_run(at(text, cursor))) ++cursor;
  if (cursor - start > static_cast<size_t>(MAX_LENGTH)) {
    error(report, "Coefficient has more than MAX_LENGTH characters.");
    return ERROR;
  }
  std::string token(text.substr(start, cursor - start));
  if (!to_double(token, value)) {
    error(report, c_format("Error converting coefficient in get_coef, %s.", token.c_str()));
    return ERROR;
  }
  return OK;
}

// charge -> "" | sign { same sign } | sign integer [ "." { "0" } ] | sign decimal
int read_charge(Reporter& report, std::string& charge, double& z) {
  // On success z holds the charge and the text is rewritten to one standard spelling, so that
  // species names differing just in how the charge is written compare equal. A fractional charge
  // is the exception.
  z = 0.0;
  if (charge.empty()) return OK;
  char sign = charge[0];
  if (sign != '+' && sign != '-') {
    error(report, c_format("Character string for charge does not start with + or -,\t%s.",
                           charge.c_str()));
    return ERROR;
  }
  long value;
  if (charge.find_first_not_of(sign) == std::string::npos) {
    // "+", "++", "---": the charge is the length of the run.
    if (charge.size() > static_cast<size_t>(INT_MAX)) {
      error(report, c_format("Error in character string for charge, %s.", charge.c_str()));
      return ERROR;
    }
    value = static_cast<long>(charge.size());
    if (sign == '-') value = -value;
  } else {
    const char* start = charge.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtol(start, &end, 0);
    // long can be wider than int, so the range is checked here; the cast to int in the final
    // formatting depends on it.
    bool bad = errno == ERANGE || end == start || value > INT_MAX || value < INT_MIN;
    if (!bad && *end != '\0') {
      if (*end != '.') {
        bad = true;
      } else {
        // Zeros after the point are skipped to tell whole charges from fractional ones. "+2.00"
        // reaches the end and counts as 2; "+0.5" stops at the 5 and is converted again as a
        // decimal.
        const char* p = end + 1;
        while (*p == '0') ++p;
        if (is_digit(*p)) {
          // A fractional charge is kept as written.
          if (!to_double(charge, z)) {
            error(report, c_format("Error in character string for charge, %s.", charge.c_str()));
            return ERROR;
          }
          return OK;
        }
        bad = *p != '\0';
      }
    }
    if (bad) {
      error(report, c_format("Error in character string for charge, %s.", charge.c_str()));
      return ERROR;
    }
  }
  z = static_cast<double>(value);
  // "++", "+2" and "+2.0" all end as "+2", "+1" becomes "+", and a zero charge leaves no text at
  // all.
  if (value == 0) charge.clear();
  else if (value == 1) charge.assign(1, '+');
  else if (value == -1) charge.assign(1, '-');
  else charge = c_format("%-+d", static_cast<int>(value));
  return OK;
}

// token -> name-up-to-sign-or-"=" [ charge ]
int get_token(Reporter& report, std::string_view text, size_t& cursor, std::string& name, double& z) {
  name.clear();
  z = 0.0;
  size_t start = cursor;
  // A charge sign ends the name, so in "SO4-2" the name part is "SO4".
  auto ends_name = [](char c) { return c == '+' || c == '-' || c == '=' || c == '\0'; };
  while (!ends_name(at(text, cursor))) ++cursor;
  if (cursor - start > static_cast<size_t>(MAX_LENGTH)) {
    report.output("Species name greater than MAX_LENGTH (%d) characters.\n%s\n",
                               MAX_LENGTH, rest_of(text, start).c_str());
    return ERROR;
  }
  // Reached when a coefficient has no species after it, as in "2=".
  if (cursor == start) {
    error(report, c_format("NULL string detected in get_token, %s.", rest_of(text, start).c_str()));
    return ERROR;
  }
  name.assign(text.substr(start, cursor - start));
  char c = at(text, cursor);
  if (c == '=' || c == '\0') return OK;

  // The charge runs from the sign up to a letter, a parenthesis, "=" or the
  // end. Before a letter or parenthesis its last sign begins the next term.
  size_t charge_start = cursor;
  while (true) {
    c = at(text, cursor);
    if (is_alpha(c) || c == '(' || c == ')' || c == '=' || c == '\0') break;
    ++cursor;
    if (cursor - charge_start > static_cast<size_t>(MAX_LENGTH)) {
      error(report, "The charge on a species has exceeded MAX_LENGTH characters.");
      return ERROR;
    }
  }
  std::string charge(text.substr(charge_start, cursor - charge_start));
  // In "Ca+2+2Cl-" the run is "+2+2", stopped by "C". Its last sign is at index 2, so the charge
  // becomes "+2" and the cursor goes back to "+2Cl-" for the next get_coef. The run begins with a
  // sign, so find_last_of finds one.
  if (is_alpha(c) || c == '(' || c == ')') {
    size_t last_sign = charge.find_last_of("+-");
    cursor = charge_start + last_sign;
    charge.resize(last_sign);
  }
  if (read_charge(report, charge, z) == ERROR) return ERROR;
  // The name carries the standardized charge, which makes it the full species name: "Ca++" is
  // stored as "Ca+2".
  name += charge;
  return OK;
}

namespace {

// One level of the formula grammar. `depth` counts the nested groups and
// hydrates around this call.
// The element of a name: created in a database being read, looked up in a
// prepared one, where every formula of the database and the input has its
// elements already. An element that is not there has neither weight nor
// master species: the formula fails without a message of its own.
const element* formula_element(ChemDatabase& db, const std::string& name) { return db.element_store(name); }
const element* formula_element(const ChemDatabase& db, const std::string& name) { return db.find_element(name); }

template <class Db>
int read_formula(Db& db, parse_context& ctx, Reporter& report, std::string_view text,
                 size_t& cursor, double coef, bool valence_states, int depth) {
  if (depth > MAX_FORMULA_DEPTH) {
    error(report, c_format("Formula is nested more than %d levels deep.", MAX_FORMULA_DEPTH));
    return ERROR;
  }
  const char* who = valence_states ? "get_secondary_in_species" : "get_elts_in_species";
  std::string name;
  while (true) {
    char c = at(text, cursor);
    if (c == '\0' || c == '+' || c == '-') break;
    if (c == ')') {
      if (--ctx.paren_depth < 0) {
        error(report, "Too many right parentheses.");
        return ERROR;
      }
      ++cursor;
      return OK;
    }
    if (is_upper(c) || (c == 'e' && at(text, cursor + 1) == '-')) {
      if (get_elt(report, text, cursor, name) == ERROR) return ERROR;
      if (valence_states && at(text, cursor) == '(') {
        // A valence such as (+3) or (-2) joins the element name; anything
        // else in the parentheses makes them a group.
        std::string valence;
        size_t i = cursor + 1;
        bool closed = false;
        while (true) {
          char d = at(text, i);
          if (is_digit(d) || d == '-' || d == '.') valence.push_back(d);
          else if (d != '+') {
            closed = d == ')';
            break;
          }
          ++i;
        }
        if (closed) {
          name += "(" + valence + ")";
          cursor = i + 1;
          if (name.size() > static_cast<size_t>(MAX_LENGTH)) {
            error(report, "Element name was greater than MAX_LENGTH characters.");
            return ERROR;
          }
        }
      }
      const element* elt = formula_element(db, name);
      if (elt == nullptr) return ERROR;
      double count;
      if (get_num(report, text, cursor, count) == ERROR) return ERROR;
      ctx.elt_work.push_back({elt, count * coef});
      continue;
    }
    if (c == '(') {
      if (at(text, cursor + 1) == ')') report.report_warning("Empty parentheses.");
      ++ctx.paren_depth;
      ++cursor;
      size_t first = ctx.elt_work.size();
      if (read_formula(db, ctx, report, text, cursor, coef, valence_states, depth + 1) == ERROR)
        return ERROR;
      double multiplier;
      if (get_num(report, text, cursor, multiplier) == ERROR) return ERROR;
      for (size_t i = first; i < ctx.elt_work.size(); ++i) ctx.elt_work[i].coef *= multiplier;
      continue;
    }
    if (c == ':') {
      ++cursor;
      double multiplier;
      if (get_num(report, text, cursor, multiplier) == ERROR) return ERROR;
      size_t first = ctx.elt_work.size();
      if (read_formula(db, ctx, report, text, cursor, coef, valence_states, depth + 1) == ERROR)
        return ERROR;
      for (size_t i = first; i < ctx.elt_work.size(); ++i) ctx.elt_work[i].coef *= multiplier;
      continue;
    }
    error(report, c_format("Parsing error in %s, unexpected character, %c.", who, c));
    return ERROR;
  }
  if (ctx.paren_depth != 0) {
    error(report, "Unbalanced parentheses.");
    return ERROR;
  }
  return OK;
}

// Merges neighbouring entries of the same element in place, comparing pointers, so the list must
// be sorted first: Ca 1, O 4, O 2 becomes Ca 1, O 6. Entries whose coefficients cancel stay in the
// list with a value of 0.
void combine_entries(std::vector<elt_entry>& work) {
  if (work.size() <= 1) return;
  size_t kept = 0;
  for (size_t i = 1; i < work.size(); ++i) {
    if (work[i].element == work[kept].element) work[kept].coef += work[i].coef;
    else work[++kept] = work[i];
  }
  work.resize(kept + 1);
}

}  // namespace

int get_elts_in_species(ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view text,
                        size_t& cursor, double coef) {
  return read_formula(db, ctx, report, text, cursor, coef, false, 0);
}

int get_secondary_in_species(ChemDatabase& db, parse_context& ctx, Reporter& report,
                             std::string_view text, size_t& cursor, double coef) {
  return read_formula(db, ctx, report, text, cursor, coef, true, 0);
}

int get_elts_in_species(const ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view text,
                        size_t& cursor, double coef) {
  return read_formula(db, ctx, report, text, cursor, coef, false, 0);
}

int get_secondary_in_species(const ChemDatabase& db, parse_context& ctx, Reporter& report,
                             std::string_view text, size_t& cursor, double coef) {
  return read_formula(db, ctx, report, text, cursor, coef, true, 0);
}

// ------------------------------------------------------------ element lists

void add_elt_list_to_work(parse_context& ctx, const elt_list& list, double coef) {
  // Appends without merging; sorting and combining are left to a later step such as save_elt_work.
  for (const elt_entry& e : list) ctx.elt_work.push_back({e.element, e.coef * coef});
}

// Orders entries by element name, which brings equal elements together for combine_entries.
// Entries with a null element have an empty key and come first.
void sort_elt_work(parse_context& ctx) {
  auto key = [](const elt_entry& e) {
    return e.element != nullptr ? std::string_view(e.element->name).substr(0, MAX_LENGTH)
                                : std::string_view();
  };
  // A stable insertion sort: element lists are short, and it needs no buffer.
  std::vector<elt_entry>& w = ctx.elt_work;
  for (size_t i = 1; i < w.size(); ++i) {
    // A copy is needed because shifting the larger entries up overwrites w[i].
    const elt_entry e = w[i];
    size_t j = i;
    for (; j > 0 && key(e) < key(w[j - 1]); --j) w[j] = w[j - 1];
    w[j] = e;
  }
}

// Expects a sorted list, as it merges neighbours, and treats an empty one as an error, unlike
// save_elt_work.
int elt_list_combine(parse_context& ctx, Reporter& report) {
  if (ctx.elt_work.empty()) {
    report.output("elt_list_combine: How did this happen?\n");
    return ERROR;
  }
  combine_entries(ctx.elt_work);
  return OK;
}

elt_list save_elt_work(parse_context& ctx) {
  elt_list list;
  save_elt_work(ctx, list);
  return list;
}

// Sorts and combines ctx.elt_work itself before copying, so the work list is changed too but not
// cleared. An empty work list gives an empty result.
void save_elt_work(parse_context& ctx, elt_list& out) {
  if (!ctx.elt_work.empty()) {
    sort_elt_work(ctx);
    combine_entries(ctx.elt_work);
  }
  out.assign(ctx.elt_work.begin(), ctx.elt_work.end());
}

namespace {

// Sums count times gfw over the formula, for example 2 H plus 1 O for "H2O". It restarts the
// shared scratch state, so element entries a caller still needs must be saved beforehand.
template <class Db>
int weight_of_formula(Db& db, parse_context& ctx, Reporter& report, std::string_view formula, double& weight) {
  weight = 0.0;
  ctx.elt_work.clear();
  ctx.paren_depth = 0;
  size_t cursor = 0;
  if (get_elts_in_species(db, ctx, report, formula, cursor, 1.0) == ERROR) return ERROR;
  for (const elt_entry& e : ctx.elt_work) {
    // Written as a negation so that NaN fails as well as zero and negative weights. On this ERROR
    // weight may hold a partial sum.
    if (!(e.element->gfw > 0.0)) return ERROR;
    weight += e.coef * e.element->gfw;
  }
  return OK;
}

}  // namespace

int formula_weight(ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view formula,
                   double& weight) {
  return weight_of_formula(db, ctx, report, formula, weight);
}

int formula_weight(const ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view formula,
                   double& weight) {
  return weight_of_formula(db, ctx, report, formula, weight);
}

// ------------------------------------------------------------ equations

int read_reaction_term(parse_context& ctx, Reporter& report, std::string_view text, size_t& cursor) {
  // The term is built locally and appended once both parts have been read, so a failed read adds
  // no half-filled term. "2H2O" gives coefficient 2, name "H2O" and charge 0.
  work_token term;
  if (get_coef(report, text, cursor, term.coef) == ERROR) return ERROR;
  if (get_token(report, text, cursor, term.name, term.z) == ERROR) return ERROR;
  ctx.work_reaction.terms.push_back(std::move(term));
  return OK;
}

int parse_equation(ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view equation,
                   elt_list& elements, bool defines_species) {
  std::string text;
  text.reserve(equation.size());
  for (char c : equation) {
    if (is_white(c)) continue;
    if (!legal_character(c)) {
      error(report, c_format("Character is not allowed, %c (octal: %o).", c,
                             static_cast<unsigned>(static_cast<unsigned char>(c))));
      return ERROR;
    }
    text.push_back(c);
  }

  work_reaction& w = ctx.work_reaction;
  w.terms.clear();
  w.log_k_data.fill(0.0);
  size_t cursor = 0;
  if (at(text, cursor) == '=') {
    error(report, c_format("Equation has nothing left of the equal sign.\n\t%s", text.c_str()));
    return ERROR;
  }
  while (at(text, cursor) != '=') {
    if (at(text, cursor) == '\0') {
      error(report, c_format("Equation has no equal sign.\n\t%s", text.c_str()));
      return ERROR;
    }
    if (read_reaction_term(ctx, report, text, cursor) == ERROR) return ERROR;
    if (!defines_species) w.terms.back().coef = -w.terms.back().coef;
  }
  ++cursor;
  if (at(text, cursor) == '\0') {
    error(report, c_format("Equation has nothing right of the equal sign.\n\t%s", text.c_str()));
    return ERROR;
  }
  if (defines_species) {
    if (read_reaction_term(ctx, report, text, cursor) == ERROR) return ERROR;
    w.terms.back().coef = -w.terms.back().coef;
    std::swap(w.terms.front(), w.terms.back());
  }
  while (at(text, cursor) != '\0') {
    if (read_reaction_term(ctx, report, text, cursor) == ERROR) return ERROR;
    if (defines_species) w.terms.back().coef = -w.terms.back().coef;
  }
  work_sort_terms(ctx);

  ctx.elt_work.clear();
  ctx.paren_depth = 0;
  size_t name_cursor = 0;
  const work_token& defined = w.terms.front();
  if (get_elts_in_species(db, ctx, report, defined.label(), name_cursor, defined.coef) == ERROR)
    return ERROR;
  sort_elt_work(ctx);
  if (elt_list_combine(ctx, report) == ERROR) return ERROR;
  elements.clear();
  for (const elt_entry& e : ctx.elt_work) elements.push_back({e.element, -e.coef});
  return OK;
}

int check_reaction_balance(ChemDatabase& db, parse_context& ctx, Reporter& report, bool defines_species) {
  const work_reaction& w = ctx.work_reaction;
  if (w.terms.empty() || !equal_within(w.terms.front().coef, -1.0, 1e-9)) {
    error(report, defines_species ? "Coefficient of first species on rhs is not equal to 1.0."
                                  : "Coefficient of mineral (first on lhs) is not equal to 1.0.");
    return ERROR;
  }
  double charge = 0.0;
  ctx.elt_work.clear();
  for (const work_token& term : w.terms) {
    charge += term.coef * term.z;
    ctx.paren_depth = 0;
    size_t cursor = 0;
    if (get_elts_in_species(db, ctx, report, term.label(), cursor, term.coef) == ERROR) return ERROR;
  }
  if (!ctx.elt_work.empty()) {
    sort_elt_work(ctx);
    combine_entries(ctx.elt_work);
  }
  int status = OK;
  if (std::fabs(charge) > 1e-9) {
    error(report, "Equation is not charge balanced.");
    status = ERROR;
  }
  for (const elt_entry& e : ctx.elt_work) {
    if (std::fabs(e.coef) > 1e-9 && e.element->name != "e") {
      error(report,
            c_format("Equation does not balance for element, %s.", e.element->name.c_str()));
      status = ERROR;
    }
  }
  return status;
}

// ------------------------------------------------------------ redox couples

namespace {

// valence -> "(" { any character, parentheses nested } ")"; `/` or the end
// of the text before the closing parenthesis is an error.
bool copy_valence(std::string_view text, size_t& cursor, std::string& valence) {
  // Copies up to and including the parenthesis that closes the first one: from "(2)/Fe(3)" it
  // takes "(2)" and leaves the cursor on "/".
  valence.clear();
  int depth = 0;
  while (true) {
    char c = at(text, cursor);
    if (c == '\0' || c == '/') return false;
    valence.push_back(c);
    ++cursor;
    if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) return true;
  }
}

}  // namespace

// couple -> "pe" | element valence "/" element valence
int parse_redox_couple(Reporter& report, std::string& couple) {
  // Rewrites the couple in one standard form so that equivalent spellings compare equal; "PE"
  // becomes "pe". On ERROR the caller's text is left unchanged.
  if (compare_no_case(couple, "pe") == 0) {
    lower_case(couple);
    return OK;
  }
  std::string text;
  // Dropping "+" makes "Fe(+2)" and "Fe(2)" the same valence text.
  for (char c : couple)
    if (c != '+') text.push_back(c);

  size_t cursor = 0;
  std::string first_elt, first_valence, second_elt, second_valence;
  if (get_elt(report, text, cursor, first_elt) == ERROR) return ERROR;
  if (at(text, cursor) != '(') {
    error(report, c_format("Element name must be followed by parentheses in redox couple, %s.",
                           text.c_str()));
    report.count_parse_error();
    return ERROR;
  }
  if (!copy_valence(text, cursor, first_valence)) {
    error(report, c_format("End of line or  / encountered before end of parentheses, %s.",
                           text.c_str()));
    return ERROR;
  }
  if (at(text, cursor) != '/') {
    error(report, c_format(" / must follow parentheses ending first half of redox couple, %s.",
                           text.c_str()));
    return ERROR;
  }
  ++cursor;
  if (get_elt(report, text, cursor, second_elt) == ERROR) return ERROR;
  if (second_elt != first_elt) {
    error(report, c_format("Redox couple must be two redox states of the same element, %s.",
                           text.c_str()));
    return ERROR;
  }
  if (!copy_valence(text, cursor, second_valence)) {
    error(report, c_format("End of line or / encountered before end of parentheses, %s.",
                           text.c_str()));
    return ERROR;
  }
  if (first_valence == second_valence) {
    error(report, c_format("Both parts of redox couple are the same, %s.", text.c_str()));
    return ERROR;
  }
  // The order is that of the characters, not of the numbers; it serves to give both ways of
  // writing a couple one name. "S(6)/S(-2)" becomes "S(-2)/S(6)", since "-" sorts before "6".
  if (second_valence < first_valence) std::swap(first_valence, second_valence);
  couple = first_elt + first_valence + "/" + first_elt + second_valence;
  return OK;
}

}  // namespace velquar
