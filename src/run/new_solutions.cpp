#include "run/new_solutions.h"

#include <algorithm>
#include <climits>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "run/run.h"

namespace velquar {

namespace {

std::string_view first_word(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_white(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !is_white(text[end])) ++end;
  return text.substr(start, end - start);
}

}  // namespace

solution new_solution(Database& db) {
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
  solution s;
  redox_couple pe;
  pe.name = "pe";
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

int prepare_solutions(Run& run, int last_saved_cell) {
  for (const auto& sp : run.entities.solutions) {
    solution& s = *sp;
    if (!s.newly_defined) continue;
    std::stable_sort(s.totals.begin(), s.totals.end(),
                     [](const concentration& a, const concentration& b) {
                       return compare_no_case(a.description, b.description) < 0;
                     });
    std::stable_sort(s.isotopes.begin(), s.isotopes.end(), [](const isotope& a, const isotope& b) {
      int by_element = compare_no_case(a.elt_name, b.elt_name);
      if (by_element != 0) return by_element < 0;
      return a.isotope_number < b.isotope_number;
    });
    for (concentration& c : s.totals) {
      if (c.description == "H(1)" || c.description == "E") {
        c.moles = 0;
        continue;
      }
      std::string_view element = first_word(c.description);
      if (run.db.find_master(element) != nullptr) continue;
      // A misspelled element, or a keyword read as one inside the block.
      std::string near = run.db.nearest_element_name(element);
      if (near.empty()) near = nearest_keyword(element);
      if (!near.empty()) run.driver.hint_next(near);
      run.driver.report_warning(
          c_format("Could not find element in database, %s.\n\tConcentration is set to zero.",
                   std::string(element).c_str()));
      c.input_value = 0;
    }
  }
  // The first solution of a table without numbers may be the one the batch
  // reaction uses; it keeps that role under the number it is given.
  const solution* used_unnumbered = nullptr;
  if (run.use.solution.in_use && run.use.solution.number < 0)
    for (const auto& sp : run.entities.solutions)
      if (sp->newly_defined && sp->user_number == run.use.solution.number) {
        used_unnumbered = sp.get();
        break;
      }
  number_new_solutions(run.entities.solutions, run.driver, last_saved_cell);
  if (used_unnumbered != nullptr) run.use.solution.number = used_unnumbered->user_number;
  run.entities.solutions.sort();
  return OK;
}

}  // namespace velquar
