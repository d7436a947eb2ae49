#include "input/pitzer_block.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/cformat.h"
#include "base/driver.h"
#include "chem/database.h"
#include "chem/notation.h"
#include "chem/pitzer_parameters.h"
#include "chem/utilities.h"
#include "input/line_reader.h"
#include "input/reading_context.h"

namespace velquar {

namespace {

constexpr int OPTION_APHI = 9;
constexpr int OPTION_TEMPERATURE_RANGE = 10;
constexpr int SKIPPED = -2;  // the data lines of an unknown option

// The names of the options as users write them in messages.
constexpr const char* TERM_NAMES[] = {"-B0", "-B1", "-B2", "-C0", "-THETA", "-LAMBDA", "-ZETA", "-PSI", "-ALPHAS",
                                      "-APHI"};

// Species named by a line of each parameter kind.
int species_count(int option) {
  switch (option) {
    case static_cast<int>(pitzer_term::zeta):
    case static_cast<int>(pitzer_term::psi):
      return 3;
    case OPTION_APHI:
      return 0;
    default:
      return 2;
  }
}

bool whole_double(std::string_view word, double& value) {
  size_t used = 0;
  return scan_double(word, value, &used) && used == word.size();
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  size_t cursor = 0;
  while (take_token(word, text, cursor) != TOKEN_EMPTY) words.push_back(word);
  return words;
}

// A parameter is the same as another of its kind when it names the same
// species in any order (Na+ Cl- and Cl- Na+; the two ions of a PSI in either
// order): the key is the kind and the sorted names.
std::string parameter_key(const pitzer_parameter& p) {
  std::array<std::string, 3> names = p.species;
  std::sort(names.begin(), names.end());
  std::string key = std::to_string(static_cast<int>(p.term));
  for (const std::string& n : names) key += " " + n;
  return key;
}

struct block_reader {
  reading_context& ctx;
  LineReader& reader;
  Driver& driver;
  size_t first_of_block;  // parameters before it come from earlier blocks

  void error(const std::string& message) {
    driver.input_error(message);
    driver.report_error(reader.line_as_read, NONFATAL);
  }

  // The numbers of a line from words[from]: "gm89" and 1 to 8 numbers, or
  // 1 to 5 numbers of the standard form (for ALPHAS 1 or 2 constants).
  bool read_function(int option, const std::vector<std::string>& words, size_t from, pitzer_function& value,
                     pitzer_function& second) {
    const char* name = TERM_NAMES[option];
    bool gm89 = from < words.size() && (words[from] == "gm89" || words[from] == "GM89");
    if (gm89) ++from;
    if (gm89 && option == static_cast<int>(pitzer_term::alphas)) {
      error(c_format("PITZER %s: alphas are constants, the 8-term form does not apply.", name));
      return false;
    }
    // The bounds after the numbers: at_most x, at_least x.
    double at_least = -HUGE_VAL, at_most = HUGE_VAL;
    size_t end = words.size();
    for (size_t i = from; i < words.size(); ++i) {
      const bool most = compare_lowered(words[i], "at_most") == 0, least = compare_lowered(words[i], "at_least") == 0;
      if (!most && !least) {
        if (end == words.size()) continue;
        error(c_format("PITZER %s: expected at_most or at_least after the numbers, %s.", name, words[i].c_str()));
        return false;
      }
      if (end == words.size()) end = i;
      const char* bound = most ? "at_most" : "at_least";
      if (option == static_cast<int>(pitzer_term::alphas)) {
        error(c_format("PITZER %s: alphas are constants, %s does not apply.", name, bound));
        return false;
      }
      double x = 0;
      if (i + 1 >= words.size() || !whole_double(words[i + 1], x) || !std::isfinite(x)) {
        error(c_format("PITZER %s: %s needs a number after it.", name, bound));
        return false;
      }
      double& slot = most ? at_most : at_least;
      if (std::isfinite(slot)) {
        error(c_format("PITZER %s: %s given twice.", name, bound));
        return false;
      }
      slot = x;
      ++i;
    }
    if (at_least > at_most) {
      error(c_format("PITZER %s: at_least %s is above at_most %s.", name, c_format("%g", at_least).c_str(),
                     c_format("%g", at_most).c_str()));
      return false;
    }
    std::vector<double> numbers;
    for (size_t i = from; i < end; ++i) {
      double x = 0;
      if (!whole_double(words[i], x)) {
        error(c_format("PITZER %s: expected a number, %s.", name, words[i].c_str()));
        return false;
      }
      numbers.push_back(x);
    }
    const size_t most = option == static_cast<int>(pitzer_term::alphas) ? 2 : gm89 ? 8 : 5;
    if (numbers.empty() || numbers.size() > most) {
      error(c_format("PITZER %s: expected 1 to %d numbers%s.", name, static_cast<int>(most),
                     gm89 ? " after gm89" : ""));
      return false;
    }
    value = pitzer_function{};
    second = pitzer_function{};
    if (option == static_cast<int>(pitzer_term::alphas)) {
      value.a[0] = numbers[0];
      second.a[0] = numbers.size() > 1 ? numbers[1] : 0;
      return true;
    }
    value.form = gm89 ? pitzer_function::gm89 : pitzer_function::standard;
    std::copy(numbers.begin(), numbers.end(), value.a.begin());
    value.at_least = at_least;
    value.at_most = at_most;
    return true;
  }

  // The range line: -temperature_range t_min t_max [degC].
  void read_range(std::string_view rest) {
    std::vector<std::string> words = words_of(rest);
    double low = 0, high = 0;
    if (words.size() != 2 || !whole_double(words[0], low) || !whole_double(words[1], high) || low > high ||
        low <= -273.15) {
      error("PITZER -TEMPERATURE_RANGE: expected two temperatures in degrees Celsius, the lower first.");
      return;
    }
    ctx.db.pitzer_origin.range_given = true;
    ctx.db.pitzer_origin.t_min = low;
    ctx.db.pitzer_origin.t_max = high;
  }

  void read_aphi(const std::vector<std::string>& words) {
    pitzer_function value, unused;
    if (read_function(OPTION_APHI, words, 0, value, unused)) ctx.db.pitzer.aphi = value;
  }

  // A data line of a parameter kind: its species, then its numbers.
  void read_parameter(int option, const std::vector<std::string>& words) {
    const int n = species_count(option);
    const char* name = TERM_NAMES[option];
    for (int i = 0; i < n; ++i) {
      double x = 0;
      if (static_cast<size_t>(i) >= words.size() || whole_double(words[static_cast<size_t>(i)], x) ||
          words[static_cast<size_t>(i)] == "gm89") {
        error(c_format("PITZER %s: expected %d species, then the value.", name, n));
        return;
      }
    }
    pitzer_parameter p{};
    p.term = static_cast<pitzer_term>(option);
    // Names as the database keeps them: Ca++ is Ca+2.
    for (int i = 0; i < n; ++i) {
      const std::string& word = words[static_cast<size_t>(i)];
      size_t cursor = 0;
      double z = 0;
      std::string& species_name = p.species[static_cast<size_t>(i)];
      if (get_token(driver, word, cursor, species_name, z) == ERROR || cursor != word.size()) {
        error(c_format("PITZER %s: not a species name, %s.", name, word.c_str()));
        return;
      }
    }
    if (!read_function(option, words, static_cast<size_t>(n), p.value, p.second)) return;
    p.defined_line = reader.line_number();

    std::vector<pitzer_parameter>& list = ctx.db.pitzer.parameters;
    std::vector<std::string>& places = ctx.db.pitzer_origin.locations;
    places.resize(list.size());
    const std::string key = parameter_key(p);
    for (size_t i = 0; i < list.size(); ++i) {
      if (parameter_key(list[i]) != key) continue;
      if (i >= first_of_block) {
        error(c_format("PITZER %s: parameter given twice, %s (first at line %d).", name,
                       words_between(words, n).c_str(), list[i].defined_line));
        return;
      }
      // A later block redefines the parameter.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      places.erase(places.begin() + static_cast<std::ptrdiff_t>(i));
      --first_of_block;
      break;
    }
    list.push_back(std::move(p));
    places.push_back(driver.location);
  }

  static std::string words_between(const std::vector<std::string>& words, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? " " : "") + words[static_cast<size_t>(i)];
    return text;
  }
};

}  // namespace

// pitzer_block -> PITZER
//                 { -option [data] { species {species} [gm89] number {number}
//                                    [at_most number] [at_least number] } }
int read_pitzer_block(reading_context& ctx) {
  LineReader& reader = ctx.reader;
  ctx.db.pitzer.block_read = true;
  ctx.db.pitzer_origin.locations.resize(ctx.db.pitzer.parameters.size());
  block_reader block{ctx, reader, ctx.driver, ctx.db.pitzer.parameters.size()};
  int open = -1;  // the option whose data lines follow
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(PITZER_OPTIONS, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt == OPT_NO_MATCH) {
      open = SKIPPED;
      continue;  // get_option has reported it; its data lines are skipped
    }
    if (opt == OPT_DATA_LINE && open == SKIPPED) continue;
    if (opt == OPT_DATA_LINE && open < 0) {
      block.error("Unknown input in PITZER keyword.");
      continue;
    }
    std::string_view rest = std::string_view(reader.line_work).substr(std::min(next, reader.line_work.size()));
    if (opt == OPTION_TEMPERATURE_RANGE) {
      open = -1;
      block.read_range(rest);
      continue;
    }
    if (opt >= 0) open = opt;
    const std::vector<std::string> words = words_of(rest);
    if (words.empty()) continue;  // the option line alone
    if (open == OPTION_APHI) block.read_aphi(words);
    else block.read_parameter(open, words);
  }
  return reader.last_line_kind;
}

}  // namespace velquar
