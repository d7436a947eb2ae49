#include "input/gas_phase_block.h"

#include <algorithm>
#include <array>

#include "input/block_words.h"

namespace velquar {

namespace {

// The text of the line after its option word.
std::string_view after_option(const LineReader& reader, size_t next) {
  std::string_view line(reader.line_work);
  return line.substr(std::min(next, line.size()));
}

// The first word after an option, when it is a number.
bool option_number(const LineReader& reader, size_t next, double& value) {
  word_reader words(after_option(reader, next));
  if (words.next() == TOKEN_EMPTY) return false;
  return number_word(words.word, value);
}

// component-line -> gas-name [ partial-pressure ]
void read_component(const LineReader& reader, Driver& driver, gas_phase& g) {
  word_reader words(reader.line_work);
  if (words.next() == TOKEN_EMPTY) return;
  gas_component c;
  c.name = words.word;
  c.line = input_line(reader);
  if (words.next() != TOKEN_EMPTY) {
    double p = 0;
    if (!number_word(words.word, p)) {
      line_error(reader, driver, "Expected partial pressure of gas in gas phase.");
      return;
    }
    c.pressure_read = p;
  }
  g.components.push_back(std::move(c));
}

}  // namespace

// gas_phase -> GAS_PHASE [n[-m]] [description] { option | component-line }
int read_gas_phase(reading_context& ctx) {
  const auto& options = GAS_PHASE_OPTIONS;
  gas_phase& g = define_entity(ctx, ctx.entities.gas_phases, ctx.use.gas_phase);
  g.newly_defined = true;
  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    double value = 0;
    switch (opt) {
      case OPT_NO_MATCH:
        line_error(ctx, "Unknown input in GAS_PHASE keyword.");
        break;
      case OPT_DATA_LINE:
        read_component(ctx.reader, ctx.driver, g);
        break;
      case 0:  // pressure [atm]
        if (option_number(ctx.reader, next, value)) g.total_pressure = value;
        break;
      case 1:  // volume [L]
        if (option_number(ctx.reader, next, value)) g.volume = value;
        break;
      case 2:  // temp, temperature [degC]
      case 3:
        if (option_number(ctx.reader, next, value)) g.temperature_k = value + 273.15;
        break;
      case 4:
        g.kind = PRESSURE;
        break;
      case 5:
        g.kind = VOLUME;
        break;
      default: {  // equilibrium, equilibrate, equil: the first number is the solution
        word_reader words(after_option(ctx.reader, next));
        bool found = false;
        while (words.next() != TOKEN_EMPTY) {
          long n;
          if (scan_int(words.word, n)) {
            g.equilibrate = true;
            g.solution_number = static_cast<int>(n);
            g.newly_defined = true;
            found = true;
            break;
          }
        }
        if (!found) line_error(ctx, "Expected a solution number with which to equilibrate gas phase.");
        break;
      }
    }
  }
  std::stable_sort(g.components.begin(), g.components.end(),
                   [](const gas_component& a, const gas_component& b) { return a.name < b.name; });
  ctx.entities.gas_phases.sort();
  return OK;
}

}  // namespace velquar
