// Chemical notation: element names, numbers, coefficients, species names
// with charges, formulas (with parentheses, valence states and water of
// hydration), reaction equations and redox couples.
//
// Every parser takes the text and a cursor (an index into it) by reference,
// advances the cursor, and returns OK or ERROR after reporting the error
// (NONFATAL) through the reporter. Counting input errors is the caller's
// business. Past the end of the text, and at an embedded NUL byte, the
// parsers see the end of the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chem/database.h"

namespace velquar {

class Reporter;

// Deepest nesting of "(" groups and ":" hydrates in one formula. No formula
// of MAX_LENGTH characters needs more; the limit keeps hostile input from
// exhausting the stack.
constexpr int MAX_FORMULA_DEPTH = MAX_LENGTH;

// One term of the work reaction.
struct work_token {
  // The name as read (species name with normalised charge); a term added
  // from a stored reaction has its species and no copy of the name.
  std::string name;
  double z = 0;  // charge
  const struct species* species = nullptr;
  double coef = 0;
  // The term's name: its species' when it has one.
  std::string_view label() const;
};

// The reaction under construction. Term 0 is the species or phase that the
// reaction defines, with coefficient -1; sum(coef * formula) and
// sum(coef * z) over all terms are zero.
struct work_reaction {
  log_k_array log_k_data{};
  std::vector<work_token> terms;  // work_count = terms.size()
};

// Scratch state of the parsers, owned by the run: the element-count
// accumulator, the parenthesis depth of the formula parsers and the work
// reaction. Callers clear elt_work and set paren_depth to 0 before a parse.
struct parse_context {
  std::vector<elt_entry> elt_work;  // elt_work_count = elt_work.size()
  int paren_depth = 0;
  struct work_reaction work_reaction;
  // Scratch of the rewriting of the work reaction: a copy of its terms, and
  // an element list, kept so that their storage is reused.
  std::vector<work_token> terms_copy;
  elt_list elements;

  // Room enough that the rewriting of reactions seldom grows these.
  parse_context() {
    elt_work.reserve(32);
    work_reaction.terms.reserve(32);
    terms_copy.reserve(32);
    elements.reserve(16);
  }
};

// element -> upper-case letter (or any character the caller has checked)
//            followed by lower-case letters and "_".
int get_elt(Reporter& report, std::string_view text, size_t& cursor, std::string& name);

// number -> digits with at most one "."; 1.0 and nothing consumed when the
// cursor is on neither.
int get_num(Reporter& report, std::string_view text, size_t& cursor, double& value);

// coef -> [ "+" | "-" ] before a letter or parenthesis, or a run of digits,
// "+", "-" and "."; 1.0 when the term starts with a letter or parenthesis.
int get_coef(Reporter& report, std::string_view text, size_t& cursor, double& value);

// token -> name [ charge ]. `name` receives the name with its normalised
// charge text appended, `z` the charge.
int get_token(Reporter& report, std::string_view text, size_t& cursor, std::string& name, double& z);

// Interprets a charge text ("+", "++", "-2", "+2.0", "+2.5") and rewrites it
// in normal form ("", "+", "-", "+2", ...; fractional charges unchanged).
int read_charge(Reporter& report, std::string& charge, double& z);

// formula -> { element [num] | "(" formula ")" [num] | ":" [num] formula }
// Appends (element, count * coef) to elt_work; elements are created by
// element_store.
int get_elts_in_species(ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view text,
                        size_t& cursor, double coef);
// As get_elts_in_species, but an element may carry a valence state in
// parentheses, which becomes part of its name: Fe(+3) gives Fe(3).
int get_secondary_in_species(ChemDatabase& db, parse_context& ctx, Reporter& report,
                             std::string_view text, size_t& cursor, double coef);
// The same over a prepared database, which they do not change: an element
// that is not in it is an error.
int get_elts_in_species(const ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view text,
                        size_t& cursor, double coef);
int get_secondary_in_species(const ChemDatabase& db, parse_context& ctx, Reporter& report,
                             std::string_view text, size_t& cursor, double coef);

// term -> coef token; appends it to the work reaction.
int read_reaction_term(parse_context& ctx, Reporter& report, std::string_view text, size_t& cursor);

// equation -> term { term } "=" term { term }
// Parses a whole equation into the work reaction (term 0 the defined species
// or phase) and stores the element list of term 0 in `elements`.
// defines_species: the defined species is the first term right of "=";
// otherwise (a phase) the first term left of it.
int parse_equation(ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view text,
                   elt_list& elements, bool defines_species);

// Unit coefficient of term 0, charge balance and element balance of the work
// reaction; every imbalance is reported.
int check_reaction_balance(ChemDatabase& db, parse_context& ctx, Reporter& report, bool defines_species);

// Appends (element, count * coef) of a stored list to elt_work.
void add_elt_list_to_work(parse_context& ctx, const elt_list& list, double coef);
// Sorts elt_work by element name (byte order, at most MAX_LENGTH characters).
void sort_elt_work(parse_context& ctx);
// Merges adjacent entries of the sorted elt_work that share an element.
int elt_list_combine(parse_context& ctx, Reporter& report);
// Sorts and combines elt_work (when not empty) and returns it as a list.
elt_list save_elt_work(parse_context& ctx);
// The same into an existing list, reusing its storage.
void save_elt_work(parse_context& ctx, elt_list& out);

// Gram formula weight [g/mol] of a formula from the elements' gfw; fails when
// the formula does not parse or an element has no weight above 0.
int formula_weight(ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view formula,
                   double& weight);
int formula_weight(const ChemDatabase& db, parse_context& ctx, Reporter& report, std::string_view formula,
                   double& weight);

// couple -> "pe" | element valence "/" element valence
// Validates a redox couple and rewrites it in place in normal form: "pe", or
// Elt(v1)/Elt(v2) with the valence text that sorts first on the left. An
// element without parentheses also counts one parse error.
int parse_redox_couple(Reporter& report, std::string& couple);

}  // namespace velquar
