// What the libFuzzer harnesses share: the fuzzed bytes as a text, and a
// whole run in process over the bundled database, bounded so that no input
// can keep it busy for long.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <velquar/velquar.hpp>

#include "base/status.h"
#include "library/library.h"
#include "run/run.h"

namespace velquar::fuzz {

// Statements one call of a BASIC program may execute in a harness: a
// program that loops is stopped long before the fuzzer's timeout.
constexpr long long statement_limit = 100000;
// The largest number a run's input may hold (counts of steps, cells,
// shifts, copies; repeats): a larger one could ask for hours of honest work.
constexpr double largest_number = 200;
// The longest input of a whole run.
constexpr std::size_t longest_input = 4096;

inline std::string text_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Whether an input asks only for a bounded amount of work: no number above
// largest_number anywhere (a BASIC line number, at the start of a line, is
// no count and may be larger).
inline bool bounded(const std::string& text) {
  if (text.size() > longest_input) return false;
  bool line_start = true;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n' || c == ';') {
      line_start = true;
      ++i;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < text.size() &&
                                                         std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      char* end = nullptr;
      const double value = std::strtod(text.c_str() + i, &end);
      const std::size_t length = std::max<std::size_t>(1, static_cast<std::size_t>(end - (text.c_str() + i)));
      // strtod reads hexadecimal, infinities and NaN too: all of them count.
      if (!line_start && !(value <= largest_number && value >= -largest_number)) return false;
      i += length;
      line_start = false;
      continue;
    }
    if (c != ' ' && c != '\t') line_start = false;
    ++i;
  }
  return true;
}

// A run over the bundled database that writes nothing but into memory,
// with the harnesses' statement limit.
inline std::unique_ptr<Run> bounded_run(const Database& db) {
  std::unique_ptr<Run> run = library_run(db, "fuzz.inp", false);
  run->basic.statement_limit = statement_limit;
  run->threads = 1;
  return run;
}

// Runs the input to its end or its stop; true when it ran to its end.
inline bool run_input(Run& run, const std::string& text) {
  try {
    run_in_memory(run, text);
    return true;
  } catch (const Fatal&) {
    return false;
  }
}

inline const Database& bundled_database() {
  static const Database db = Database::from_file(std::string(VELQUAR_DATABASE_DIR) + "/velquar.dat");
  return db;
}

}  // namespace velquar::fuzz
