#include "input/inverse_block.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "input/block_words.h"
#include "chem/inverse_problems.h"

namespace velquar {

namespace {

// A finite number that is not negative: uncertainties, tolerances and
// ranges. Anything else is an input error naming the line.
bool uncertainty_word(const LineReader& reader, Driver& driver, const std::string& word, double& value) {
  double v = 0;
  if (!number_word(word, v) || !std::isfinite(v) || v < 0) {
    line_error(reader, driver, c_format("Expected a finite number that is not negative, %s.", word.c_str()));
    return false;
  }
  value = v;
  return true;
}

// Numbers to the end of the line; `absolute_allowed`: negative numbers are
// absolute uncertainties. False after an error (the list is then unchanged).
bool read_uncertainty_list(const LineReader& reader, Driver& driver, word_reader& words, bool absolute_allowed,
                           std::vector<double>& list) {
  std::vector<double> values;
  while (words.next() != TOKEN_EMPTY) {
    double v = 0;
    if (absolute_allowed) {
      if (!number_word(words.word, v) || !std::isfinite(v)) {
        line_error(reader, driver,
                   c_format("Expected a finite number for uncertainty, %s.", words.word.c_str()));
        return false;
      }
    } else if (!uncertainty_word(reader, driver, words.word, v)) {
      return false;
    }
    values.push_back(v);
  }
  list = std::move(values);
  return true;
}

// An isotope name such as 13C or 34S(6): the number, then the element name.
bool split_isotope_name(const std::string& word, double& number, std::string& element) {
  size_t used = 0;
  if (word.empty() || !(is_digit(word[0]) || word[0] == '.')) return false;
  // The scan stops where the number ends, and used marks the split: 34S(6) gives 34 and S(6). The
  // element is empty for a bare number, which callers must check.
  if (!scan_double(word, number, &used)) return false;
  element = word.substr(used);
  return true;
}

// solutions-line -> "-solutions" integer { integer }
void read_solutions(const LineReader& reader, Driver& driver, inverse& inv, word_reader& words) {
  while (words.next() != TOKEN_EMPTY) {
    long n = 0;
    size_t used = 0;
    if (!scan_int(words.word, n, &used) || used != words.word.size() || n <= 0 || n > 2147483647L) {
      line_error(reader, driver, "Expected an integer greater than zero.");
      continue;
    }
    // A water twice in the problem would double every subset that holds it.
    if (std::find(inv.solutions.begin(), inv.solutions.end(), n) != inv.solutions.end()) {
      line_error(reader, driver, c_format("Solution %ld is listed twice in -solutions.", n));
      continue;
    }
    inv.solutions.push_back(static_cast<int>(n));
  }
}

// balances-line -> element { uncertainty }   ("ph" sets the pH uncertainties)
void read_balance(const LineReader& reader, Driver& driver, inverse& inv, word_reader& words) {
  int kind = words.next();
  if (kind == TOKEN_EMPTY) return;
  if (kind != TOKEN_UPPER && lowered(words.word) != "ph") {
    line_error(reader, driver, "Expecting element name.");
    return;
  }
  std::string name = words.word;
  replace_first("(+", "(", name);
  if (lowered(name) == "ph") {
    std::vector<double> values;
    if (!read_uncertainty_list(reader, driver, words, false, values)) return;
    if (!values.empty()) inv.ph_uncertainties = std::move(values);
    return;
  }
  inv_elts e;
  e.name = name;
  if (!read_uncertainty_list(reader, driver, words, true, e.uncertainties)) return;
  inv.elements.push_back(std::move(e));
}

// phases-line -> phase { "pre..." | "dis..." | "force" | isotope ratio uncertainty }
void read_phase(const LineReader& reader, Driver& driver, inverse& inv, word_reader& words) {
  if (words.next() == TOKEN_EMPTY) return;
  inv_phase p;
  p.name = words.word;
  while (words.next() != TOKEN_EMPTY) {
    const std::string& w = words.word;
    char first = to_lower(w[0]);
    if (is_digit(w[0]) || w[0] == '.') {
      inv_phase_isotope iso;
      if (!split_isotope_name(w, iso.isotope_number, iso.elt_name) || iso.elt_name.empty() ||
          !is_upper(iso.elt_name[0])) {
        line_error(reader, driver, c_format("Expecting element name: %s.", w.c_str()));
        return;
      }
      if (words.next() == TOKEN_EMPTY || !number_word(words.word, iso.ratio)) {
        line_error(reader, driver, "Expecting isotope ratio for phase.");
        return;
      }
      if (words.next() == TOKEN_EMPTY || !number_word(words.word, iso.ratio_uncertainty)) {
        line_error(reader, driver, "Expected numeric value for uncertainty in isotope ratio.");
        return;
      }
      if (!std::isfinite(iso.ratio_uncertainty) || iso.ratio_uncertainty < 0) {
        line_error(reader, driver,
                   c_format("Expected a finite number that is not negative, %s.", words.word.c_str()));
        return;
      }
      p.isotopes.push_back(std::move(iso));
    } else if (first == 'p') {
      p.constraint = INV_PRECIPITATE;
    } else if (first == 'd') {
      p.constraint = INV_DISSOLVE;
    } else if (first == 'f') {
      p.force = true;
    } else {
      driver.report_warning("Unknown option for inverse modeling phase.");
    }
  }
  inv.phases.push_back(std::move(p));
}

// isotopes-line -> isotope { uncertainty }      e.g. 13C(4) 1.0 0.5
void read_isotope(const LineReader& reader, Driver& driver, inverse& inv, word_reader& words) {
  if (words.next() == TOKEN_EMPTY) return;
  inv_isotope iso;
  if (!split_isotope_name(words.word, iso.isotope_number, iso.elt_name)) {
    line_error(reader, driver, "Expecting isotope to begin with isotope number.");
    return;
  }
  if (iso.elt_name.empty() || !is_upper(iso.elt_name[0])) {
    line_error(reader, driver, "Expecting element name.");
    return;
  }
  if (!read_uncertainty_list(reader, driver, words, false, iso.uncertainties)) return;
  // One entry per element, under the element's name without a valence.
  std::string element = iso.elt_name.substr(0, iso.elt_name.find('('));
  bool known = std::any_of(inv.isotopes.begin(), inv.isotopes.end(),
                           [&](const inv_isotope& i) { return i.elt_name == element; });
  if (!known) inv.isotopes.push_back(inv_isotope{iso.isotope_number, element, {}});
  inv.isotope_uncertainties.push_back(std::move(iso));
}

// Orders by element name without regard to case, then by isotope number; equal entries keep their
// input order.
void sort_isotopes(std::vector<inv_isotope>& list) {
  std::stable_sort(list.begin(), list.end(), [](const inv_isotope& a, const inv_isotope& b) {
    int by_name = compare_no_case(a.elt_name, b.elt_name);
    if (by_name != 0) return by_name < 0;
    return a.isotope_number < b.isotope_number;
  });
}

}  // namespace

int read_inverse(reading_context& ctx) {
  const auto& options = INVERSE_MODELING_OPTIONS;
  Driver& driver = ctx.driver;
  enum { CONTINUE_NONE, CONTINUE_BALANCES, CONTINUE_PHASES, CONTINUE_ISOTOPES, CONTINUE_WATER };
  LineReader& reader = ctx.reader;
  number_and_description head = read_number_and_description(driver, reader.line_work);
  inverse& inv = ctx.inverses.define(head.user_number);
  inv = inverse{};
  inv.n_user = head.user_number;
  inv.description = std::move(head.description);
  inv.defined_line = input_line(reader);

  int continued = CONTINUE_NONE;
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    word_reader words(std::string_view(reader.line_work).substr(std::min(next, reader.line_work.size())));
    if (opt == OPT_DATA_LINE) {
      switch (continued) {
        case CONTINUE_BALANCES: read_balance(reader, driver, inv, words); break;
        case CONTINUE_PHASES: read_phase(reader, driver, inv, words); break;
        case CONTINUE_ISOTOPES: read_isotope(reader, driver, inv, words); break;
        case CONTINUE_WATER: inv.mineral_water = read_switch(words.text, true); break;
        default: line_error(ctx, "Unknown input in INVERSE_MODELING keyword."); break;
      }
      continue;
    }
    continued = CONTINUE_NONE;
    double value = 0;
    switch (opt) {
      case OPT_NO_MATCH:
        line_error(ctx, "Unknown input in INVERSE_MODELING keyword.");
        break;
      case 0: case 1:  // solutions
        read_solutions(reader, driver, inv, words);
        break;
      case 2: case 3: {  // uncertainty
        std::vector<double> values;
        if (read_uncertainty_list(reader, driver, words, false, values) && !values.empty())
          inv.uncertainties = std::move(values);
        break;
      }
      case 4: case 5: case 6:  // balances
        read_balance(reader, driver, inv, words);
        continued = CONTINUE_BALANCES;
        break;
      case 7: case 8: case 9:  // phases
        read_phase(reader, driver, inv, words);
        continued = CONTINUE_PHASES;
        break;
      case 10: case 11:  // range [range_max]
        inv.range = true;
        if (words.next() != TOKEN_EMPTY && uncertainty_word(reader, driver, words.word, value))
          inv.range_max = value;
        break;
      case 12: case 13:
        inv.minimal = true;
        break;
      case 14:  // tolerance
        if (words.next() != TOKEN_EMPTY && uncertainty_word(reader, driver, words.word, value))
          inv.tolerance = value;
        break;
      case 15: case 16:  // water uncertainty
        if (words.next() != TOKEN_EMPTY && uncertainty_word(reader, driver, words.word, value))
          inv.water_uncertainty = value;
        break;
      case 17: case 18: case 19:  // force_solutions t|f ...
        while (words.next() != TOKEN_EMPTY) {
          char first = to_lower(words.word[0]);
          if (first == 't' || first == 'f') {
            inv.force_solutions.push_back(first == 't');
          } else {
            line_error(ctx, "Expected TRUE or FALSE.");
            break;
          }
        }
        break;
      case 20:
        read_isotope(reader, driver, inv, words);
        continued = CONTINUE_ISOTOPES;
        break;
      case 21:
        inv.mineral_water = read_switch(words.text, true);
        continued = CONTINUE_WATER;
        break;
      case 22: {  // max_models n   (1e12 written so too)
        size_t used = 0;
        if (words.next() == TOKEN_EMPTY || !scan_double(words.word, value, &used) || used != words.word.size() ||
            value < 1 || value != std::floor(value))
          line_error(ctx, "Expected a positive whole number of models for -max_models.");
        else
          inv.max_models = value;
        break;
      }
    }
  }
  if (inv.solutions.empty()) inv.solutions = {1, 2};
  sort_isotopes(inv.isotopes);
  sort_isotopes(inv.isotope_uncertainties);
  return OK;
}

}  // namespace velquar
