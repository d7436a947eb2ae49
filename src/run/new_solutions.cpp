#include "run/new_solutions.h"
#include "base/keywords.h"

#include <algorithm>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "run/run.h"
#include "run/located_at.h"

namespace velquar {

namespace {

// Text that is empty or all white space gives an empty view. The view points into `text`, so the
// caller's string must outlive it.
std::string_view first_word(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_white(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !is_white(text[end])) ++end;
  return text.substr(start, end - start);
}

}  // namespace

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
      located_at where(run, c.line > 0 ? c.line : s.defined_line);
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
