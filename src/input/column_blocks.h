// Pieces shared by the readers of the ADVECTION and TRANSPORT blocks.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "input/block_words.h"

namespace velquar {

// Most cells a column may have: every cell holds a solution and its
// reactants, and a count beyond this is a mistake in the input.
constexpr long MAX_COLUMN_CELLS = 1000000;

// The words after an option.
inline word_reader column_words_after(const Run& run, size_t next) {
  std::string_view line(run.reader.line_work);
  return word_reader(line.substr(std::min(next, line.size())));
}

// The first word after an option read as a whole integer in [lowest,
// highest]; false when there is none or it is not such an integer.
inline bool column_integer(const Run& run, size_t next, long lowest, long highest, int& value) {
  word_reader words = column_words_after(run, next);
  if (words.next() == TOKEN_EMPTY) return false;
  long v = 0;
  size_t used = 0;
  if (!scan_int(words.word, v, &used) || used != words.word.size() || v < lowest || v > highest) return false;
  value = static_cast<int>(v);
  return true;
}

// The first word after an option as a finite number not below `lowest`.
inline bool column_real(const Run& run, size_t next, double lowest, double& value) {
  word_reader words = column_words_after(run, next);
  if (words.next() == TOKEN_EMPTY) return false;
  double v = 0;
  if (!number_word(words.word, v) || !std::isfinite(v) || v < lowest) return false;
  value = v;
  return true;
}

// One flag per cell record from a list of cell numbers (all on without a
// list); listed numbers outside 1..count are warned about and skipped.
inline void column_cell_flags(Run& run, const std::vector<int>& list, bool listed, size_t count,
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
  for (int c : list) {
    if (c < 1 || static_cast<size_t>(c) > count) {
      run.driver.report_warning(c_format("Cell number for %s is out of range, %d. Request ignored.", what, c));
      continue;
    }
    flags[static_cast<size_t>(c - 1)] = true;
  }
}

}  // namespace velquar
