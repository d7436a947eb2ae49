// The SOLUTION_SPREAD block: many solutions at once from a table pasted from
// a spreadsheet (tab-separated fields), a heading row, an optional units row
// and one row per solution. Each row is read as the SOLUTION block made of
// its columns.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velquar {

// Options written before (or between) the rows: defaults for the rows below.
// The first eleven are those of SOLUTION, with the same numbers.
inline constexpr std::array<const char*, 14> SPREAD_OPTIONS = {
    "temp", "temperature", "dens",    "density", "units",
    "redox", "ph",         "pe",      "unit",    "isotope",
    "water", "isotope_uncertainty", "uncertainty", "uncertainties"};

// The headings of a column, matched against the text of one cell; the
// first eleven again are those of SOLUTION.
inline constexpr std::array<const char*, 14> COLUMN_OPTIONS = {
    "temp", "temperature", "dens",  "density",     "units", "redox", "ph",
    "pe",   "unit",        "isotope", "water", "description", "desc", "descriptor"};

struct reading_context;

enum spread_field_type { FIELD_EMPTY, FIELD_WORD, FIELD_NUMBER, FIELD_OTHER };

// One tab-separated field: its text without leading or trailing blanks, and
// its type (a word starts with a letter, a number with a digit, "-" or ".").
struct spread_field {
  std::string text;
  spread_field_type type = FIELD_EMPTY;
  double value = 0;  // of a number field, as far as it reads as one
};

struct spread_row {
  std::vector<spread_field> fields;
  int empty_count = 0;
  int word_count = 0;
  int number_count = 0;
};

// Splits a line at its tab characters; a line without a tab is one field.
spread_row split_tab_row(std::string_view text);

// Reads the SOLUTION_SPREAD block whose keyword line is in the line reader,
// up to the next keyword or the end of the file. Rows without a number get
// the number -1 and are numbered when the simulation is prepared.
int read_solution_spread(reading_context& ctx);

}  // namespace velquar
