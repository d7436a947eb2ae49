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
        "coefficients lose their accuracy. The Pitzer database database/pitzer.dat serves brines.",
        model.mu_x, MAX_RELIABLE_IONIC_STRENGTH));
    return;
  }
}

bool uses_ion_association_gammas(const Solver& solver) {
  const Model& model = solver.model;
  if (solver.db.pitzer.defined()) return false;  // the Pitzer model holds for brines
  for (const species* s : model.species_in_model)
    if ((s->gamma_model == 1 || s->gamma_model == 2) && s->z != 0) return true;
  return false;
}

// The ion adjusted for charge balance of an initial solution would need a
// negative total: the other ions carry a charge of its own sign.
void explain_negative_charge_balance_ion(Solver& solver) {
  const Model& model = solver.model;
  for (const auto& up : model.unknowns) {
    const unknown& u = *up;
    if (u.kind != UNKNOWN_CHARGE_BALANCE || &u == model.unknown_ph || &u == model.unknown_pe) continue;
    if (u.masters.empty() || u.masters[0]->species == nullptr) continue;
    const double z = u.masters[0]->species->z;
    if (z == 0) continue;
    // The charge that the analysis gives the other ions [eq], as their
    // master species (the iteration may have taken their totals anywhere).
    double others = 0;
    for (const auto& vp : model.unknowns) {
      const unknown& v = *vp;
      if (v.kind == UNKNOWN_MASS_BALANCE && !v.masters.empty() && v.masters[0]->species)
        others += v.moles * v.masters[0]->species->z;
      else if (v.kind == UNKNOWN_ALKALINITY)
        others -= v.moles;
    }
    if (model.solution) others += std::pow(10.0, -model.solution->ph) * model.mass_water_aq;
    if (!(z * others > 0) || !std::isfinite(others)) continue;
    solver.reporter().report_error(
        c_format("%s, adjusted for charge balance, would have to be negative: the analysis gives the other ions a "
                 "charge of %.4g eq, of the sign of %s itself. Adjust an ion of the other sign, or check the analysis.",
                 u.description.c_str(), others, u.description.c_str()),
        NONFATAL);
  }
}

// A fixed-pressure gas phase below the vapour pressure of the water: the
// water would boil away, and the gas equations have no solution.
bool explain_boiling(Solver& solver) {
  const Model& model = solver.model;
  const gas_phase* g = model.gas_phase;
  const species* water = solver.db.species_water;
  if (g == nullptr || g->kind == VOLUME || model.unknown_gas == nullptr || water == nullptr) return false;
  for (const gas_component& c : g->components) {
    if (c.phase == nullptr || !model.in(*c.phase)) continue;
    const reaction* r = model.model_reaction(*c.phase);
    if (r == nullptr || r->terms.size() != 2 || r->terms[1].species != water) continue;
    // The iteration may have taken the activity of water anywhere: the
    // pressure is that over the water that reacts.
    const double a_water = model.solution && model.solution->water_activity > 0 ? model.solution->water_activity : 1;
    const double p_water = a_water * std::pow(10.0, -model.log_k_t(*c.phase));
    if (!(p_water > g->total_pressure)) continue;
    solver.reporter().report_error(
        c_format("The pressure of the gas phase, %g atm, is below the vapour pressure of the water, %.4g atm at "
                 "%g oC: the water would boil away. Raise the pressure, or lower the temperature.",
                 g->total_pressure, p_water, model.temp_c),
        NONFATAL);
    return true;
  }
  return false;
}

void explain_brine(Solver& solver) {
  const Model& model = solver.model;
  if (!(model.mu_x > MAX_RELIABLE_IONIC_STRENGTH) || !std::isfinite(model.mu_x)) return;
  if (!uses_ion_association_gammas(solver)) return;
  solver.reporter().report_error(
      c_format("The ionic strength of the solution, %.3g mol/kgw in the last iteration, is beyond the range of the "
               "activity model: the Davies and extended Debye-Hueckel activity coefficients hold to about %g mol/kgw. "
               "The Pitzer database database/pitzer.dat serves brines.",
               model.mu_x, MAX_RELIABLE_IONIC_STRENGTH),
      NONFATAL);
}

// The pure-phase equations that the residual report writes to the log
// only: after a failure the screen names them too.
void name_unconverged_pure_phases(Solver& solver) {
  const Model& model = solver.model;
  const double t = solver.knob.convergence_tolerance;
  for (const auto& up : model.unknowns) {
    const unknown& u = *up;
    if (u.kind != UNKNOWN_PURE_PHASE) continue;
    const double r = solver.work.residual[static_cast<size_t>(u.number)];
    const double initial = u.pure_phase ? u.pure_phase->initial_moles : 0;
    bool open = false;
    if (u.pure_phase && !u.pure_phase->alternative_formula.empty()) open = std::fabs(r) >= t && u.moles > 0;
    else if (u.dissolve_only) open = (r > t && u.moles > 0) || (r < -t && initial - u.moles > 0);
    else open = r >= t && u.moles > 0;  // below -t the residual report names it already
    if (!open) continue;
    solver.reporter().report_error(
        c_format(u.dissolve_only ? "%20s Dissolve_only pure phase has not converged. \tResidual: %e\n"
                                 : "%20s Pure phase has not converged. \tResidual: %e\n",
                 u.description.c_str(), r),
        NONFATAL);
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

void report_failure_causes(Solver& solver) {
  name_unconverged_pure_phases(solver);
  explain_negative_charge_balance_ion(solver);
  // Water boiled away leaves a brine of no meaning behind.
  if (!explain_boiling(solver)) explain_brine(solver);
}

int prepare_model(Solver& solver) {
  const int result = prepare_model(solver.build_context());
  const int n = solver.model.count_unknowns();
  if (!solver.model.same_model || solver.work.unknowns != n) solver.work.size_for(n);
  return result;
}

}  // namespace velquar
