#include "input/llnl_block.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/driver.h"
#include "chem/llnl.h"
#include "chem/utilities.h"
#include "input/line_reader.h"
#include "input/reading_context.h"

namespace velquar {

namespace {

// The whole word is one finite number.
bool whole_double(std::string_view word, double& value) {
  size_t used = 0;
  // scan_double takes "1.5x" as 1.5; comparing the length used with the word turns it down.
  return scan_double(word, value, &used) && used == word.size();
}

bool whole_int(std::string_view word, long& value) {
  size_t used = 0;
  return scan_int(word, value, &used) && used == word.size();
}

void report_with_line(const LineReader& reader, Driver& driver, const char* message) {
  if (reader.unknown_option_reported) return;  // get_option has reported it
  driver.input_error(message);
  driver.report_error(reader.line_as_read, NONFATAL);
}

// The end of the block: the tables must fit together.
void check_llnl_tables(Driver& driver, const llnl_parameters& p) {
  const size_t n = p.llnl_temperatures.size();
  if (n == 0 || n != p.llnl_dh_a.size() || n != p.llnl_dh_b.size() || n != p.llnl_b_dot.size())
    driver.input_error(
        "Must define equal number (>0) of temperatures, dh_a, dh_b, and bdot parameters\n"
        "in LLNL_AQUEOUS_MODEL");
  if (p.llnl_co2_coefficients.size() != 5)
    driver.input_error("Must define 5 CO2 activity coefficient parameters in LLNL_AQUEOUS_MODEL");
  for (size_t i = 1; i < n; ++i)
    if (p.llnl_temperatures[i] < p.llnl_temperatures[i - 1])
      driver.input_error("Temperatures must be in ascending order in LLNL_AQUEOUS_MODEL");
}

}  // namespace

// number_list -> { number | count*number }
bool read_number_list(std::string_view text, std::vector<double>& array) {
  std::string word;
  size_t cursor = 0;
  for (;;) {
    int kind = take_token(word, text, cursor);
    if (kind == TOKEN_EMPTY) return true;
    if (kind != TOKEN_DIGIT) return false;
    long count = 1;
    double value = 0;
    size_t star = word.find('*');
    if (star == std::string::npos) {
      if (!whole_double(word, value)) return false;
    } else {
      // "3*0.5" appends 0.5 three times.
      std::string_view w(word);
      if (!whole_int(w.substr(0, star), count) || !whole_double(w.substr(star + 1), value)) return false;
    }
    // Skipping here also keeps a negative count from the casts below, where it would become a huge
    // number.
    if (count <= 0) continue;
    // Subtracting avoids an overflow of the sum, but needs an array no longer than the limit on
    // entry. Numbers appended before a failure stay in the array.
    if (static_cast<size_t>(count) > LLNL_MAX_TABLE_SIZE - array.size()) return false;
    array.insert(array.end(), static_cast<size_t>(count), value);
  }
}

// llnl_block -> LLNL_AQUEOUS_MODEL_PARAMETERS
//               { -option number_list { number_list } }
int read_llnl_block(reading_context& ctx) {
  const auto& options = LLNL_OPTIONS;
  llnl_parameters& p = ctx.llnl;
  LineReader& reader = ctx.reader;
  std::vector<double>* open = nullptr;  // the array that data lines continue
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt == OPT_NO_MATCH || (opt == OPT_DATA_LINE && open == nullptr)) {
      open = nullptr;
      report_with_line(reader, ctx.driver, "Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.");
      continue;
    }
    if (opt >= 0) {
      switch (opt) {
        case 0: case 1: case 2: open = &p.llnl_temperatures; break;
        case 3: case 4: case 5: open = &p.llnl_dh_a; break;
        case 6: case 7: case 8: open = &p.llnl_dh_b; break;
        case 9: case 10: open = &p.llnl_b_dot; break;
        default: open = &p.llnl_co2_coefficients; break;
      }
      open->clear();
    }
    std::string_view rest = std::string_view(reader.line_work).substr(std::min(next, reader.line_work.size()));
    if (!read_number_list(rest, *open))
      report_with_line(reader, ctx.driver,
                       "Expected a list of numbers in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.");
  }
  check_llnl_tables(ctx.driver, p);
  return reader.last_line_kind;
}

}  // namespace velquar
