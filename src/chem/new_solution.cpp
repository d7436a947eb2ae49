#include "chem/new_solution.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/cformat.h"
#include "base/driver.h"

namespace velquar {

solution new_solution(ChemDatabase& db) {
  species* electron = db.find_species("e-");
  if (electron == nullptr) {
    electron = db.species_store("e-", -1.0, false);
    electron->formula_elements = elt_list{};
  }
  if (electron->read_reaction == nullptr) {
    auto r = new_reaction(2);
    r->terms = {reaction_token{electron, -1.0}, reaction_token{electron, 1.0}};
    electron->read_reaction = std::move(r);
  }
  return new_solution(std::as_const(db));
}

solution new_solution(const ChemDatabase& db) {
  solution s;
  redox_couple pe;
  pe.name = "pe";
  if (const species* electron = db.find_species("e-"); electron != nullptr && electron->read_reaction != nullptr)
    pe.read_reaction = *electron->read_reaction;
  s.redox_couples.push_back(std::move(pe));
  s.default_couple = 0;
  return s;
}

void number_new_solutions(entity_list<solution>& solutions, Driver& driver, int last_saved_cell) {
  bool unnumbered = false;
  long long last = std::max(0, last_saved_cell);
  for (const auto& s : solutions) {
    if (s->newly_defined && s->user_number < 0) unnumbered = true;
    last = std::max<long long>({last, s->user_number, s->user_number_end});
  }
  if (!unnumbered) return;
  for (const auto& s : solutions) {
    if (!s->newly_defined || s->user_number >= 0) continue;
    if (last >= INT_MAX) {
      driver.input_error(c_format(
          "No number is left for a solution without a number; the largest solution number is %d.",
          INT_MAX));
      continue;
    }
    ++last;
    s->user_number = s->user_number_end = static_cast<int>(last);
  }
  solutions.mark_unsorted();
}

}  // namespace velquar
