// Small pieces shared by the block readers: the words of a line, whole-word
// numbers, and the numbered entity of a keyword line.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/cformat.h"
#include "base/driver.h"
#include "chem/database.h"
#include "chem/entities.h"
#include "chem/notation.h"
#include "chem/use.h"
#include "chem/utilities.h"
#include "input/line_reader.h"
#include "input/reading_context.h"

namespace velquar {

// Words of a text one after the other; "," separates words like a blank.
struct word_reader {
  explicit word_reader(std::string_view t) : text(t) {}
  std::string_view text;
  size_t cursor = 0;
  std::string word;
  int next() { return take_token(word, text, cursor); }
  std::string_view rest() const { return text.substr(std::min(cursor, text.size())); }
};

// A word that is a finite number as a whole ("1e-3", not "1e-3mol").
inline bool number_word(std::string_view word, double& value) {
  size_t used = 0;
  double v = 0;
  if (word.empty() || !scan_double(word, v, &used) || used != word.size()) return false;
  value = v;
  return true;
}

// An input error about the line just read: the message, then the line. A
// line already reported as an unknown option is not reported again.
inline void line_error(const LineReader& reader, Driver& driver, const std::string& message) {
  if (reader.unknown_option_reported) return;
  driver.input_error(message);
  driver.report_error(reader.line_as_read, NONFATAL);
}
inline void line_error(reading_context& ctx, const std::string& message) {
  line_error(ctx.reader, ctx.driver, message);
}

// Temperatures a water can have as a liquid [degC]: above absolute zero and
// below the critical point of water (373.946 degC); beyond it the activity
// model has no meaning and its numbers run out of range.
constexpr double MIN_TEMPERATURE_C = -273.15;
constexpr double MAX_TEMPERATURE_C = 373.946;

// True for a temperature in that range; else the input error naming the line.
inline bool check_temperature(const LineReader& reader, Driver& driver, double tc) {
  if (tc > MIN_TEMPERATURE_C && tc < MAX_TEMPERATURE_C) return true;
  line_error(reader, driver,
             c_format("Temperature must be above %g and below %g degrees Celsius.", MIN_TEMPERATURE_C,
                      MAX_TEMPERATURE_C));
  return false;
}

// Element totals of a formula times its moles. A formula that does not parse
// gives an empty list and an input error of the line (after the parser's
// message).
inline elt_list formula_elements(reading_context& ctx, const std::string& formula, double moles) {
  parse_context& parse = ctx.parse;
  parse.elt_work.clear();
  parse.paren_depth = 0;
  size_t cursor = 0;
  if (get_elts_in_species(ctx.db, parse, ctx.driver, formula, cursor, moles) != OK) {
    ++ctx.driver.input_error_count;
    ctx.driver.report_error(ctx.reader.line_as_read, NONFATAL);
    return {};
  }
  return save_elt_work(parse);
}

// Sites related to a phase or a kinetic reactant: the words after the site
// formula, "name [equilibrium_phase | kinetics] proportion". `what` is
// "exchange"/"exchanger" or "surface" for the messages. False (after the
// error, counted, with the line) when the line must be dropped.
struct site_tie {
  std::string name;
  double proportion = 0;
  bool kinetic = false;
};
inline bool read_site_tie(const LineReader& reader, Driver& driver, word_reader& words, const char* what,
                          const char* what_object, site_tie& tie) {
  auto fail = [&](const std::string& message) {
    line_error(reader, driver, message);
    return false;
  };
  tie.name = words.word;
  const std::string coefficient =
      c_format("Expected a coefficient to relate %s to mineral or kinetic reaction.\n", what_object);
  if (words.next() == TOKEN_EMPTY) return fail(coefficient);
  if (number_word(words.word, tie.proportion)) return true;
  char first = to_lower(words.word[0]);
  if (first == 'k') tie.kinetic = true;
  else if (first != 'e')
    return fail(c_format("Character string expected to be 'equilibrium_phase' or 'kinetics' to relate %s to "
                         "mineral or kinetic reaction.\n",
                         what));
  if (words.next() == TOKEN_EMPTY || !number_word(words.word, tie.proportion)) return fail(coefficient);
  return true;
}

// While it lives, messages name line `line` of the file being read (a line
// of the block before the one being read); then the line being read again.
class naming_line {
 public:
  naming_line(const LineReader& reader, Driver& driver, int line) : driver_(driver), saved_(driver.location) {
    if (reader.locate && line > 0) driver.location = reader.source_name + ":" + std::to_string(line);
  }
  ~naming_line() { driver_.location = std::move(saved_); }
  naming_line(const naming_line&) = delete;
  naming_line& operator=(const naming_line&) = delete;

 private:
  Driver& driver_;
  std::string saved_;
};

// The line just read, as messages about it after the reading name it: 0
// for a line of the database, whose lines messages name while it is read.
inline int input_line(const LineReader& reader) { return reader.reading_database ? 0 : reader.line_number(); }

// The entity of a numbered block: the keyword line gives number, end number
// and description; an entity of that number is replaced. The first entity
// of its kind in a simulation is the one its batch reaction uses.
template <class T>
T& define_entity(reading_context& ctx, entity_list<T>& list, use_slot<T>& slot) {
  number_and_description head = read_number_and_description(ctx.driver, ctx.reader.line_work);
  T& entity = list.define(head.user_number);
  entity.user_number = head.user_number;
  entity.user_number_end = head.user_number_end;
  entity.description = std::move(head.description);
  if constexpr (requires { entity.defined_line; }) entity.defined_line = input_line(ctx.reader);
  if (!slot.in_use) {
    slot.in_use = true;
    slot.number = entity.user_number;
    slot.line = input_line(ctx.reader);
  }
  return entity;
}

}  // namespace velquar
