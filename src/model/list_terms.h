// The terms that the list builders add to a model's equation lists, shared
// by the builders of the solution, phase and solid-solution equations.
#pragma once

#include "chem/utilities.h"
#include "model/model.h"

namespace velquar {

// `source` indexes model.values; `target` is the number of the unknown whose
// f receives the term. A coefficient of 1 goes to the list without weights.
inline void add_mass_balance_term(Model& model, int source, int target, double coef) {
  if (equal_within(coef, 1.0, 1e-9)) model.mb_unit.push_back({source, target});
  else model.mb_weighted.push_back({source, target, coef});
}

// `target` indexes the Jacobian (Model::jacobian_index).
inline void add_jacobian_term(Model& model, int source, int target, double coef) {
  if (equal_within(coef, 1.0, 1e-9)) model.jacob_unit.push_back({source, target});
  else model.jacob_weighted.push_back({source, target, coef});
}

// The master whose unknown carries a term of a model reaction.
inline const master* term_master(const Model& model, const species* s) {
  if (s == nullptr) return nullptr;
  if (s->secondary != nullptr && model.in(*s->secondary) == TRUE) return s->secondary;
  return s->primary;
}

}  // namespace velquar
