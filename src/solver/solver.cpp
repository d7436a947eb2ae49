#include "solver/solver.h"

#include <cmath>

#include "base/cformat.h"

namespace velquar {

namespace {

// Ionic strength [mol/kgw] above which the Davies and extended
// Debye-Hueckel activity coefficients are no longer reliable.
constexpr double MAX_RELIABLE_IONIC_STRENGTH = 1.0;

// Once per calculation: a result beyond the range of its activity model.
void warn_beyond_activity_model(Solver& solver) {
  const Model& model = solver.model;
  if (solver.db.pitzer.defined()) return;  // the Pitzer model holds for brines
  if (!(model.mu_x > MAX_RELIABLE_IONIC_STRENGTH)) return;
  for (const species* s : model.species_in_model) {
    if ((s->gamma_model != 1 && s->gamma_model != 2) || s->z == 0) continue;
    solver.reporter().report_warning(c_format(
        "Ionic strength %.3g mol/kgw is above %g, where the Davies and extended Debye-Hueckel activity "
        "coefficients lose their accuracy.",
        model.mu_x, MAX_RELIABLE_IONIC_STRENGTH));
    return;
  }
}

// Once per solver (the run's): a calculation at a temperature outside the
// range the database gives for its Pitzer parameters.
void warn_beyond_pitzer_range(Solver& solver, double tc) {
  const pitzer_source& range = solver.db.pitzer_origin;
  if (!solver.db.pitzer.defined() || !range.range_given || solver.pitzer.range_warned) return;
  if (tc >= range.t_min - 0.005 && tc <= range.t_max + 0.005) return;
  solver.pitzer.range_warned = true;
  solver.reporter().report_warning(c_format(
      "Temperature %g degC is outside the range of the Pitzer parameters of the database, %g to %g degC: "
      "the activity coefficients are extrapolated (this warning is given once).",
      tc, range.t_min, range.t_max));
}

}  // namespace

int Solver::solve(bool initial_guesses) {
  model.diffuse_layer_on = model.surface != nullptr && model.surface->diffuse_layer;
  if (model.diffuse_layer_on && db.pitzer.defined())
    reporter().report_error(
        "The explicit diffuse layer (-diffuse_layer) cannot be calculated with the Pitzer activity model of the "
        "database.",
        FATAL);
  if (model.solution) warn_beyond_pitzer_range(*this, model.solution->temp_c);
  if (model.diffuse_layer_on) {
    const int converged = surface_model(*this, initial_guesses);
    if (converged == TRUE) warn_beyond_activity_model(*this);
    return converged;
  }
  prepare_model(*this);
  // A model kept from the last calculation at the same temperature has its
  // log K values already.
  const double tc = model.solution->temp_c;
  if (!(model.same_model && model.log_k_temp_c == tc)) update_log_k(*this, tc);
  s_s_update_temperature(*this, tc + 273.15);
  set_guesses(*this, initial_guesses);
  const int converged = iterate_model(*this);
  if (converged == TRUE) warn_beyond_activity_model(*this);
  return converged;
}

int prepare_model(Solver& solver) {
  const int result = prepare_model(solver.build_context());
  const int n = solver.model.count_unknowns();
  if (!solver.model.same_model || solver.work.unknowns != n) solver.work.size_for(n);
  return result;
}

}  // namespace velquar
