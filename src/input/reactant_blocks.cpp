#include "input/reactant_blocks.h"

#include <string>
#include <string_view>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "input/reading_context.h"
#include "input/block_words.h"
#include "input/concentration_units.h"

namespace velquar {

namespace {


// A word that is an integer as a whole.
bool integer_word(std::string_view word, long& value) {
  // The characters used must cover the whole word, so "10" gives 10 but "10a" is refused. On
  // failure value is left as it was.
  size_t used = 0;
  long v = 0;
  if (word.empty() || !scan_int(word, v, &used) || used != word.size()) return false;
  value = v;
  return true;
}

bool starts_number(std::string_view word) {
  return !word.empty() && (is_digit(word[0]) || word[0] == '.' || word[0] == '-');
}

bool starts_letter(std::string_view word) { return !word.empty() && is_alpha(word[0]); }

// An input error followed by the line it concerns.

// The next line of a block: false at a keyword line or the end of the file.
bool next_data_line(LineReader& reader, const char* context) {
  int kind = reader.read_checked_line(context, false, true, true, true);
  return kind != LINE_KEYWORD && kind != LINE_EOF;
}

// Searches the words from the current one on for an integer; the number of
// equal increments when it is above 0, else 0.
long equal_increments(word_reader& words) {
  // The current word is tested before another is fetched, because the caller has already moved on
  // to it. With "in 10 steps" the word "in" is passed over and 10 is returned. An integer of 0 or
  // below ends the search with 0.
  do {
    long n = 0;
    if (integer_word(words.word, n)) return n > 0 ? n : 0;
  } while (words.next() != TOKEN_EMPTY);
  return 0;
}

// pure-phase-line -> name [ si [ [ alternative-formula ] moles [ "d"... ] ] ]
void read_pure_phase_line(const LineReader& reader, Driver& driver, pp_assemblage& assemblage) {
  word_reader words(reader.line_work);
  if (words.next() == TOKEN_EMPTY) return;  // only commas
  pure_phase& pp = assemblage.pure_phases.emplace_back();
  pp.name = words.word;
  pp.line = input_line(reader);
  if (words.next() == TOKEN_EMPTY) return;
  if (!number_word(words.word, pp.si)) {
    line_error(reader, driver, "Expected saturation index.");
    return;
  }
  if (words.next() == TOKEN_EMPTY) return;
  if (starts_letter(words.word)) {
    pp.alternative_formula = words.word;
    if (words.next() == TOKEN_EMPTY) return;
  }
  if (!number_word(words.word, pp.moles)) {
    line_error(reader, driver, "Expected amount of mineral.");
    return;
  }
  if (words.next() == TOKEN_EMPTY) return;
  if (words.word[0] == 'd' || words.word[0] == 'D') pp.dissolve_only = true;
  else driver.input_error("Unexpected data at end of equilibrium-phase definition.");
}

// reactant-line -> name [ coefficient ] { name [ coefficient ] }
void read_reactant_line(reading_context& ctx, irreversible_reaction& r, word_reader& words) {
  do {
    if (starts_letter(words.word) || words.word[0] == '(') {
      // A reactant is a phase or a formula; a formula that does not parse
      // (its message printed) is an error of this line, not of every step.
      if (ctx.db.find_phase(words.word) == nullptr) {
        parse_context& parse = ctx.parse;
        parse.elt_work.clear();
        parse.paren_depth = 0;
        size_t cursor = 0;
        if (get_elts_in_species(ctx.db, parse, ctx.driver, words.word, cursor, 1.0) != OK) {
          ++ctx.driver.input_error_count;
          ctx.driver.report_error(ctx.reader.line_as_read, NONFATAL);
        }
      }
      r.list.push_back(name_coef{words.word, 1.0});
      continue;
    }
    double coef = 0;
    if (!number_word(words.word, coef)) {
      line_error(ctx, "Reading relative coefficient of reactant.");
      return;
    }
    r.list.back().coef = coef;
  } while (words.next() != TOKEN_EMPTY);
}

// amounts-line -> amount { amount } [ units ] [ "in" n "steps" ]
void read_amounts_line(const LineReader& reader, Driver& driver, irreversible_reaction& r, word_reader& words) {
  do {
    double amount = 0;
    if (!number_word(words.word, amount)) break;
    r.steps.push_back(amount);
    r.step_count = static_cast<int>(r.steps.size());
  } while (words.next() != TOKEN_EMPTY);
  if (words.word.empty()) return;

  // Units are amounts: read as a concentration per litre, they must be moles.
  std::string units = words.word + "/l";
  if (normalize_units(driver, units, false, false, "", false)) {
    replace_first("/l", "", units);
    if (units.find("Mol") == std::string::npos) {
      driver.input_error(c_format("Units of steps not in moles, %s.", words.word.c_str()));
      return;
    }
    r.units = units;
    if (words.next() == TOKEN_EMPTY) return;
  }

  if (r.steps.size() != 1) {
    driver.input_error(
        "To define equal increments, only one reaction increment should be defined.");
    return;
  }
  long n = equal_increments(words);
  if (n > 0) r.step_count = static_cast<int>(-n);
  else line_error(reader, driver, "Expecting positive number for number of equal increments to add.");
}

// temperature-line -> t { t } [ "in" n "steps" ]
void read_temperature_line(const LineReader& reader, Driver& driver, temperature& t) {
  word_reader words(reader.line_work);
  words.next();
  do {
    double value = 0;
    if (!number_word(words.word, value)) break;
    if (!check_temperature(reader, driver, value)) return;
    t.temps.push_back(value);
    t.count_temps = static_cast<int>(t.temps.size());
  } while (words.next() != TOKEN_EMPTY);
  if (words.word.empty()) return;

  if (t.temps.size() != 2) {
    line_error(reader, driver, "To define equal increments, exactly two temperatures should be defined.");
    return;
  }
  long n = equal_increments(words);
  if (n > 0) t.count_temps = static_cast<int>(-n);
  else line_error(reader, driver, "Expecting positive number for calculation of temperature increments.");
}

// The in_use flag and number of one slot of the use record.
struct slot_ref {
  bool* in_use = nullptr;
  int* number = nullptr;
  int* line = nullptr;
};

template <class T>
slot_ref ref(use_slot<T>& slot) {
  return {&slot.in_use, &slot.number, &slot.line};
}

// The slot of the kind a USE line names; none for a word that is no such kind.
slot_ref use_slot_of(use_record& use, int keyword) {
  switch (keyword) {
    case KEY_SOLUTION: return ref(use.solution);
    case KEY_MIX: return ref(use.mix);
    case KEY_REACTION: return ref(use.irrev);
    case KEY_REACTION_TEMPERATURE: return ref(use.temperature);
    case KEY_EXCHANGE: return ref(use.exchange);
    case KEY_SURFACE: return ref(use.surface);
    case KEY_GAS_PHASE: return ref(use.gas_phase);
    case KEY_KINETICS: return ref(use.kinetics);
    case KEY_PURE_PHASES:
    case KEY_EQUILIBRIUM_PHASES:
    case KEY_EQUILIBRIA:
    case KEY_EQUILIBRIUM:
    case KEY_PURE:
      return ref(use.pp_assemblage);
    case KEY_SOLID_SOLUTIONS:
    case KEY_SOLID_SOLUTION:
      return ref(use.s_s_assemblage);
    default:
      return {};
  }
}

// The slot of the kind a SAVE line names, or null.
save_slot* save_slot_of(save_request& save, int keyword) {
  // Mixes, reactions and reaction temperatures have no case here, so SAVE refuses them although
  // USE accepts them.
  switch (keyword) {
    case KEY_SOLUTION: return &save.solution;
    case KEY_PURE_PHASES:
    case KEY_EQUILIBRIUM_PHASES:
    case KEY_EQUILIBRIA:
    case KEY_EQUILIBRIUM:
    case KEY_PURE:
      return &save.pp_assemblage;
    case KEY_EXCHANGE: return &save.exchange;
    case KEY_SURFACE: return &save.surface;
    case KEY_GAS_PHASE: return &save.gas_phase;
    case KEY_KINETICS: return &save.kinetics;
    case KEY_SOLID_SOLUTIONS:
    case KEY_SOLID_SOLUTION:
      return &save.s_s_assemblage;
    default:
      return nullptr;
  }
}

// For MISSING both callers assume 1 and warn. NONE takes the kind out of use in read_use but is an
// error in read_save.
enum class number_found { NUMBER, NONE, MISSING };

// Skips words up to the number of a USE or SAVE line: a word that starts
// like a number (left in words.word), one that starts with N as in none, or
// the end of the line.
number_found find_entity_number(word_reader& words) {
  while (words.next() != TOKEN_EMPTY) {
    if (starts_number(words.word)) return number_found::NUMBER;
    if (words.word[0] == 'N' || words.word[0] == 'n') return number_found::NONE;
  }
  return number_found::MISSING;
}

// A range n-m is written with a "-" after the first character; a leading
// "-" is the sign of a (refused) negative number.
size_t range_dash(std::string_view word) {
  return word.size() > 1 ? word.find('-', 1) : std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------- EQUILIBRIUM_PHASES

int read_equilibrium_phases(reading_context& ctx) {
  pp_assemblage& assemblage =
      define_entity(ctx, ctx.entities.pp_assemblages, ctx.use.pp_assemblage);
  assemblage.newly_defined = true;
  while (next_data_line(ctx.reader, "Pure phase data"))
    read_pure_phase_line(ctx.reader, ctx.driver, assemblage);
  std::stable_sort(assemblage.pure_phases.begin(), assemblage.pure_phases.end(),
                   [](const pure_phase& a, const pure_phase& b) {
                     return compare_no_case(a.name, b.name) < 0;
                   });
  ctx.entities.pp_assemblages.sort();
  return OK;
}

// ---------------------------------------------------------------- REACTION

int read_reaction(reading_context& ctx) {
  irreversible_reaction& r = define_entity(ctx, ctx.entities.irrevs, ctx.use.irrev);
  r.units = "Mol";
  while (next_data_line(ctx.reader, "Pure phase data")) {
    word_reader words(ctx.reader.line_work);
    words.next();
    if (starts_letter(words.word) || words.word[0] == '(') read_reactant_line(ctx, r, words);
    else read_amounts_line(ctx.reader, ctx.driver, r, words);
  }
  // Without amounts: one mole in one step.
  if (r.steps.empty()) {
    r.steps.push_back(1.0);
    r.step_count = 1;
  }
  ctx.entities.irrevs.sort();
  return OK;
}

// ---------------------------------------------------------------- MIX

// mix-line -> solution-number fraction
int read_mix(reading_context& ctx) {
  mix& m = define_entity(ctx, ctx.entities.mixes, ctx.use.mix);
  while (next_data_line(ctx.reader, "Mixture data")) {
    word_reader words(ctx.reader.line_work);
    words.next();
    long number = 0;
    if (!starts_number(words.word) || !scan_int(words.word, number)) {
      line_error(ctx, "Expected a solution number in mix input.");
      continue;
    }
    double fraction = 0;
    if (words.next() == TOKEN_EMPTY || !number_word(words.word, fraction)) {
      line_error(ctx, "Expected a mixing fraction.");
      continue;
    }
    m.components.push_back(mix_component{static_cast<int>(number), fraction, input_line(ctx.reader)});
  }
  if (m.components.empty())
    ctx.driver.input_error(
        "Must define at least one solution number and mixing fraction for MIX input.");
  ctx.entities.mixes.sort();
  return OK;
}

// ---------------------------------------------------------------- REACTION_TEMPERATURE

int read_reaction_temperature(reading_context& ctx) {
  temperature& t = define_entity(ctx, ctx.entities.temperatures, ctx.use.temperature);
  while (next_data_line(ctx.reader, "reaction_temperature")) read_temperature_line(ctx.reader, ctx.driver, t);
  ctx.entities.temperatures.sort();
  return OK;
}

// ---------------------------------------------------------------- USE

// use -> "USE" kind ( number | "none" )
int read_use(reading_context& ctx) {
  Driver& driver = ctx.driver;
  word_reader words(ctx.reader.line_work);
  words.next();
  words.next();
  const std::string kind = words.word;
  slot_ref slot = use_slot_of(ctx.use, find_keyword(kind));
  if (slot.in_use == nullptr) {
    line_error(ctx,
               "Expecting keyword solution, mix, kinetics, reaction, reaction_temperature, "
               "equilibrium_phases, exchange, surface, gas_phase, or solid_solutions.");
    ctx.reader.read_checked_line("End of use", false, true, true, true);
    return OK;
  }

  // A number below 0 (none is -2) takes the kind out of the batch reaction.
  int number = 1;
  switch (find_entity_number(words)) {
    case number_found::MISSING:
      driver.report_warning("No number given, 1 assumed.");
      break;
    case number_found::NONE:
      number = -2;
      break;
    case number_found::NUMBER: {
      long n = -1;
      if (!scan_int(words.word, n)) n = -1;
      number = static_cast<int>(n);
      if (number < 0) {
        line_error(ctx, "Number must be a positive integer.");
        break;
      }
      if (range_dash(words.word) != std::string_view::npos) {
        driver.report_warning(
            c_format("USE does not accept a range of numbers, %s.", words.word.c_str()));
        driver.report_warning(c_format("Only %s %d will be used in the batch-reaction calculation.",
                                       kind.c_str(), number));
        driver.report_warning("NOTE--USE is not needed for ADVECTION and TRANSPORT calculations.");
      }
      break;
    }
  }
  *slot.number = number;
  *slot.in_use = number >= 0;
  *slot.line = input_line(ctx.reader);
  ctx.reader.read_checked_line("End of use", false, true, true, true);
  return OK;
}

// ---------------------------------------------------------------- SAVE

// save -> "SAVE" kind n[-m]
int read_save(reading_context& ctx) {
  Driver& driver = ctx.driver;
  word_reader words(ctx.reader.line_work);
  words.next();
  words.next();
  save_slot* slot = save_slot_of(ctx.save, find_keyword(words.word));
  if (slot == nullptr) {
    line_error(ctx,
               "Expecting keyword solution, equilibrium_phases, exchange, surface, kinetics, "
               "gas_phase, or solid_solutions.");
    ctx.reader.read_checked_line("End of save", false, true, true, true);
    return OK;
  }

  long n = 1, m = 1;
  bool valid = true;
  switch (find_entity_number(words)) {
    case number_found::MISSING:
      driver.report_warning("No number given, 1 assumed.");
      break;
    case number_found::NONE:
      valid = false;
      break;
    case number_found::NUMBER: {
      std::string range = words.word;
      size_t dash = range_dash(range);
      if (dash != std::string::npos) range[dash] = ' ';
      size_t used = 0;
      valid = scan_int(range, n, &used) && n >= 0;
      if (valid && (dash == std::string::npos ||
                    !scan_int(std::string_view(range).substr(used), m)))
        m = n;
      break;
    }
  }
  if (valid && m - n >= MAX_RANGE_NUMBERS)
    line_error(ctx, c_format("Number range %ld-%ld holds more than %ld numbers.", n, m, MAX_RANGE_NUMBERS));
  else if (valid) *slot = save_slot{true, static_cast<int>(n), static_cast<int>(m)};
  else line_error(ctx, "Number must be a positive integer.");
  ctx.reader.read_checked_line("End of save", false, true, true, true);
  return OK;
}

// ---------------------------------------------------------------- INCREMENTAL_REACTIONS

int read_incremental_reactions(reading_context& ctx) {
  word_reader words(ctx.reader.line_work);
  words.next();
  ctx.incremental_reactions = read_switch(words.rest(), true);
  for (;;) {
    int kind = ctx.reader.read_checked_line("Subroutine Read", false, true, true, false);
    if (kind == LINE_KEYWORD || kind == LINE_EOF) return OK;
    ctx.driver.input_error(c_format("Unknown input: %s", ctx.reader.line_as_read.c_str()));
  }
}

// ---------------------------------------------------------------- TITLE

int read_title(reading_context& ctx) {
  word_reader words(ctx.reader.line_work);
  words.next();
  std::string_view rest = words.rest();
  while (!rest.empty() && is_white(rest.front())) rest.remove_prefix(1);
  ctx.title_text.assign(rest);
  ctx.has_title = true;
  for (;;) {
    int kind = ctx.reader.read_checked_line("title", true, true, true, true);
    if (kind == LINE_KEYWORD || kind == LINE_EOF) return OK;
    if (!ctx.title_text.empty()) ctx.title_text += '\n';
    ctx.title_text += ctx.reader.line_work;
  }
}

}  // namespace velquar
