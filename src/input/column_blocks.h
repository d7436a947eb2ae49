// The readers of the ADVECTION and TRANSPORT blocks, and the pieces they
// share.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "input/block_words.h"

namespace velquar {

// The options of ADVECTION, in the order the reader matches them.
inline constexpr std::array<const char*, 18> ADVECTION_OPTIONS = {
    "cells", "shifts", "print", "selected_output", "punch", "print_cells", "selected_cells", "time_step",
    "timest", "output", "output_frequency", "selected_output_frequency", "punch_frequency", "print_frequency",
    "punch_cells", "initial_time", "warning", "warnings"};

// The options of TRANSPORT, in the order the reader matches them.
inline constexpr std::array<const char*, 40> TRANSPORT_OPTIONS = {
    "cells", "shifts", "print", "selected_output", "bcond", "timest", "diffc", "tempr", "length", "disp",
    "punch", "stagnant", "bc", "boundary_conditions", "time_step", "temp_retardation_factor",
    "diffusion_coefficient", "dispersivity", "direction", "temperature_retardation_factor", "print_cells",
    "selected_cells", "flow_direction", "flow", "lengths", "dispersivities", "dump", "output",
    "output_frequency", "selected_output_frequency", "punch_cells", "dump_frequency", "dump_restart",
    "punch_frequency", "print_frequency", "correct_disp", "initial_time", "warning", "warnings",
    "thermal_diffusion"};

// Each sets the column's settings (ctx.column) and the warnings switch of
// its calculation, and asks for that calculation in this simulation
// (ctx.use); TRANSPORT also opens the dump file it names.
int read_advection_block(reading_context& ctx);
int read_transport_block(reading_context& ctx);

// Most cells a column may have: every cell holds a solution and its
// reactants, and a count beyond this is a mistake in the input.
constexpr long MAX_COLUMN_CELLS = 1000000;

// The words after an option.
inline word_reader column_words_after(const LineReader& reader, size_t next) {
  std::string_view line(reader.line_work);
  return word_reader(line.substr(std::min(next, line.size())));
}

// The first word after an option read as a whole integer in [lowest,
// highest]; false when there is none or it is not such an integer.
inline bool column_integer(const LineReader& reader, size_t next, long lowest, long highest, int& value) {
  word_reader words = column_words_after(reader, next);
  if (words.next() == TOKEN_EMPTY) return false;
  long v = 0;
  size_t used = 0;
  if (!scan_int(words.word, v, &used) || used != words.word.size() || v < lowest || v > highest) return false;
  value = static_cast<int>(v);
  return true;
}

// The first word after an option as a finite number not below `lowest`.
inline bool column_real(const LineReader& reader, size_t next, double lowest, double& value) {
  word_reader words = column_words_after(reader, next);
  if (words.next() == TOKEN_EMPTY) return false;
  double v = 0;
  if (!number_word(words.word, v) || !std::isfinite(v) || v < lowest) return false;
  value = v;
  return true;
}

// One flag per cell record from a list of cell numbers (all on without a
// list). A listed number outside 1..count is warned about and skipped; of a
// range, only its part within 1..count is set (it is clamped before it is
// expanded), with one warning for the whole range, at the line of the list.
inline void column_cell_flags(Driver& driver, const std::vector<integer_range>& list, bool listed, size_t count,
                              const char* what, std::vector<bool>& flags, bool keep_without_list) {
  if (!listed) {
    if (keep_without_list && !flags.empty()) {
      flags.resize(count, true);
      return;
    }
    flags.assign(count, true);
    return;
  }
  flags.assign(count, false);
  const long highest = static_cast<long>(count);
  for (const integer_range& r : list) {
    const long lo = std::max(r.first, 1L), hi = std::min(r.last, highest);
    for (long c = lo; c <= hi; ++c) flags[static_cast<size_t>(c - 1)] = true;
    if (lo == r.first && hi == r.last) continue;
    const std::string here = std::exchange(driver.location, r.location);
    if (r.first == r.last)
      driver.report_warning(c_format("Cell number for %s is out of range, %ld. Request ignored.", what, r.first));
    else
      driver.report_warning(c_format("Cell numbers for %s are out of range, %ld-%ld. Request ignored for numbers "
                                     "outside 1-%ld.",
                                     what, r.first, r.last, highest));
    driver.location = here;
  }
}

}  // namespace velquar
