#include "input/solution_spread_block.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/cformat.h"
#include "chem/new_solution.h"
#include "chem/notation.h"
#include "chem/use.h"
#include "chem/utilities.h"
#include "input/block_words.h"
#include "input/concentration_units.h"
#include "input/solution_block.h"

namespace velquar {

namespace {

constexpr int OPTION_ISOTOPE = 9;
constexpr int OPTION_ISOTOPE_UNCERTAINTY = 11;

constexpr int COLUMN_DESCRIPTION = 11;

// A default ratio and uncertainty of an isotope for the rows of the table;
// NOT_GIVEN where there is none.
struct default_isotope {
  std::string name;
  double ratio = NOT_GIVEN;
  double uncertainty = NOT_GIVEN;
};

// Isotope ratios in the usual notations of natural waters: per mil for the
// stable isotopes of C, S, H and O, the ratio 87Sr/86Sr for strontium.
std::vector<default_isotope> default_isotopes() {
  return {{"13C", -10, 1},   {"13C(4)", -10, 1},  {"13C(-4)", -50, 5},
          {"34S", 10, 1},    {"34S(6)", 10, 1},   {"34S(-2)", -30, 5},
          {"2H", -28, 1},    {"18O", -5, 0.1},    {"87Sr", 0.71, 0.01}};
}

default_isotope& isotope_entry(std::vector<default_isotope>& list, const std::string& name) {
  for (default_isotope& d : list)
    if (d.name == name) return d;
  list.push_back(default_isotope{name});
  return list.back();
}

bool is_uncertainty_heading(std::string_view heading) {
  std::string h = lowered(heading);
  return h == "uncertainty" || h == "uncertainties" || h == "isotope_uncertainty";
}

bool starts_with_number(std::string_view word) {
  return !word.empty() && (is_digit(word[0]) || word[0] == '-' || word[0] == '.');
}

int word_count(std::string_view text, std::string* second = nullptr) {
  word_reader words(text);
  int n = 0;
  while (words.next() != TOKEN_EMPTY) {
    if (++n == 2 && second != nullptr) *second = words.word;
  }
  return n;
}

// Whether a line that begins with an option word written without "-" has
// the shape of that option; a line that has not is the heading row.
bool has_option_shape(int option, std::string_view line) {
  std::string second;
  int words = word_count(line, &second);
  size_t fields = split_tab_row(line).fields.size();
  double value = 0;
  switch (option) {
    case OPTION_ISOTOPE:
      return fields <= 4;
    case OPTION_ISOTOPE_UNCERTAINTY:
    case OPTION_ISOTOPE_UNCERTAINTY + 1:
    case OPTION_ISOTOPE_UNCERTAINTY + 2:
      return fields <= 3;
    case 4:  // units
    case 5:  // redox
    case 8:  // unit
      return words == 2;
    default:
      return words == 2 && number_word(second, value);
  }
}

// isotope-default -> name ratio [ uncertainty ]          e.g. 13C -10 1
void read_default_isotope(Driver& driver, std::vector<default_isotope>& list, std::string_view rest) {
  word_reader words(rest);
  words.next();
  if (!starts_with_number(words.word) || words.word[0] == '-') {
    driver.input_error("Expected isotope name to begin with an isotopic number.");
    return;
  }
  std::string name = words.word;
  double ratio = 0;
  words.next();
  if (!number_word(words.word, ratio)) {
    driver.input_error("Expected numeric value for default isotope ratio.");
    return;
  }
  double uncertainty = NOT_GIVEN;
  bool has_uncertainty = words.next() != TOKEN_EMPTY;
  if (has_uncertainty && !number_word(words.word, uncertainty)) {
    driver.input_error("Expected numeric value for uncertainty in isotope ratio.");
    return;
  }
  default_isotope& entry = isotope_entry(list, name);
  entry.ratio = ratio;
  if (has_uncertainty) entry.uncertainty = uncertainty;
}

// uncertainty-default -> name [ uncertainty ]            e.g. 18O 0.2
void read_default_uncertainty(Driver& driver, std::vector<default_isotope>& list, std::string_view rest) {
  word_reader words(rest);
  words.next();
  if (!starts_with_number(words.word) || words.word[0] == '-') {
    driver.input_error("Expected isotope name to begin with an isotopic number.");
    return;
  }
  std::string name = words.word;
  double uncertainty = NOT_GIVEN;
  if (words.next() != TOKEN_EMPTY && !number_word(words.word, uncertainty)) {
    driver.input_error("Expected numeric value for uncertainty in isotope ratio.");
    return;
  }
  default_isotope& entry = isotope_entry(list, name);
  entry.ratio = NOT_GIVEN;
  entry.uncertainty = uncertainty;
}

// The option of a cell's text: with a leading "-" any abbreviation (an
// unknown one is reported and counted), without it the whole word.
int match_spread_option(Driver& driver, std::string_view text, size_t& next) {
  word_reader words(text);
  words.next();
  next = words.cursor;
  int index = -1;
  if (!words.word.empty() && words.word[0] == '-') {
    if (match_option(std::string_view(words.word).substr(1), index, COLUMN_OPTIONS, false)) return index;
    driver.input_error("Unknown option.");
    driver.report_error(std::string(text), NONFATAL);
    return OPT_NO_MATCH;
  }
  if (match_option(words.word, index, COLUMN_OPTIONS, true)) return index;
  return OPT_DATA_LINE;
}

// What the block has read so far.
struct spread_table {
  solution defaults;
  std::vector<default_isotope> isotopes = default_isotopes();
  std::optional<spread_row> heading;
  std::optional<spread_row> units;
  std::vector<bool> bad_column;  // headings already reported as unusable
  int rows = 0;                  // lines of the table read, the heading row being 1
};

// heading -> name { name } | isotope | option | lower-case word (ignored)
// A heading that can never make a line of a solution is reported once, and
// its column is passed over in every row.
void check_headings(const LineReader& reader, Driver& driver, spread_table& table) {
  const std::vector<spread_field>& fields = table.heading->fields;
  table.bad_column.assign(fields.size(), false);
  // Headings separated by blanks would read every row as one long line.
  if (fields.size() == 1 && word_count(fields[0].text) > 1) {
    table.bad_column[0] = true;
    line_error(reader, driver,
               "The heading row of SOLUTION_SPREAD holds no tab character; the fields of the table must be "
               "separated by tabs.");
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const spread_field& f = fields[i];
    bool usable = f.type != FIELD_OTHER;
    if (f.type == FIELD_WORD && is_upper(f.text[0])) {
      // Element or master-species names, several joined by blanks.
      word_reader words(f.text);
      while (words.next() != TOKEN_EMPTY) {
        std::string lower = lowered(words.word);
        if (!is_upper(words.word[0]) && lower != "ph" && lower != "pe") usable = false;
      }
    }
    if (usable) continue;
    table.bad_column[i] = true;
    driver.input_error(c_format(
        "Column %d of the SOLUTION_SPREAD heading row, %s, is neither an element, an isotope nor an "
        "option.",
        static_cast<int>(i + 1), f.text.c_str()));
  }
}

// The cell of column i as the line of a SOLUTION block: heading, the first
// word of the field, the units of the column, the rest of the field.
std::string cell_text(const spread_table& table, const spread_row& row, size_t i) {
  std::string text = table.heading->fields[i].text;
  word_reader words(row.fields[i].text);
  words.next();
  text += ' ';
  text += words.word;
  if (table.units && i < table.units->fields.size() && !table.units->fields[i].text.empty()) {
    text += ' ';
    text += table.units->fields[i].text;
  }
  std::string_view rest = words.rest();
  while (!rest.empty() && is_white(rest.front())) rest.remove_prefix(1);
  if (!rest.empty()) {
    text += ' ';
    text += rest;
  }
  return text;
}

// An isotope column: the heading is the isotope ("13C"), the field its
// ratio; the uncertainty comes from an uncertainty column just after it, or
// from the block's defaults. False when the row must end.
bool read_isotope_cell(const LineReader& reader, Driver& driver, const spread_table& table, const spread_row& row,
                       size_t i, solution& s) {
  const std::string& name = table.heading->fields[i].text;
  isotope entry;
  size_t cursor = 0;
  if (get_num(driver, name, cursor, entry.isotope_number) != OK) {
    ++driver.input_error_count;
    return false;
  }
  entry.elt_name = name.substr(cursor);
  if (entry.elt_name.empty() || !is_upper(entry.elt_name[0])) {
    line_error(reader, driver, "Expecting element name.");
    return false;
  }
  if (!number_word(row.fields[i].text, entry.ratio)) {
    driver.input_error("Expected numeric value for isotope ratio.");
    return true;
  }
  double uncertainty = 0;
  const std::vector<spread_field>& headings = table.heading->fields;
  if (i + 1 < headings.size() && is_uncertainty_heading(headings[i + 1].text) &&
      number_word(row.fields[i + 1].text, uncertainty)) {
    entry.ratio_uncertainty = uncertainty;
  } else {
    for (const default_isotope& d : table.isotopes)
      if (d.name == name) entry.ratio_uncertainty = d.uncertainty;
  }
  s.isotopes.push_back(std::move(entry));
  return true;
}

// Follows the errors of one cell (already counted): where the cell is.
void report_cell(Driver& driver, const spread_table& table, size_t i, const spread_field& field) {
  driver.report_error(c_format("Row %d, column %d (%s) of SOLUTION_SPREAD: %s", table.rows,
                               static_cast<int>(i + 1), table.heading->fields[i].text.c_str(),
                               field.text.c_str()),
                      NONFATAL);
}

// Builds and stores the solution of one row of the table.
void make_spread_solution(reading_context& ctx, const spread_table& table, const spread_row& row) {
  Driver& driver = ctx.driver;
  const std::vector<spread_field>& headings = table.heading->fields;

  // Surplus empty fields (trailing tabs) carry nothing; any other mismatch
  // would put values under the wrong headings.
  bool surplus = false;
  for (size_t i = headings.size(); i < row.fields.size(); ++i)
    if (row.fields[i].type != FIELD_EMPTY) surplus = true;
  if (surplus || row.fields.size() < headings.size()) {
    line_error(ctx, c_format("Row %d of SOLUTION_SPREAD has %d fields, the heading row has %d.", table.rows,
                             static_cast<int>(row.fields.size()), static_cast<int>(headings.size())));
    return;
  }

  int user_number = -1;
  int user_number_end = -1;
  std::string description;
  size_t number_column = headings.size();
  for (size_t i = 0; i < headings.size(); ++i)
    if (lowered(headings[i].text) == "number") {
      number_column = i;
      break;
    }
  if (number_column < headings.size() && row.fields[number_column].type != FIELD_EMPTY) {
    const spread_field& f = row.fields[number_column];
    if (f.type != FIELD_NUMBER) {
      driver.input_error(c_format(
          "Expected solution number or number range in 'number' column, found:  %s.", f.text.c_str()));
    } else {
      number_and_description head = read_number_and_description(driver, "solution_s " + f.text);
      user_number = head.user_number;
      user_number_end = head.user_number_end;
      description = std::move(head.description);
    }
  }

  // A numbered row replaces a solution of its number; rows without a number
  // are all kept, to be numbered in order when the simulation is prepared.
  solution& s = user_number >= 0 ? ctx.entities.solutions.define(user_number)
                                 : ctx.entities.solutions.append(solution{});
  s = table.defaults;
  s.user_number = user_number;
  s.user_number_end = user_number_end;
  if (user_number < 0) ctx.entities.solutions.mark_unsorted();
  s.description = std::move(description);
  s.defined_line = ctx.reader.line_number();
  if (!ctx.use.solution.in_use) {
    ctx.use.solution.in_use = true;
    ctx.use.solution.number = s.user_number;
  }

  for (size_t i = 0; i < headings.size(); ++i) {
    const spread_field& heading = headings[i];
    const spread_field& field = row.fields[i];
    if (i == number_column || table.bad_column[i] || heading.type == FIELD_EMPTY ||
        field.type == FIELD_EMPTY)
      continue;
    double value = 0;
    if (is_uncertainty_heading(heading.text)) {
      // Read with the isotope column before it.
      if (!number_word(field.text, value)) {
        driver.input_error("Expected numeric value for uncertainty in isotope ratio.");
        report_cell(driver, table, i, field);
      }
      continue;
    }
    std::string text = cell_text(table, row, i);
    int errors = driver.input_error_count;
    bool row_goes_on = true;
    size_t next = 0;
    int option = match_spread_option(driver, text, next);
    word_reader first(field.text);
    first.next();
    const bool numeric = number_word(first.word, value);
    if (option == OPT_DATA_LINE && heading.type == FIELD_NUMBER) {
      row_goes_on = read_isotope_cell(ctx.reader, driver, table, row, i, s);
    } else if (option == COLUMN_DESCRIPTION || option == COLUMN_DESCRIPTION + 1 ||
               option == COLUMN_DESCRIPTION + 2) {
      std::string_view rest = std::string_view(text).substr(next);
      while (!rest.empty() && is_white(rest.front())) rest.remove_prefix(1);
      s.description = std::string(rest);
    } else if (option >= 0) {
      bool takes_word = option == 4 || option == 5 || option == 8 || option == OPTION_ISOTOPE;
      if (!takes_word && !numeric)
        driver.input_error(c_format("Expected a number for %s, found: %s.", heading.text.c_str(),
                                    field.text.c_str()));
      else
        read_solution_option(ctx.reader, driver, s, option, text, std::string_view(text).substr(next));
    } else if (option == OPT_DATA_LINE && !is_lower(heading.text[0])) {
      concentration entry;
      entry.line = input_line(ctx.reader);
      if (!numeric) {
        driver.input_error(c_format("Concentration data error for %s in solution input.",
                                    heading.text.c_str()));
      } else if (read_concentration_line(driver, s, entry, text)) {
        s.totals.push_back(std::move(entry));
      } else {
        ++driver.input_error_count;
      }
    }
    // A column headed by a lower-case word that is no option (a sample
    // name, a date) is passed over.
    if (driver.input_error_count != errors) report_cell(driver, table, i, field);
    if (!row_goes_on) break;
  }

  std::stable_sort(s.totals.begin(), s.totals.end(), [](const concentration& a, const concentration& b) {
    return compare_no_case(a.description, b.description) < 0;
  });
  complete_solution_units(ctx.reader, driver, s);
  std::stable_sort(s.isotopes.begin(), s.isotopes.end(), [](const isotope& a, const isotope& b) {
    int by_element = compare_no_case(a.elt_name, b.elt_name);
    if (by_element != 0) return by_element < 0;
    return a.isotope_number < b.isotope_number;
  });
}

}  // namespace

spread_row split_tab_row(std::string_view text) {
  spread_row row;
  size_t start = 0;
  for (;;) {
    size_t tab = text.find('\t', start);
    std::string_view piece = text.substr(start, tab == std::string_view::npos ? text.npos : tab - start);
    while (!piece.empty() && is_white(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_white(piece.back())) piece.remove_suffix(1);
    spread_field f;
    f.text = std::string(piece);
    if (piece.empty()) {
      f.type = FIELD_EMPTY;
      ++row.empty_count;
    } else if (is_alpha(piece[0])) {
      f.type = FIELD_WORD;
      ++row.word_count;
    } else if (starts_with_number(piece)) {
      f.type = FIELD_NUMBER;
      scan_double(piece, f.value);
      ++row.number_count;
    } else {
      f.type = FIELD_OTHER;
    }
    row.fields.push_back(std::move(f));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return row;
}

int read_solution_spread(reading_context& ctx) {
  LineReader& reader = ctx.reader;
  spread_table table;
  table.defaults = new_solution(ctx.db);
  table.defaults.units = "mMol/kgw";

  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(SPREAD_OPTIONS, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    // "pH 7.5" before the table is an option, "pH<tab>Ca<tab>Mg" the heading row.
    if (opt >= 0 && reader.last_line_kind != LINE_OPTION && !table.heading &&
        !has_option_shape(opt, reader.line_work))
      opt = OPT_DATA_LINE;
    std::string_view rest = std::string_view(reader.line_work).substr(std::min(next, reader.line_work.size()));
    switch (opt) {
      case OPT_NO_MATCH:
        line_error(ctx, "Unknown input in SOLUTION keyword.");
        break;
      case OPT_DATA_LINE: {
        ++table.rows;
        spread_row row = split_tab_row(reader.line_work);
        if (!table.heading) {
          table.heading = std::move(row);
          check_headings(reader, ctx.driver, table);
        } else if (table.rows == 2 && (table.heading->empty_count ==
                                           static_cast<int>(table.heading->fields.size()) ||
                                       row.number_count == 0)) {
          for (size_t i = table.heading->fields.size(); i < row.fields.size(); ++i)
            if (row.fields[i].type != FIELD_EMPTY) {
              line_error(ctx, c_format("The units row of SOLUTION_SPREAD has a unit in column %d, "
                                       "which has no heading.",
                                       static_cast<int>(i + 1)));
              break;
            }
          table.units = std::move(row);
        } else {
          make_spread_solution(ctx, table, row);
        }
        break;
      }
      case OPTION_ISOTOPE:
        read_default_isotope(ctx.driver, table.isotopes, rest);
        break;
      case OPTION_ISOTOPE_UNCERTAINTY:
      case OPTION_ISOTOPE_UNCERTAINTY + 1:
      case OPTION_ISOTOPE_UNCERTAINTY + 2:
        read_default_uncertainty(ctx.driver, table.isotopes, rest);
        break;
      default:
        // The defaults are the head of a SOLUTION block that every row continues.
        read_solution_option(reader, ctx.driver, table.defaults, opt, reader.line_work, rest);
        break;
    }
  }
  return OK;
}

}  // namespace velquar
