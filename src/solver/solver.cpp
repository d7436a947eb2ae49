#include "solver/solver.h"

#include "chem/log_k.h"

namespace velquar {

int Solver::solve(bool initial_guesses) {
  prepare_model(*this);
  update_log_k(*this, model.solution->temp_c);
  set_guesses(*this, initial_guesses);
  return iterate_model(*this);
}

void update_log_k(Solver& solver, double tc) {
  Model& model = solver.model;
  double t = tc + 273.15;
  // Each value depends on its own record only, so visiting the model's
  // records gives what visiting the whole database gave.
  for (const species* s : model.species_in_model) {
    const reaction* r = model.model_reaction(*s);
    if (model.in(*s) == TRUE && r != nullptr) model.log_k_t(*s) = log_k_at(r->log_k, t);
  }
  for (const phase* p : model.phases_in_model) {
    const reaction* r = model.model_reaction(*p);
    if (model.in(*p) == TRUE && r != nullptr) model.log_k_t(*p) = log_k_at(r->log_k, t);
  }
}

}  // namespace velquar
