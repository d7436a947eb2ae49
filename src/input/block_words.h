// Small pieces shared by the block readers: the words of a line, whole-word
// numbers, and the numbered entity of a keyword line.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "chem/utilities.h"
#include "driver/run.h"
#include "input/line_reader.h"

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

// The entity of a numbered block: the keyword line gives number, end number
// and description; an entity of that number is replaced. The first entity
// of its kind in a simulation is the one its batch reaction uses.
template <class T>
T& define_entity(Run& run, entity_list<T>& list, use_slot<T>& slot) {
  number_and_description head = read_number_and_description(run.driver, run.reader.line_work);
  T& entity = list.define(head.user_number);
  entity.user_number = head.user_number;
  entity.user_number_end = head.user_number_end;
  entity.description = std::move(head.description);
  if (!slot.in_use) {
    slot.in_use = true;
    slot.number = entity.user_number;
  }
  return entity;
}

}  // namespace velquar
