// The mass-balance elements of a rewritten reaction, shared by the model
// build and by the database's model index, which must give the same lists.
#pragma once

#include <vector>

#include "chem/database.h"
#include "chem/notation.h"

namespace velquar {

// Adds to ctx.elt_work the elements of terms 1.. of a reaction: each term's
// formula elements times its coefficient, the element of the term's primary
// master counted 0 and the elements of its master's name (a valence state
// such as C(4) reads as that state) added by
// `append_master_elements(master, coef)`.
template <class AppendMasterElements>
void add_balance_elements_of_terms(parse_context& ctx, const std::vector<reaction_token>& terms,
                                   AppendMasterElements&& append_master_elements) {
  for (size_t i = 1; i < terms.size(); ++i) {
    const species* t = terms[i].species;
    if (t == nullptr || !t->formula_elements) continue;
    const size_t start = ctx.elt_work.size();
    add_elt_list_to_work(ctx, *t->formula_elements, terms[i].coef);
    const master* m = t->secondary ? t->secondary : t->primary;
    const master* primary =
        t->primary ? t->primary : (t->secondary && t->secondary->element ? t->secondary->element->primary : nullptr);
    if (m == nullptr) continue;
    for (size_t k = start; k < ctx.elt_work.size(); ++k)
      if (primary && ctx.elt_work[k].element == primary->element) ctx.elt_work[k].coef = 0;
    append_master_elements(*m, terms[i].coef);
  }
}

}  // namespace velquar
