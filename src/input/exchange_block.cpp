#include "input/exchange_block.h"

#include <array>

#include "chem/notation.h"
#include "base/cformat.h"
#include "input/block_words.h"

namespace velquar {

namespace {

// One component line: formula, then moles or the name of a phase or kinetic
// reactant with the proportion. False when the line is dropped.
bool read_component(reading_context& ctx, exchange& x, std::string_view line) {
  word_reader words(line);
  words.next();
  if (words.word.empty() || !is_upper(words.word[0])) {
    line_error(ctx, "Expected exchanger name to begin with a capital letter.");
    return false;
  }
  exchange_component c;
  c.formula = words.word;
  if (words.next() == TOKEN_EMPTY) {
    line_error(ctx, "Expected concentration of exchanger, mineral name, or kinetic reaction name.");
    return false;
  }
  double moles = 0;
  bool tied_phase = false, tied_rate = false;
  if (number_word(words.word, moles)) {
    c.moles = moles;
    if (words.next() != TOKEN_EMPTY) {
      c.tied_rate = words.word;
      double proportion;
      if (words.next() == TOKEN_EMPTY || !number_word(words.word, proportion)) {
        line_error(ctx, "Expected a coefficient to relate exchange to kinetic reaction.\n");
        return false;
      }
      c.tie_proportion = proportion;
      tied_rate = true;
    }
  } else if (words.word[0] == '-' || words.word[0] == '.' || is_digit(words.word[0])) {
    line_error(ctx, "Expected concentration of exchanger.");
    return false;
  } else {
    site_tie tie;
    if (!read_site_tie(ctx.reader, ctx.driver, words, "exchange", "exchanger", tie)) return false;
    tied_phase = !tie.kinetic;
    tied_rate = tie.kinetic;
    c.tie_proportion = tie.proportion;
    if (tied_phase) c.tied_phase = tie.name;
    else c.tied_rate = tie.name;
    c.moles = 1;  // scaled by the amount of the phase or reactant in preparation
  }
  if (tied_phase) x.tied_to_phases = true;
  if (tied_rate) x.tied_to_kinetics = true;
  std::string name;
  size_t cursor = 0;
  get_token(ctx.driver, c.formula, cursor, name, c.formula_charge);
  c.totals = formula_elements(ctx, c.formula, c.moles);
  c.formula_composition = c.totals;
  x.components.push_back(std::move(c));
  return true;
}

}  // namespace

int read_exchange(reading_context& ctx) {
  const auto& options = EXCHANGE_OPTIONS;
  exchange& x = define_entity(ctx, ctx.entities.exchangers, ctx.use.exchange);
  x.newly_defined = true;
  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt == OPT_NO_MATCH) {
      line_error(ctx, "Unknown input in EXCHANGE keyword.");
      continue;
    }
    if (opt == OPT_DATA_LINE) {
      read_component(ctx, x, ctx.reader.line_work);
      continue;
    }
    // equilibrate: the first number of the line is the solution.
    word_reader words(std::string_view(ctx.reader.line_work).substr(next));
    bool found = false;
    while (words.next() != TOKEN_EMPTY) {
      long n;
      if (scan_int(words.word, n)) {
        x.equilibrate = true;
        x.solution_number = static_cast<int>(n);
        x.newly_defined = true;
        found = true;
        break;
      }
    }
    if (!found) line_error(ctx, "Expected a solution number with which to equilibrate exchanger.");
  }
  ctx.entities.exchangers.sort();
  return OK;
}

}  // namespace velquar
