#include "input/solution_block.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "chem/notation.h"
#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/driver.h"
#include "chem/new_solution.h"
#include "chem/use.h"
#include "input/reading_context.h"
#include "input/block_words.h"
#include "input/concentration_units.h"

namespace velquar {

namespace {

enum number_kind { IS_NUMBER, NOT_A_NUMBER, NOT_FINITE };

// The whole word read as a number. NaN, infinities and values beyond the
// range of a double are told apart from words that are no number at all.
number_kind read_number_word(const std::string& word, double& value) {
  if (word.empty()) return NOT_A_NUMBER;
  const char* begin = word.c_str();
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so "12abc" ends after two characters and
  // fails the length test below. "1e400" is consumed whole but overflows to infinity, which makes
  // it NOT_FINITE.
  double v = std::strtod(begin, &end);
  if (end == begin || static_cast<size_t>(end - begin) != word.size()) return NOT_A_NUMBER;
  if (!std::isfinite(v)) return NOT_FINITE;
  value = v;
  return IS_NUMBER;
}

// On failure the value is left untouched, so callers can pass a field directly and keep its
// default.
bool number_word(const std::string& word, double& value) {
  return read_number_word(word, value) == IS_NUMBER;
}

// "Kg" and "KG" (first occurrence each) become "kg", and the blanks after
// every "kg" are dropped, so that "mmol/kg water" reads as one word.
std::string join_kg(std::string_view text) {
  std::string line(text);
  replace_first("Kg", "kg", line);
  replace_first("KG", "kg", line);
  std::string joined;
  joined.reserve(line.size());
  for (char c : line) {
    // The test looks at the text built so far, which still ends in "kg" after a blank is dropped,
    // so a run of several blanks disappears as a whole.
    if (c == ' ' && joined.size() >= 2 && joined.compare(joined.size() - 2, 2, "kg") == 0) continue;
    joined.push_back(c);
  }
  return joined;
}

// Only the first three letters count, in either case, so "Alk" and "Alkalinity" are treated alike.
bool starts_alkalinity(std::string_view description) {
  return lowered(description.substr(0, 3)) == "alk";
}

// Whether a word can only start an isotope line: a digit, "." or "-".
bool starts_number(std::string_view word) {
  return !word.empty() && (is_digit(word[0]) || word[0] == '.' || word[0] == '-');
}

std::string_view rest_after(const std::string& line, size_t next) {
  return std::string_view(line).substr(std::min(next, line.size()));
}

}  // namespace

// isotope-line -> number element ratio [ uncertainty ]      e.g. 13C -12.0 1.0
void read_isotope_line(const LineReader& reader, Driver& driver, solution& s, std::string_view text) {
  word_reader words(text);
  words.next();
  if (words.word.empty() || !(is_digit(words.word[0]) || words.word[0] == '.')) {
    driver.input_error("Expected isotope name to begin with an isotopic number.");
    return;
  }
  isotope entry;
  size_t cursor = 0;
  if (get_num(driver, words.word, cursor, entry.isotope_number) != OK) {
    ++driver.input_error_count;
    return;
  }
  entry.elt_name = words.word.substr(cursor);
  if (entry.elt_name.empty() || !is_upper(entry.elt_name[0])) {
    line_error(reader, driver, "Expecting element name.");
    return;
  }
  words.next();
  if (!number_word(words.word, entry.ratio)) {
    driver.input_error("Expected numeric value for isotope ratio.");
    return;
  }
  if (words.next() != TOKEN_EMPTY && !number_word(words.word, entry.ratio_uncertainty)) {
    driver.input_error("Expected numeric value for uncertainty in isotope ratio.");
    return;
  }
  s.isotopes.push_back(std::move(entry));
}

// Couples are only ever appended here, so an index handed out earlier stays valid when the list
// grows, which a pointer would not. Names are compared exactly, which is why callers pass the text
// through parse_redox_couple first.
int add_redox_couple(solution& s, const std::string& name) {
  for (size_t i = 0; i < s.redox_couples.size(); ++i)
    if (s.redox_couples[i].name == name) return static_cast<int>(i);
  redox_couple couple;
  couple.name = name;
  s.redox_couples.push_back(std::move(couple));
  return static_cast<int>(s.redox_couples.size() - 1);
}

// The fields after the number are optional but have a fixed order. A word that does not fit one
// field is tried as the next, and whatever is left over becomes the constraint name. In "Ca 1
// Calcite 0.5" the word Calcite is no unit, no "as" or "gfw" and no couple, so it is stored as
// constraint_name, with 0.5 as target_si.
bool read_concentration_line(Driver& driver, solution& s, concentration& entry,
                             std::string_view text, bool* value_given) {
  if (value_given != nullptr) *value_given = false;
  std::string line = join_kg(text);
  word_reader words(line);

  // Names: leading words with an upper-case first letter, and pH or pe.
  std::string description;
  bool ph_or_pe = false;
  for (;;) {
    size_t before = words.cursor;
    int kind = words.next();
    std::string lower = lowered(words.word);
    bool ph_pe = lower == "ph" || lower == "pe";
    if (kind != TOKEN_UPPER && !ph_pe) {
      // The word that ends the names is put back, because it is normally the number that is read
      // next.
      words.cursor = before;
      break;
    }
    // Only the first name decides whether the line is a pH or pe line, which allows a negative
    // value below.
    if (description.empty()) ph_or_pe = ph_pe;
    std::string name = words.word;
    // A plus sign in a valence is dropped, so "Fe(+3)" is stored as "Fe(3)".
    replace_first("(+", "(", name);
    if (!description.empty()) description += ' ';
    description += name;
  }
  if (description.empty()) {
    driver.input_error("No element or master species given for concentration input.");
    return false;
  }
  entry.description = description;
  bool alkalinity = starts_alkalinity(description);

  // Names without a number are accepted; value_given then stays false and input_value keeps its
  // default.
  if (words.next() == TOKEN_EMPTY) return true;
  double value = 0;
  switch (read_number_word(words.word, value)) {
    case NOT_A_NUMBER:
      driver.report_error(
          c_format("Concentration data error for %s in solution input.", description.c_str()),
          NONFATAL);
      return false;
    case NOT_FINITE:
      driver.report_error(c_format("Concentration for %s is not a finite number, %s.",
                                   description.c_str(), words.word.c_str()),
                          NONFATAL);
      driver.report_error(std::string(text), NONFATAL);
      return false;
    case IS_NUMBER:
      break;
  }
  // Alkalinity is negative in acid waters; pH and pe may be negative too.
  if (value < 0 && !alkalinity && !ph_or_pe) {
    driver.report_error(
        c_format("Negative concentration for %s in solution input.", description.c_str()),
        NONFATAL);
    driver.report_error(std::string(text), NONFATAL);
    return false;
  }
  entry.input_value = value;
  if (value_given != nullptr) *value_given = true;
  if (words.next() == TOKEN_EMPTY) return true;

  std::string units = words.word;
  // The units are tried on a copy: a failure here means only that the word is something else, so
  // entry.units stays empty and the same word goes on to the tests below.
  if (normalize_units(driver, units, alkalinity, false, s.units, false)) {
    entry.units = units;
    if (words.next() == TOKEN_EMPTY) return true;
  }

  std::string lower = lowered(words.word);
  // The two ways of giving a formula weight exclude each other: after "as" and its formula, a
  // "gfw" is no longer looked for.
  if (lower == "as") {
    words.next();
    entry.as = words.word;
    if (words.next() == TOKEN_EMPTY) return true;
  } else if (lower == "gfw") {
    words.next();
    if (!number_word(words.word, entry.gfw)) {
      driver.report_error("Expecting gram formula weight.", NONFATAL);
      return false;
    }
    if (words.next() == TOKEN_EMPTY) return true;
  }

  // A slash marks a couple such as "Fe(2)/Fe(3)". A word with a slash that was not accepted as
  // units also arrives here.
  if (lowered(words.word) == "pe" || words.word.find('/') != std::string::npos) {
    std::string couple = words.word;
    if (parse_redox_couple(driver, couple) != OK) return false;
    entry.couple_index = add_redox_couple(s, couple);
    if (words.next() == TOKEN_EMPTY) return true;
  }

  entry.constraint_name = words.word;
  if (words.next() == TOKEN_EMPTY) return true;
  if (!number_word(words.word, entry.target_si)) {
    driver.report_error("Expected saturation index.", NONFATAL);
    return false;
  }
  return true;
}

bool read_ph_or_pe_line(Driver& driver, solution& s, std::string_view text, bool ph) {
  concentration entry;
  bool value_given = false;
  if (!read_concentration_line(driver, s, entry, text, &value_given)) return false;
  // A line without a number leaves the value as it was.
  if (value_given) (ph ? s.ph : s.pe_value) = entry.input_value;
  if (entry.constraint_name.empty()) return true;
  entry.description = ph ? "H(1)" : "E";
  s.totals.push_back(std::move(entry));
  return true;
}

void complete_solution_units(const LineReader& reader, Driver& driver, solution& s) {
  for (concentration& c : s.totals) {
    naming_line at(reader, driver, c.line);
    bool alkalinity = starts_alkalinity(c.description);
    if (!c.units.empty()) {
      std::string units = c.units;
      if (normalize_units(driver, units, alkalinity, true, s.units, true, c.description))
        c.units = units;
      else
        ++driver.input_error_count;
    } else {
      c.units = s.units;
      // Solution units in equivalents hold for alkalinity only; any other
      // total would be read as moles.
      bool constraint_only = c.description == "H(1)" || c.description == "E";
      if (!alkalinity && !constraint_only && c.units.find("eq") != std::string::npos)
        driver.input_error("Only alkalinity can be entered in equivalents.");
    }
    if (c.couple_index < 0) c.couple_index = s.default_couple;
  }
}

void read_solution_option(const LineReader& reader, Driver& driver, solution& s, int option,
                          std::string_view line, std::string_view rest) {
  word_reader words(rest);
  double value = 0;
  switch (option) {
    case 0:  // temp
    case 1:  // temperature
      if (rest.find_first_not_of(" \t") == std::string_view::npos) {
        s.temp_c = 25;  // no number: the default again
      } else if (!scan_double(rest, value)) {
        line_error(reader, driver, "Expected a temperature in degrees Celsius.");
      } else if (check_temperature(reader, driver, value)) {
        s.temp_c = value;
      }
      break;
    case 2:  // dens
    case 3:  // density
      if (!scan_double(rest, value)) break;
      if (value > 0)
        s.density = value;
      else
        line_error(reader, driver, "Expected a density greater than zero.");
      break;
    case 4:    // units
    case 8: {  // unit
      std::string joined = join_kg(rest);
      word_reader unit_words(joined);
      if (unit_words.next() == TOKEN_EMPTY) break;
      if (normalize_units(driver, unit_words.word, false, false, s.units, true))
        s.units = unit_words.word;
      else
        ++driver.input_error_count;
      break;
    }
    case 5:  // redox
      if (words.next() == TOKEN_EMPTY) break;
      if (parse_redox_couple(driver, words.word) == OK)
        s.default_couple = add_redox_couple(s, words.word);
      else
        ++driver.input_error_count;
      break;
    case 6:  // ph
    case 7:  // pe
      if (!read_ph_or_pe_line(driver, s, line, option == 6)) ++driver.input_error_count;
      break;
    case 9:  // isotope
      read_isotope_line(reader, driver, s, rest);
      break;
    case 10:  // water
      if (words.next() == TOKEN_EMPTY) {
        s.mass_water = 1;
      } else if (!number_word(words.word, value)) {
        driver.input_error("Expected numeric value for mass of water in solution.");
      } else if (value > 0) {
        s.mass_water = value;
      } else {
        line_error(reader, driver, "Expected a mass of water greater than zero.");
      }
      break;
  }
}

int read_solution_block(reading_context& ctx) {
  Driver& driver = ctx.driver;
  LineReader& reader = ctx.reader;

  number_and_description head = read_number_and_description(driver, reader.line_work);
  solution& s = ctx.entities.solutions.define(head.user_number);
  s = new_solution(ctx.db);
  s.user_number = head.user_number;
  s.user_number_end = head.user_number_end;
  s.description = std::move(head.description);
  s.defined_line = reader.line_number();
  s.units = "mMol/kgw";
  if (!ctx.use.solution.in_use) {
    ctx.use.solution.in_use = true;
    ctx.use.solution.number = s.user_number;
  }

  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(SOLUTION_OPTIONS, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    switch (opt) {
      case OPT_NO_MATCH:
        line_error(ctx, "Unknown input in SOLUTION keyword.");
        break;
      case OPT_DATA_LINE: {
        word_reader words(reader.line_work);
        words.next();
        if (starts_number(words.word)) {
          read_isotope_line(reader, driver, s, reader.line_work);
          break;
        }
        concentration entry;
        entry.line = input_line(reader);
        if (read_concentration_line(driver, s, entry, reader.line_work))
          s.totals.push_back(std::move(entry));
        else
          ++driver.input_error_count;
        break;
      }
      default:
        read_solution_option(reader, driver, s, opt, reader.line_work, rest_after(reader.line_work, next));
        break;
    }
  }
  complete_solution_units(reader, driver, s);
  return OK;
}

}  // namespace velquar
