// The mass-balance elements of a rewritten reaction, shared by the model
// build and by the database's model index, which must give the same lists.
#pragma once

#include <vector>

#include "base/status.h"
#include "chem/database.h"
#include "chem/notation.h"

namespace velquar {

// Where the elements a master's name reads as are kept in a cache of them:
// first entry and count; first -1: not read yet, -2: read on every use (not
// a list of single elements of the coefficient given).
struct name_elements_span {
  int first = -1;
  int count = 0;
};

// Adds to ctx.elt_work the elements master m's name reads as (a valence
// state such as C(4) reads as that state), times coef. A name that reads as
// single elements, each with the coefficient given, is read once and kept in
// `entries` under `span`. Returns the result of the read (OK from the cache).
inline int append_master_name_elements(const ChemDatabase& db, parse_context& ctx, Reporter& report, const master& m,
                                       double coef, name_elements_span& span, std::vector<const element*>& entries) {
  if (span.first >= 0) {
    for (int k = 0; k < span.count; ++k)
      ctx.elt_work.push_back({entries[static_cast<size_t>(span.first + k)], coef});
    return OK;
  }
  if (m.element == nullptr) return ERROR;
  const size_t start = ctx.elt_work.size();
  size_t cursor = 0;
  ctx.paren_depth = 0;
  const int read = get_secondary_in_species(db, ctx, report, m.element->name, cursor, coef);
  if (span.first == -2) return read;
  bool single = read == OK && coef != 0 && ctx.elt_work.size() > start;
  for (size_t k = start; k < ctx.elt_work.size() && single; ++k)
    if (ctx.elt_work[k].coef != coef || ctx.elt_work[k].element == nullptr) single = false;
  if (!single) {
    span.first = -2;
    return read;
  }
  span.first = static_cast<int>(entries.size());
  span.count = static_cast<int>(ctx.elt_work.size() - start);
  for (size_t k = start; k < ctx.elt_work.size(); ++k) entries.push_back(ctx.elt_work[k].element);
  return read;
}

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
