#include "solver/solver.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/cformat.h"
#include "chem/log_k.h"
#include "model/list_terms.h"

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

// The charge per mole of each mass-balance unknown's element [eq/mol], by
// unknown number, from the species of the last iteration: each species'
// charge is split among its terms of mass-balance masters, the charge of
// its other terms (H+, e-) in proportion to their coefficients. Where an
// element has no species moles, its master species' charge.
std::vector<double> charge_per_mole(const Solver& solver) {
  const Model& model = solver.model;
  const size_t n = model.unknowns.size();
  std::vector<double> moles(n, 0), charge(n, 0);
  auto balance_of = [&](const species* t) -> const unknown* {
    const master* m = term_master(model, t);
    if (m == nullptr) return nullptr;
    const unknown* u = model.unknown_of(*m);
    return u != nullptr && (u->kind == UNKNOWN_MASS_BALANCE || u == model.unknown_charge_balance) ? u : nullptr;
  };
  for (const species* s : model.species_in_model) {
    if (s->kind != SP_AQUEOUS) continue;
    const reaction* r = model.model_reaction(*s);
    const double m = model.moles(*s);
    if (r == nullptr || !(m > 0) || !std::isfinite(m)) continue;
    double in_balances = 0, rest = 0;
    for (size_t i = 1; i < r->terms.size(); ++i) {
      const reaction_token& t = r->terms[i];
      if (t.species == nullptr) continue;
      if (balance_of(t.species) != nullptr) in_balances += t.coef;
      else rest += t.coef * t.species->z;
    }
    if (!(in_balances > 0)) continue;
    for (size_t i = 1; i < r->terms.size(); ++i) {
      const reaction_token& t = r->terms[i];
      const unknown* u = t.species != nullptr ? balance_of(t.species) : nullptr;
      if (u == nullptr) continue;
      const size_t k = static_cast<size_t>(u->number);
      moles[k] += m * t.coef;
      charge[k] += m * t.coef * (t.species->z + rest / in_balances);
    }
  }
  for (const auto& up : model.unknowns) {
    const unknown& u = *up;
    const size_t k = static_cast<size_t>(u.number);
    if (moles[k] > 0 && std::isfinite(charge[k] / moles[k])) charge[k] /= moles[k];
    else charge[k] = !u.masters.empty() && u.masters[0]->species ? u.masters[0]->species->z : 0;
  }
  return charge;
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
    // The charge that the analysis gives the other ions [eq]: each total
    // at the charge per mole of its species in the last iteration (the
    // iteration may have taken the totals anywhere, not the fixed pH's
    // protonation: C(4) at pH 5 is CO2, not CO3-2).
    const std::vector<double> charge = charge_per_mole(solver);
    double others = 0;
    for (const auto& vp : model.unknowns) {
      const unknown& v = *vp;
      if (v.kind == UNKNOWN_MASS_BALANCE && !v.masters.empty() && v.masters[0]->species)
        others += v.moles * charge[static_cast<size_t>(v.number)];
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

// An initial solution at a fixed pe: a pe + pH beyond the stability of
// water (given so, or reached by a pH adjusted for charge balance, or at a
// temperature that narrows the field) makes O2 (or, on the other side, H2)
// the bulk of the solution, and the activity of water has no solution. The
// gas's activity is that of its reaction at the last iteration's pH, the
// given pe and unit activity of water.
bool explain_water_stability(Solver& solver) {
  const Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  if (model.unknown_pe != nullptr) return false;
  const bool ph_by_charge = model.unknown_ph != nullptr && model.unknown_ph->kind == UNKNOWN_CHARGE_BALANCE;
  if (model.solution == nullptr || db.species_h_plus == nullptr || !model.in(*db.species_h_plus)) return false;
  const double last_ph = -model.log_activity(*db.species_h_plus);
  const double pe = model.solution->pe_value;
  if (!std::isfinite(last_ph) || !std::isfinite(pe)) return false;
  for (const species* s : {db.species_o2, db.species_h2}) {
    // O2 at the highest pH that an attempt reached, H2 at the lowest.
    double ph = last_ph;
    if (ph_by_charge && s == db.species_o2 && solver.failed_ph_high > ph) ph = solver.failed_ph_high;
    if (ph_by_charge && s == db.species_h2 && solver.failed_ph_low < ph) ph = solver.failed_ph_low;
    if (s == nullptr || !model.in(*s)) continue;
    const reaction* r = model.model_reaction(*s);
    if (r == nullptr) continue;
    double la = model.log_k_t(*s);
    bool water_terms_only = true;
    for (size_t i = 1; i < r->terms.size(); ++i) {
      const species* t = r->terms[i].species;
      if (t == db.species_h_plus) la -= r->terms[i].coef * ph;
      else if (t == db.species_electron && t != nullptr) la -= r->terms[i].coef * pe;
      else if (t != db.species_water || t == nullptr) water_terms_only = false;
    }
    if (!water_terms_only || !std::isfinite(la)) continue;
    // The field of water ends where the gas would reach 1 atm (O2(g) = O2:
    // log a(O2) = log K); without the gas in the database, at an activity of 1.
    double limit = 0;
    std::string pressure;
    const phase* gas = db.find_phase(s->name + "(g)");
    if (gas != nullptr && gas->read_reaction && gas->read_reaction->terms.size() == 2 &&
        gas->read_reaction->terms[1].species == s && gas->read_reaction->terms[1].coef == 1) {
      limit = log_k_at(gas->read_reaction->log_k, model.temp_c + 273.15);
      if (!std::isfinite(limit)) limit = 0;
      else pressure = c_format(", that of %s at 10^%.3g atm", gas->name.c_str(), la - limit);
    }
    if (!(la > limit)) continue;
    if (ph_by_charge)
      solver.reporter().report_error(
          c_format("The pe, fixed at %g, and the pH of charge balance, %.4g in the iterations, are beyond the "
                   "stability of water: %s would have an activity of 10^%.3g%s. Adjust an ion for charge balance in "
                   "place of pH, give the pe by a redox couple, or check the analysis.",
                   pe, ph, s->name.c_str(), la, pressure.c_str()),
          NONFATAL);
    else
      solver.reporter().report_error(
          c_format("The pe, fixed at %g, and the pH, %.4g, are beyond the stability of water at %g oC: %s would have "
                   "an activity of 10^%.3g%s. Give the pe by a redox couple, or check the analysis.",
                   pe, ph, model.temp_c, s->name.c_str(), la, pressure.c_str()),
          NONFATAL);
    return true;
  }
  return false;
}

// An alkalinity that sets the carbonate of an initial solution below the
// alkalinity of its other species at the pH of the last iteration (HS-,
// silicate, borate, OH-): no amount of carbonate makes up the alkalinity.
bool explain_non_carbonate_alkalinity(Solver& solver) {
  const Model& model = solver.model;
  const unknown* alk = model.unknown_alkalinity;
  if (alk == nullptr || alk->kind != UNKNOWN_ALKALINITY || model.unknown_ph == alk) return false;
  double others = 0, largest = 0;
  const species* main = nullptr;
  for (const species* s : model.species_in_model) {
    if (s->kind != SP_AQUEOUS || s->alk == 0) continue;
    const reaction* r = model.model_reaction(*s);
    if (r == nullptr) continue;
    bool carbonate = false;
    for (size_t i = 1; i < r->terms.size() && !carbonate; ++i) {
      const master* m = term_master(model, r->terms[i].species);
      carbonate = m != nullptr && model.unknown_of(*m) == alk;
    }
    const double eq = s->alk * model.moles(*s);
    if (carbonate || !std::isfinite(eq)) continue;
    others += eq;
    if (eq > largest) largest = eq, main = s;
  }
  if (main == nullptr || !(others > alk->moles) || !(alk->moles > 0)) return false;
  const double ph = solver.db.species_h_plus ? -model.log_activity(*solver.db.species_h_plus) : model.ph;
  solver.reporter().report_error(
      c_format("The alkalinity, %.4g eq, is less than that of the species other than carbonate at pH %.4g, %.4g eq "
               "(the most %s): no amount of carbonate makes up the alkalinity. Check the alkalinity, the pH and the "
               "analysis of those elements.",
               alk->moles, ph, others, main->name.c_str()),
      NONFATAL);
  return true;
}

// Totals fixed by phases in an initial solution of a fixed pH (and pe):
// each phase-boundary master's activity follows from its phase's mass
// action, SI = sum(coef * log a) - log K, once the phase's other terms are
// H+, e-, water or masters solved so before (Ca by Calcite after C(4) by
// CO2(g)). A master that would need an activity above 1 has no water that
// holds it.
bool explain_phase_boundaries(Solver& solver) {
  const Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  if (model.unknown_first_phase_boundary == nullptr || model.unknown_ph != nullptr || model.solution == nullptr)
    return false;
  std::vector<std::pair<const species*, double>> known;  // log activities
  if (db.species_h_plus) known.emplace_back(db.species_h_plus, -model.solution->ph);
  if (db.species_water) known.emplace_back(db.species_water, 0.0);
  if (db.species_electron && model.unknown_pe == nullptr) known.emplace_back(db.species_electron, -model.solution->pe_value);
  const size_t given = known.size();  // the rest are masters solved here
  auto find = [&](const species* t) -> int {
    for (size_t k = 0; k < known.size(); ++k)
      if (known[k].first == t) return static_cast<int>(k);
    return -1;
  };
  const size_t n = model.unknowns.size();
  std::vector<bool> solved(n, false);
  for (bool progress = true; progress;) {
    progress = false;
    for (const auto& up : model.unknowns) {
      const unknown& u = *up;
      if (u.kind != UNKNOWN_PHASE_BOUNDARY || u.phase == nullptr || u.masters.empty() ||
          solved[static_cast<size_t>(u.number)])
        continue;
      const species* own = u.masters[0]->species;
      const reaction* r = model.model_reaction(*u.phase);
      if (own == nullptr || r == nullptr || find(own) >= 0) continue;
      double coef = 0, rest = -model.log_k_t(*u.phase);
      bool resolved = true, through_others = false;
      for (size_t i = 1; i < r->terms.size() && resolved; ++i) {
        const reaction_token& t = r->terms[i];
        const int k = t.species == own ? -1 : find(t.species);
        if (t.species == own) coef += t.coef;
        else if (k >= 0) {
          rest += t.coef * known[static_cast<size_t>(k)].second;
          through_others = through_others || static_cast<size_t>(k) >= given;
        } else resolved = false;
      }
      if (!resolved || coef == 0) continue;
      const double la = (u.si - rest) / coef;
      if (!std::isfinite(la)) continue;
      solved[static_cast<size_t>(u.number)] = true;
      progress = true;
      known.emplace_back(own, la);
      if (!(la > 0)) continue;
      solver.reporter().report_error(
          c_format("%s, fixed by %s at a saturation index of %g, would need %s at an activity of 10^%.3g at pH "
                   "%.4g%s: no water holds so much. Check the pH and the phase constraints of the analysis.",
                   u.description.c_str(), u.phase->name.c_str(), u.si, own->name.c_str(), la, model.solution->ph,
                   through_others ? " and the other phase constraints" : ""),
          NONFATAL);
      return true;
    }
  }
  return false;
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

// Whether an unknown's total [mol] moves with the amounts of the phases
// (the rows that a step of the phases changes).
bool total_row(const unknown& u) {
  return u.kind == UNKNOWN_MASS_BALANCE || u.kind == UNKNOWN_CHARGE_BALANCE || u.kind == UNKNOWN_MASS_HYDROGEN ||
         u.kind == UNKNOWN_MASS_OXYGEN || u.kind == UNKNOWN_EXCHANGE || u.kind == UNKNOWN_SURFACE;
}

}  // namespace

unknown_amounts_at_start unknown_amounts(const Model& model) {
  unknown_amounts_at_start amounts;
  amounts.moles.reserve(model.unknowns.size());
  amounts.kinds.reserve(model.unknowns.size());
  for (const auto& up : model.unknowns) {
    amounts.moles.push_back(up->moles);
    amounts.kinds.push_back(up->kind);
  }
  return amounts;
}

// What went in is conserved when each total has changed by what its pure
// phases and solid-solution components gave up: a pure phase's moles fall
// by d where its elements' totals rise by coef * d. A total that a gas
// component feeds is not tested (the gas moles follow the pressures).
std::string unbalanced_total(const Model& model, const unknown_amounts_at_start& start, double tolerance) {
  if (!(model.mass_water_aq > 0) || !std::isfinite(model.mass_water_aq)) return "the mass of water";
  const size_t n = model.unknowns.size();
  if (start.moles.size() != n || start.kinds.size() != n) return {};
  for (size_t i = 0; i < n; ++i)
    if (model.unknowns[i]->kind != start.kinds[i]) return {};
  const std::vector<double>& before = start.moles;
  std::vector<double> expected(n, 0), scale(n, 0);
  std::vector<bool> skip(n, false);
  for (const weighted_term& t : model.delta_sums) {
    const size_t target = static_cast<size_t>(t.target), source = static_cast<size_t>(t.source);
    if (target >= n || source >= n) continue;
    const unknown& s = *model.unknowns[source];
    if (s.kind != UNKNOWN_PURE_PHASE && s.kind != UNKNOWN_SS_MOLES) {
      skip[target] = true;
      continue;
    }
    expected[target] -= t.coef * (s.moles - before[source]);
    scale[target] += std::fabs(t.coef) * (std::fabs(s.moles) + std::fabs(before[source]));
  }
  for (size_t i = 0; i < n; ++i) {
    const unknown& u = *model.unknowns[i];
    if (!total_row(u) || skip[i]) continue;
    const double change = u.moles - before[i];
    const double limit = tolerance * (scale[i] + std::fabs(u.moles) + std::fabs(before[i])) + 1e-30;
    if (!(std::fabs(change - expected[i]) <= limit)) return u.description;
  }
  return {};
}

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
  const unknown_amounts_at_start before = unknown_amounts(model);
  unbalanced.clear();
  int converged = iterate_model(*this);
  // Residuals small against totals that drifted away from what went in
  // are no result: the calculation has failed.
  if (converged == TRUE) {
    unbalanced = unbalanced_total(model, before, BALANCE_TOLERANCE);
    if (!unbalanced.empty()) {
      reporter().report_warning(c_format("%s is not conserved by the result.", unbalanced.c_str()));
      converged = FALSE;
    }
  }
  if (converged == TRUE) warn_beyond_activity_model(*this);
  return converged;
}

void report_failure_causes(Solver& solver) {
  name_unconverged_pure_phases(solver);
  explain_negative_charge_balance_ion(solver);
  explain_water_stability(solver);
  explain_non_carbonate_alkalinity(solver);
  explain_phase_boundaries(solver);
  // Water boiled away leaves a brine of no meaning behind.
  if (!explain_boiling(solver)) explain_brine(solver);
}

void forget_failed_attempts(Solver& solver) { solver.failed_ph_low = solver.failed_ph_high = std::nan(""); }

void note_failed_attempt(Solver& solver) {
  const species* h = solver.db.species_h_plus;
  if (h == nullptr || !solver.model.in(*h)) return;
  const double ph = -solver.model.log_activity(*h);
  if (!std::isfinite(ph)) return;
  if (!(solver.failed_ph_low <= ph)) solver.failed_ph_low = ph;
  if (!(solver.failed_ph_high >= ph)) solver.failed_ph_high = ph;
}

int prepare_model(Solver& solver) {
  const int result = prepare_model(solver.build_context());
  const int n = solver.model.count_unknowns();
  if (!solver.model.same_model || solver.work.unknowns != n) solver.work.size_for(n);
  return result;
}

}  // namespace velquar
