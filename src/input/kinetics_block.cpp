#include "input/kinetics_block.h"

#include <array>
#include <cmath>

#include "input/block_words.h"

namespace velquar {

namespace {

bool starts_number(std::string_view word) {
  // The first character alone decides, so "-abc" counts as a number here and is turned down later
  // by scan_double, while "+5" and "nan" do not count.
  return !word.empty() && (is_digit(word[0]) || word[0] == '.' || word[0] == '-');
}

// The first word after an option.
word_reader words_after(const LineReader& reader, size_t next) {
  std::string_view line(reader.line_work);
  return word_reader(line.substr(std::min(next, line.size())));
}

enum class value_read { OK, NOT_A_NUMBER, OUT_OF_RANGE };

// The number that the next word starts with; it must be finite and at
// least `lowest` (or above it when `lowest_excluded`).
value_read next_number(word_reader& words, double& value, double lowest, bool lowest_excluded) {
  if (words.next() == TOKEN_EMPTY || !starts_number(words.word)) return value_read::NOT_A_NUMBER;
  double v = 0;
  // The length used is not checked, so "1.5x" passes as 1.5.
  if (!scan_double(words.word, v)) return value_read::OUT_OF_RANGE;  // 1e999
  if (v < lowest || (lowest_excluded && v == lowest)) return value_read::OUT_OF_RANGE;
  value = v;
  return value_read::OK;
}

// One number of an option; `expecting` when the value is no number,
// `range` (with the line) when it is out of range.
bool option_value(const LineReader& reader, Driver& driver, size_t next, double& value, double lowest,
                  bool lowest_excluded, const char* expecting, const char* range) {
  word_reader words = words_after(reader, next);
  switch (next_number(words, value, lowest, lowest_excluded)) {
    case value_read::OK:
      return true;
    case value_read::NOT_A_NUMBER:
      driver.input_error(expecting);
      return false;
    default:
      line_error(reader, driver, range);
      return false;
  }
}

// parms -> { number | text }
void read_parameters(const LineReader& reader, Driver& driver, size_t next, kinetic_reactant& r) {
  word_reader words = words_after(reader, next);
  while (words.next() != TOKEN_EMPTY) {
    if (!starts_number(words.word)) {
      r.text_parameters.push_back(words.word);
      continue;
    }
    double v = 0;
    if (!scan_double(words.word, v)) {
      line_error(reader, driver, "Parameter of kinetic reactant is not a finite number.");
      return;
    }
    r.parameters.push_back(v);
  }
}

// formula -> { name [ coefficient ] }
void read_formula(const LineReader& reader, Driver& driver, size_t next, kinetic_reactant& r) {
  word_reader words = words_after(reader, next);
  bool started = false;
  while (words.next() != TOKEN_EMPTY) {
    if (is_alpha(words.word[0]) || words.word[0] == '(') {
      r.list.push_back(kinetic_name_coef{words.word, 1.0, input_line(reader)});
      started = true;
      continue;
    }
    double coef = 0;
    // A coefficient belongs to the name just before it.
    if (!started || !number_word(words.word, coef)) {
      line_error(reader, driver, "Reading relative coefficient of reactant.");
      return;
    }
    r.list.back().coef = coef;
    started = false;
  }
}

// steps -> time { time } [ "in" n [ "steps" ] ]   [s]
void read_steps(const LineReader& reader, Driver& driver, size_t next, kinetics& k) {
  word_reader words = words_after(reader, next);
  while (words.next() != TOKEN_EMPTY) {
    if (!starts_number(words.word)) break;
    double t = 0;
    if (!scan_double(words.word, t) || t < 0) {
      line_error(reader, driver, "Time step of kinetics must be a non-negative finite number.");
      return;
    }
    k.steps.push_back(t);
    k.step_count = static_cast<int>(k.steps.size());
  }
  if (words.word.empty()) return;
  // A word that is no number: equal increments of the one total time.
  if (k.steps.size() != 1) {
    driver.input_error("To define equal time increments, only one total time should be defined.");
    return;
  }
  long n = 0;
  do {
    size_t used = 0;
    long v = 0;
    if (scan_int(words.word, v, &used) && used == words.word.size()) {
      n = v;
      break;
    }
  } while (words.next() != TOKEN_EMPTY);
  if (n <= 0 || n > 1000000000L) {
    line_error(reader, driver, "Expecting positive number for number of equal time increments for kinetics.");
    return;
  }
  k.step_count = static_cast<int>(-n);
}

}  // namespace

int read_kinetics_block(reading_context& ctx) {
  const auto& options = KINETICS_OPTIONS;
  Driver& driver = ctx.driver;
  LineReader& reader = ctx.reader;
  kinetics& k = define_entity(ctx, ctx.entities.kinetics_list, ctx.use.kinetics);
  k.step_count = 0;
  k.steps.clear();
  k.step_divide = 1.0;
  k.rk = 3;
  k.units = "sec";
  kinetic_reactant* current = nullptr;
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    // Options of a reactant before any rate name have nothing to belong to.
    const bool of_reactant = opt == 0 || opt == 1 || opt == 2 || opt == 3 || opt == 4 || opt == 7;
    if (of_reactant && current == nullptr) {
      driver.input_error("No rate name has been defined.");
      continue;
    }
    double value = 0;
    switch (opt) {
      case OPT_NO_MATCH:
        line_error(ctx, "Unknown input in KINETICS keyword.");
        break;
      case OPT_DATA_LINE: {
        word_reader words(reader.line_work);
        if (words.next() == TOKEN_EMPTY) break;
        current = &k.components.emplace_back();
        current->rate_name = words.word;
        current->line = input_line(reader);
        break;
      }
      case 0:  // tol [mol]
        if (option_value(reader, driver, next, value, 0, true, "Expecting numerical value for tolerance.",
                         "Tolerance of kinetic reactant must be a positive finite number."))
          current->tol = value;
        break;
      case 1:  // m [mol]
        if (option_value(reader, driver, next, value, 0, false, "Expecting numerical value for moles of reactant.",
                         "Moles of kinetic reactant must be a non-negative finite number."))
          current->m = value;
        break;
      case 2:  // m0 [mol]
        if (option_value(reader, driver, next, value, 0, false, "Expecting numerical value for initial moles of reactant.",
                         "Initial moles of kinetic reactant must be a non-negative finite number."))
          current->m0 = value;
        break;
      case 3:  // parms
      case 7:  // parameters
        read_parameters(reader, driver, next, *current);
        break;
      case 4:
        read_formula(reader, driver, next, *current);
        break;
      case 5:
        read_steps(reader, driver, next, k);
        break;
      case 6:
        if (option_value(reader, driver, next, value, 0, true, "Expecting numerical value for step_divide.",
                         "Step_divide must be a positive finite number."))
          k.step_divide = value;
        break;
      default: {  // runge-kutta, runge_kutta, rk
        word_reader words = words_after(reader, next);
        if (words.next() == TOKEN_EMPTY) break;
        double order = 0;
        if (!starts_number(words.word) || !scan_double(words.word, order) || std::fabs(order) > 1e9)
          driver.input_error("Expecting order for Runge-Kutta method.");
        else
          k.rk = static_cast<int>(order);
        break;
      }
    }
  }
  for (kinetic_reactant& r : k.components) {
    if (r.list.empty()) r.list.push_back(kinetic_name_coef{r.rate_name, 1.0, r.line});
    if (r.m0 < 0) r.m0 = r.m >= 0 ? r.m : 1.0;
    if (r.m < 0) r.m = r.m0;
  }
  if (k.steps.empty()) {
    k.steps.push_back(1.0);
    k.step_count = 1;
  }
  ctx.entities.kinetics_list.sort();
  return OK;
}

}  // namespace velquar
