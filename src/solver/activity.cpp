#include "solver/solver.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "chem/utilities.h"
#include "base/cformat.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
// Residuals of a present phase below this many convergence tolerances are
// iterated away with the Pitzer model (see calc_residuals).
constexpr double PITZER_PHASE_POLISH = 1000;
// The charge-potential relation of a surface: the Faraday constant
// [C/mol], and k^2 / T of k = sqrt(8000 R T eps eps0) [(C/m2)^2 / K].
constexpr double FARADAY = 96493.5;
constexpr double SURFACE_K_PER_T = 4.6232326186399994e-5;

double exp10(double x) { return std::exp(x * LN10); }

// Moles of sites of the first exchange or surface master species among a
// species' reactants.
double site_total_of(const Model& model, const species& s, int master_kind) {
  // Returns 0 when the species has no reaction, no site master of this kind, or a master without
  // an unknown. Callers test for x > 0 before dividing by the result.
  const reaction* r = model.model_reaction(s);
  if (!r) return 0;
  const auto& terms = r->terms;
  // Term 0 is passed over, so only the reactants are searched. The first matching site decides the
  // result.
  for (size_t i = 1; i < terms.size(); ++i) {
    const species* t = terms[i].species;
    if (t == nullptr || t->primary == nullptr || t->primary->kind != master_kind) continue;
    const unknown* u = model.unknown_of(*t->primary);
    return u ? u->moles : 0;
  }
  return 0;
}

// Parameters of the b-dot aqueous model at the temperature of the model,
// and the activity coefficient of CO2 with its derivative. All 0 when no
// tables were read.
struct llnl_terms {
  // While false, the zeros below stand for absent tables and not for results, so the b-dot
  // branches must check it before using them.
  bool defined = false;
  double a = 0, b = 0, bdot = 0;  // Debye-Hueckel A, B and the b-dot term
  double log_gamma_co2 = 0;
  double d_co2 = 0;  // d ln(gamma of CO2) / d mu
};

// The valence state of hydrogen or oxygen (H(0), O(0)) whose master species
// `s` is, when the model writes that valence state through water, H+ and e-
// (it is not given as a total): the species list then counts nothing of s
// for its own valence state. Null for any other species.
const master* rewritten_water_valence(const Model& model, const ChemDatabase& db, const species& s) {
  const master* m = s.secondary;
  if (m == nullptr || m->species != &s || model.in(*m) != IN_REWRITTEN) return nullptr;
  if (&s == db.species_h_plus || &s == db.species_water) return nullptr;
  const master* p = m->element ? m->element->primary : nullptr;
  if (p == nullptr || (p->species != db.species_h_plus && p->species != db.species_water)) return nullptr;
  return m;
}

// Interpolates the tables linearly at the model temperature. mu must not be negative, which
// calc_gammas ensures by clamping it before the call.
llnl_terms llnl_at_temperature(Solver& solver, double mu) {
  const llnl_parameters& p = solver.llnl;
  const std::vector<double>& t = p.llnl_temperatures;
  llnl_terms out;
  const size_t n = t.size();
  if (n == 0) return out;
  const double tc = solver.model.temp_c;
  // Once tables are read, the temperature must lie within them, whether or not a species uses the
  // b-dot model. The negated test also rejects a temperature that is not a number.
  if (!(tc >= t.front() && tc <= t.back()))
    solver.reporter().report_error("Temperature out of range of LLNL_AQUEOUS_MODEL parameters", FATAL);
  // Brackets tc between neighbouring entries, which must ascend. With entries 0, 25 and 60, tc =
  // 10 gives low 0 and high 1; tc = 25 gives low = high = 1, an exact hit.
  size_t low = 0, high = n - 1;
  for (size_t i = 0; i < n; ++i) {
    if (tc >= t[i]) low = i;
    if (tc <= t[i]) {
      high = i;
      break;
    }
  }
  // An exact hit would divide 0 by 0, so f is set to 1 and the table entry is taken as it is. For
  // tc = 10 between 0 and 25, f is 0.4: 0.6 of the lower value plus 0.4 of the upper.
  const double f = low == high ? 1 : (tc - t[low]) / (t[high] - t[low]);
  // The block reader makes the tables equally long; a shorter one reads as 0.
  auto at = [](const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; };
  auto interpolate = [&](const std::vector<double>& v) { return (1 - f) * at(v, low) + f * at(v, high); };
  out.defined = true;
  out.a = interpolate(p.llnl_dh_a);
  out.b = interpolate(p.llnl_dh_b);
  out.bdot = interpolate(p.llnl_b_dot);
  // ln gamma of CO2 = C1 mu - C2 mu / (mu + 1), C1 and C2 linear in T [K]
  // (with a 1/T term in C1).
  const std::vector<double>& c = p.llnl_co2_coefficients;
  const double tk = solver.model.temp_k;
  const double c1 = at(c, 0) + at(c, 1) * tk + at(c, 2) / tk;
  const double c2 = at(c, 3) + at(c, 4) * tk;
  // The two results differ in base: log_gamma_co2 is divided by LN10 to be a base 10 log, while
  // d_co2 stays the derivative of the natural log.
  out.log_gamma_co2 = (c1 * mu - c2 * mu / (mu + 1)) / LN10;
  out.d_co2 = c1 - c2 / ((mu + 1) * (mu + 1));
  return out;
}

void llnl_not_defined(Solver& solver) {
  solver.reporter().report_error("LLNL_AQUEOUS_MODEL_PARAMETERS not defined.", FATAL);
}

}  // namespace

int calc_gammas(Solver& solver, double mu) {
  Model& model = solver.model;
  double tc = model.temp_c, tk = model.temp_k;
  // A and B depend on the temperature alone: computed when it changed.
  if (!(tc == model.dh_temp_c && tk == model.dh_temp_k)) {
    double s1 = 374.11 - tc;
    double s2 = std::cbrt(s1);
    double s3 = std::sqrt((1 + 0.1342489 * s2 - 0.003946263 * s1) /
                          (3.1975 - 0.3151548 * s2 - 0.001203374 * s1 + 7.48908e-13 * s1 * s1 * s1 * s1));
    double e;
    if (tk >= 373.15) e = 5321 / tk + 233.76 - tk * (tk * (8.292e-7 * tk - 0.001417) + 0.9297);
    else e = 2727.586 + 0.6224107 * tk - 466.9151 * std::log(tk) - 52000.87 / tk;
    double c1 = std::sqrt(e * tk);
    model.a_dh = 1824827.7 * s3 / (c1 * c1 * c1);
    model.b_dh = 50.2905 * s3 / c1;
    model.dh_temp_c = tc;
    model.dh_temp_k = tk;
  }
  const double a = model.a_dh, b = model.b_dh;

  if (mu < 0) mu = 0;
  double sqmu = std::sqrt(mu);
  double c_dav = sqmu > 0 ? -a * LN10 * (1 / (2 * sqmu * (sqmu + 1) * (sqmu + 1)) - 0.3) : 0;
  double c_ext = sqmu > 0 ? -a / (2 * sqmu) : 0;
  double davies = sqmu / (1 + sqmu) - 0.3 * mu;
  const llnl_terms llnl = llnl_at_temperature(solver, mu);
  double c_llnl = sqmu > 0 ? -llnl.a / (2 * sqmu) : 0;
  // log gamma and dg_term of the b-dot model for charge (or equivalents) q.
  auto llnl_gamma = [&](const species& s, double q) {
    double q2 = q * q;
    double den = 1 + llnl.b * s.gamma_a * sqmu;
    model.log_gamma(s) = llnl.bdot * mu - llnl.a * sqmu * q2 / den;
    model.dg_term(s) = LN10 * model.moles(s) * (llnl.bdot + c_llnl * q2 / (den * den));
  };

  // The models that read the species record beyond its constants.
  auto other_gamma = [&](const species& s) {
    double& log_gamma = model.log_gamma(s);
    double& dg_term = model.dg_term(s);
    const double moles = model.moles(s);
    switch (s.gamma_model) {
      case 4: {
        double q = s.equiv;
        double x = site_total_of(model, s, SP_EXCHANGE);
        model.site_total(s) = x;
        if (s.exchange_gamma_model == 1 && x > 0) {
          log_gamma = std::log10(std::fabs(q) / x) - a * q * q * davies;
          dg_term = c_dav * q * q * moles;
        } else if (s.exchange_gamma_model == 2 && x > 0) {
          double den = 1 + b * s.gamma_a * sqmu;
          log_gamma = std::log10(std::fabs(q) / x) + s.gamma_b * mu - a * sqmu * q * q / den;
          dg_term = LN10 * moles * (s.gamma_b + c_ext * q * q / (den * den));
        } else if (s.exchange_gamma_model == 7 && x > 0) {
          if (!llnl.defined) llnl_not_defined(solver);
          llnl_gamma(s, q);
          log_gamma += std::log10(std::fabs(q) / x);
        } else if (s.primary != nullptr) {
          log_gamma = 0;
          dg_term = 0;
        } else {
          log_gamma = x > 0 ? std::log10(std::fabs(q) / x) : 0;
          dg_term = 0;
        }
        break;
      }
      case 6: {
        double x = site_total_of(model, s, SP_SURFACE);
        model.site_total(s) = x;
        log_gamma = x > 0 && s.equiv > 0 ? std::log10(s.equiv / x) : 0;
        dg_term = 0;
        break;
      }
      case 7:
        if (equal_within(s.z, 0, 1e-9)) {  // uncharged: no b-dot term, gamma 1
          log_gamma = 0;
          dg_term = 0;
          break;
        }
        if (!llnl.defined) llnl_not_defined(solver);
        llnl_gamma(s, s.z);
        break;
      case 8:
        if (!llnl.defined) llnl_not_defined(solver);
        log_gamma = llnl.log_gamma_co2;
        dg_term = llnl.d_co2 * moles;
        break;
      default:
        break;
    }
  };

  double* const values = model.values.data();
  const size_t count = model.species_count;
  double* const log_gamma = values + SV_LOG_GAMMA * count;
  double* const dg_term = values + SV_DG_TERM * count;
  const double* const moles = values + SV_MOLES * count;
  // With the Pitzer model every solute has its coefficient from it; the
  // exchange and surface species keep theirs.
  const bool pitzer = solver.db.pitzer.defined();
  if (pitzer) pitzer_gammas(solver);
  const std::vector<int>& solute_of = solver.pitzer.solute_of;
  for (const Model::gamma_row& row : model.gamma_rows) {
    const size_t i = static_cast<size_t>(row.number);
    if (pitzer && i < solute_of.size() && solute_of[i] >= 0) continue;
    switch (row.model) {
      case 0:
        log_gamma[i] = row.b * mu;
        dg_term[i] = row.b * LN10 * moles[i];
        break;
      case 1:
        log_gamma[i] = -row.z2 * a * davies;
        dg_term[i] = c_dav * row.z2 * moles[i];
        break;
      case 2: {
        double den = 1 + b * row.a * sqmu;
        log_gamma[i] = row.b * mu - a * sqmu * row.z2 / den;
        dg_term[i] = LN10 * moles[i] * (row.b + c_ext * row.z2 / (den * den));
        break;
      }
      case 3:
      case 5:
        log_gamma[i] = 0;
        dg_term[i] = 0;
        break;
      default:
        other_gamma(*row.s);
        break;
    }
  }
  return OK;
}

int calc_molalities(Solver& solver, bool allow_overflow) {
  Model& model = solver.model;
  for (const master* m : model.masters_in_model)
    if (model.in(*m) == IN_REWRITTEN && m->species)
      model.log_activity(*m->species) = model.log_molality(*m->species) + model.log_gamma(*m->species);
  // The value arrays by field, each indexed by species number.
  double* const values = model.values.data();
  const size_t count = model.species_count;
  const double* const log_k = values + SV_LOG_K_T * count;
  const double* const log_gamma = values + SV_LOG_GAMMA * count;
  const double* const log_activity = values + SV_LOG_ACTIVITY * count;
  double* const log_molality = values + SV_LOG_MOLALITY * count;
  double* const moles_of = values + SV_MOLES * count;
  const Model::molality_term* const terms = model.molality_terms.data();
  for (const Model::molality_row& row : model.molality_rows) {
    const size_t number = static_cast<size_t>(row.number);
    double lm = log_k[number] - log_gamma[number];
    for (int i = row.begin; i < row.end; ++i) lm += terms[i].coef * log_activity[terms[i].number];
    log_molality[number] = lm;
    double& moles = moles_of[number];
    if (row.site) {
      moles = exp10(lm);
      continue;
    }
    moles = exp10_limited(lm) * model.mass_water_aq;
    if (moles > 30) {
      if (solver.knob.logfile)
        solver.reporter().log("Overflow: %s\t%e\t%e\t%d\n", row.s->name.c_str(), moles, lm, model.iterations);
      if (model.iterations >= 0 && !allow_overflow) return ERROR;
    }
  }
  if (solver.db.pitzer.defined()) solver.pitzer.ln_gamma_used = solver.pitzer.ln_gamma;
  if (model.dl_charges > 0) diffuse_layer_moles(solver);
  if (model.gas_phase) gas_partial_pressures(solver);
  if (model.s_s_assemblage) solid_solution_fractions(solver);
  return OK;
}

int mass_balance_sums(Solver& solver) {
  Model& model = solver.model;
  // Each unknown's f is summed in the workspace's sums, in the order of the lists.
  std::vector<double>& sums = solver.work.sums;
  std::fill(sums.begin(), sums.end(), 0.0);
  const std::vector<double>& values = model.values;
  for (const unit_term& t : model.mb_unit) sums[static_cast<size_t>(t.target)] += values[static_cast<size_t>(t.source)];
  for (const weighted_term& t : model.mb_weighted)
    sums[static_cast<size_t>(t.target)] += t.coef * values[static_cast<size_t>(t.source)];
  for (const auto& u : model.unknowns) {
    u->f = sums[static_cast<size_t>(u->number)];
    u->sum = 0;
  }
  return OK;
}

int fill_jacobian(Solver& solver) {
  Model& model = solver.model;
  solver_workspace& work = solver.work;
  const ChemDatabase& db = solver.db;
  const int n = model.count_unknowns();
  for (int i = 0; i < n; ++i) {
    double* row = work.jacobian_at(i, 0);
    for (int j = 0; j < n; ++j) row[j] = 0;
  }
  std::vector<double>& jacobian = work.jacobian;
  const std::vector<double>& values = model.values;
  for (const constant_term& t : model.jacob_constant) jacobian[static_cast<size_t>(t.target)] += t.coef;
  for (const unit_term& t : model.jacob_unit)
    jacobian[static_cast<size_t>(t.target)] += values[static_cast<size_t>(t.source)];
  for (const weighted_term& t : model.jacob_weighted)
    jacobian[static_cast<size_t>(t.target)] += values[static_cast<size_t>(t.source)] * t.coef;
  const bool pitzer = db.pitzer.defined();
  if (pitzer) pitzer_jacobian_terms(solver);

  if (model.unknown_mu) {
    int r = model.unknown_mu->number;
    double* row = work.jacobian_at(r, 0);
    for (int j = 0; j < n; ++j) row[j] *= 0.5;
    row[r] -= model.mass_water_aq;
    if (model.unknown_mass_o) row[model.unknown_mass_o->number] -= model.mu_x * model.mass_water_aq;
  }
  if (model.unknown_ah2o) {
    int r = model.unknown_ah2o->number;
    double* row = work.jacobian_at(r, 0);
    for (int j = 0; j < n; ++j) row[j] *= -0.017;
    double aw = exp10(model.log_activity(*db.species_water));
    row[r] -= model.mass_water_aq * aw;
    if (model.unknown_mass_o) row[model.unknown_mass_o->number] -= (aw - 1) * model.mass_water_aq;
  }
  if (pitzer) pitzer_water_row(solver);
  if (model.surface != nullptr && !model.diffuse_layer_on) {
    double k = std::sqrt(SURFACE_K_PER_T * model.temp_k);
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_SURFACE_CHARGE || u->surface_charge == nullptr) continue;
      const surface_charge& c = *u->surface_charge;
      if (!(c.grams > 0) || u->masters.empty()) continue;
      double* row = work.jacobian_at(u->number, 0);
      double scale = FARADAY / (c.specific_area * c.grams);
      for (int j = 0; j < n; ++j) row[j] *= scale;
      double x = LN10 * model.log_activity(*u->masters[0]->species);
      row[u->number] -= k * std::sqrt(model.mu_x) * std::cosh(x);
      if (model.unknown_mu) row[model.unknown_mu->number] -= 0.5 * k / std::sqrt(model.mu_x) * std::sinh(x);
    }
  }
  return OK;
}

int calc_residuals(Solver& solver) {
  Model& model = solver.model;
  solver_workspace& work = solver.work;
  const ChemDatabase& db = solver.db;
  const double t = solver.knob.convergence_tolerance;
  const int n = model.count_unknowns();
  bool converged = true;
  // With the Pitzer model the molalities must also agree with the
  // coefficients they were calculated with.
  if (db.pitzer.defined() && !(pitzer_consistency(solver) <= t)) converged = false;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    double r = 0;
    bool ok = true;
    switch (u.kind) {
      case UNKNOWN_MASS_BALANCE:
      case UNKNOWN_ALKALINITY:
        r = u.moles - u.f;
        ok = !(std::fabs(r) > convergence_limit(model, u, t));
        break;
      case UNKNOWN_PHASE_BOUNDARY:
        r = LN10 * u.f;
        ok = !(std::fabs(r) > t);
        break;
      case UNKNOWN_CHARGE_BALANCE:
        r = -u.f;
        if (&u == model.unknown_ph) r += u.moles;
        ok = !(std::fabs(r) >= convergence_limit(model, u, t));
        break;
      case UNKNOWN_IONIC_STRENGTH:
        r = model.mass_water_aq * model.mu_x - 0.5 * u.f;
        ok = !(std::fabs(r) > convergence_limit(model, u, t));
        break;
      case UNKNOWN_WATER_ACTIVITY:
        r = db.pitzer.defined()
                ? pitzer_water_residual(solver)
                : model.mass_water_aq * exp10(model.log_activity(*db.species_water)) - model.mass_water_aq +
                      0.017 * u.f;
        // A model evaluated where its terms overflow gives NaN: never converged.
        ok = db.pitzer.defined() ? std::fabs(r) <= t : !(std::fabs(r) > t);
        break;
      case UNKNOWN_MASS_HYDROGEN: {
        r = u.moles - u.f;
        if (model.water_switch && model.unknown_mass_o)
          r -= 2 * (model.unknown_mass_o->moles - model.unknown_mass_o->f);
        ok = !(std::fabs(r) > convergence_limit(model, u, t));
        break;
      }
      case UNKNOWN_MASS_OXYGEN:
        if (model.water_switch) continue;
        r = u.moles - u.f;
        ok = !(std::fabs(r) > convergence_limit(model, u, t));
        break;
      case UNKNOWN_PURE_PHASE:
        r = LN10 * u.f;
        if (u.pure_phase && !u.pure_phase->alternative_formula.empty()) {
          ok = !(u.moles > 0 && std::fabs(r) > t);
        } else if (u.dissolve_only) {
          double initial = u.pure_phase ? u.pure_phase->initial_moles : 0;
          ok = !((r > t && u.moles > 0) || (r < -t && initial - u.moles > 0)) || dissolve_only_stalled(solver, u, r);
        } else {
          ok = !(r < -t);
          // With the Pitzer model the activities converge to their
          // tolerances one iteration later than the molalities: a phase
          // present and undersaturated by no more than that goes on
          // iterating rather than being taken for unstable.
          if (db.pitzer.defined() && u.moles > 0 && r > t && r < PITZER_PHASE_POLISH * t) ok = false;
        }
        break;
      case UNKNOWN_EXCHANGE:
      case UNKNOWN_SURFACE:
        r = u.moles - u.f;
        ok = !(std::fabs(r) > convergence_limit(model, u, t));
        break;
      case UNKNOWN_SURFACE_CHARGE: {
        const surface_charge* c = u.surface_charge;
        double grams = c ? c->grams : 0;
        if (grams == 0) r = 0;
        else if (model.diffuse_layer_on) r = -u.f;
        else {
          double k = std::sqrt(SURFACE_K_PER_T * model.temp_k);
          double x = LN10 * model.log_activity(*u.masters[0]->species);
          r = k * std::sqrt(model.mu_x) * std::sinh(x) - u.f * FARADAY / (c->specific_area * grams);
        }
        ok = !(grams > 1e-23 && std::fabs(r) > t);
        break;
      }
      case UNKNOWN_GAS_MOLES:
        r = (u.gas_phase ? u.gas_phase->total_pressure : 0) - u.f;
        ok = !(model.gas_phase_present && std::fabs(r) > t);
        break;
      case UNKNOWN_SS_MOLES:
        r = LN10 * u.f;
        ok = !(u.s_s_present && std::fabs(r) > t);
        break;
      default:
        break;
    }
    work.residual[static_cast<size_t>(u.number)] = r;
    *work.jacobian_at(u.number, n) = r;
    // A residual that is not a number (a model evaluated where its terms
    // overflow) never passes the tests above written as "not beyond".
    if (!ok || std::isnan(r)) converged = false;
  }
  return converged ? CONVERGED : OK;
}

int report_unconverged(Solver& solver) {
  Model& model = solver.model;
  Reporter& report = solver.reporter();
  const double t = solver.knob.convergence_tolerance;
  bool result = true;
  if (model.stop_program)
    report.report_error(
        "The program has failed to converge to a numerical solution.\n\nThe following equations were not "
        "satisfied:",
        NONFATAL);
  auto fail = [&](const char* fmt, const unknown& u, double r) {
    report.report_error(c_format(fmt, u.description.c_str(), r), NONFATAL);
  };
  for (const auto& up : model.unknowns) {
    const unknown& u = *up;
    double r = solver.work.residual[static_cast<size_t>(u.number)];
    switch (u.kind) {
      case UNKNOWN_MASS_BALANCE:
      case UNKNOWN_ALKALINITY:
        if (std::fabs(r) >= t * std::fabs(u.moles)) {
          report.report_error(c_format("%20s has not converged. Total: %e\tCalculated: %e\tResidual: %e\n",
                                       u.description.c_str(), u.moles, u.f, r),
                              NONFATAL);
          if (u.kind == UNKNOWN_ALKALINITY)
            report.report_error("Is non-carbonate alkalinity greater than total alkalinity?\n", NONFATAL);
          result = false;
        }
        break;
      case UNKNOWN_CHARGE_BALANCE:
        if (std::fabs(r) >= t * model.mass_water_aq * model.mu_x)
          fail("%20s Charge balance has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_PHASE_BOUNDARY:
        if (std::fabs(r) >= t) fail("%20s solution phase boundary has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_IONIC_STRENGTH:
        if (std::fabs(r) >= t * model.mass_water_aq * model.mu_x)
          fail("%20s Ionic strength has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_WATER_ACTIVITY:
        if (std::fabs(r) >= t) fail("%20s Activity of water has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_MASS_HYDROGEN: {
        double o = model.unknown_mass_o ? model.unknown_mass_o->moles : 0;
        if (std::fabs(r) > t * (u.moles + 2 * o)) fail("%20s Mass of hydrogen has not converged. \tResidual: %e\n", u, r);
        break;
      }
      case UNKNOWN_MASS_OXYGEN:
        if (!model.water_switch && std::fabs(r) >= 0.01 * t * u.moles)
          fail("%20s Mass of oxygen has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_EXCHANGE:
      case UNKNOWN_SURFACE: {
        bool bad = u.moles > 1e-23 ? std::fabs(r) > t * u.moles : std::fabs(r) > t;
        if (bad)
          fail(u.kind == UNKNOWN_EXCHANGE ? "%20s Exchanger mass balance has not converged. \tResidual: %e\n"
                                          : "%20s Surface mass balance has not converged. \tResidual: %e\n",
               u, r);
        break;
      }
      case UNKNOWN_SURFACE_CHARGE:
        if (u.surface_charge && u.surface_charge->grams > 1e-23 && std::fabs(r) > t)
          fail("%20s Surface charge/potential has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_GAS_MOLES:
        if (model.gas_phase_present && std::fabs(r) >= t)
          fail("%20s Total moles in gas phase has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_SS_MOLES:
        if (u.s_s_present && std::fabs(r) >= t)
          fail("%20s Total moles in solid solution has not converged. \tResidual: %e\n", u, r);
        break;
      case UNKNOWN_PURE_PHASE: {
        // Formatted only when it is written: a converged phase has nothing to say.
        auto line = [&] {
          return c_format("%20s Pure phase has not converged. \tResidual: %e\n", u.description.c_str(), r);
        };
        bool log = solver.knob.logfile;
        if (u.pure_phase && !u.pure_phase->alternative_formula.empty()) {
          if (std::fabs(r) >= t && u.moles > 0 && log) report.write_log(line());
        } else if (u.dissolve_only) {
          double initial = u.pure_phase ? u.pure_phase->initial_moles : 0;
          if (dissolve_only_stalled(solver, u, r)) model.remove_unstable_phases = true;
          if (((r > t && u.moles > 0) || (r < -t && initial - u.moles > 0)) && log)
            report.write_log(c_format("%20s Dissolve_only pure phase has not converged. \tResidual: %e\n",
                                      u.description.c_str(), r));
        } else if (r >= t && u.moles > 0) {
          model.remove_unstable_phases = true;
          if (log) report.write_log(line());
        } else if (r <= -t) {
          report.report_error(line(), NONFATAL);
        }
        break;
      }
      default:
        break;
    }
  }
  if (model.remove_unstable_phases && solver.knob.logfile)
    report.log("%20sRemoving unstable phases, iteration %d.", " ", model.iterations);
  return result ? TRUE : FALSE;
}

// Leaves out the bare exchange master species, so the result counts only sites occupied by other
// species. Other masters get their total unchanged.
double reported_total(const Model& model, const master& m) {
  double total = model.total(m);
  if (m.kind == SP_EXCHANGE && m.species != nullptr && m.species->primary == &m && model.in(*m.species))
    total -= model.moles(*m.species) * m.element_count;
  return total;
}

int total_species(Solver& solver) {
  Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  model.ph = -model.log_activity(*db.species_h_plus);
  model.pe = -model.log_activity(*db.species_electron);
  model.ah2o = exp10(model.log_activity(*db.species_water));
  model.density = 1.0;
  model.moles_o2 = db.species_o2 ? exp10_limited(model.log_molality(*db.species_o2)) * model.mass_water_aq : 0;
  model.moles_h2 = db.species_h2 ? exp10_limited(model.log_molality(*db.species_h2)) * model.mass_water_aq : 0;
  model.cb = model.total_ions = model.total_alkalinity = model.total_carbon = model.total_co2 = 0;
  model.total_h = model.total_o = 0;
  for (const species* s : model.species_in_model) {
    if (s->kind == SP_EXCHANGE || s->kind == SP_SURFACE) continue;
    double moles = model.moles(*s);
    model.cb += moles * s->z;
    model.total_ions += std::fabs(moles * s->z);
    model.total_alkalinity += moles * s->alk;
    model.total_carbon += moles * s->carbon;
    model.total_co2 += moles * s->co2;
    model.total_h += moles * s->h;
    model.total_o += moles * s->o;
  }
  // The relations of the masters come from the database's index (one the
  // database changed after is never read: then a local one is built).
  std::optional<master_index> scratch;
  const master_index& links = links_of(db, scratch);
  // Every element's primary master is itself one of the masters.
  for (const master_row& m : links.rows) model.master_states[m.number].total = 0;
  for (const model_species_entry& e : model.model_species_list) {
    const double moles = model.moles(*e.species) * e.coef;
    if (const size_t r = links.row_of(*e.master); r < links.rows.size()) {
      model.master_states[links.rows[r].sum_number].total += moles;
      continue;
    }
    const species* ms = e.master->species;
    const master* m = ms && ms->secondary ? ms->secondary : (ms && ms->primary ? ms->primary : e.master);
    model.total(*m) += moles;
  }
  // H2 and O2 count for H(0) and O(0) here, as moles of the element.
  for (const species* s : model.species_in_model)
    if (const master* m = rewritten_water_valence(model, db, *s)) model.total(*m) += model.moles(*s) * m->element_count;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind == UNKNOWN_ALKALINITY) {
      u.sum = model.total_co2;
      continue;
    }
    bool summed = u.kind == UNKNOWN_MASS_BALANCE || u.kind == UNKNOWN_PHASE_BOUNDARY ||
                  u.kind == UNKNOWN_EXCHANGE || u.kind == UNKNOWN_SURFACE ||
                  (u.kind == UNKNOWN_CHARGE_BALANCE && &u != model.unknown_ph && &u != model.unknown_pe);
    if (!summed) continue;
    u.sum = 0;
    for (const master* m : u.masters) u.sum += model.total(*m);
  }
  // The totals of hydrogen and oxygen themselves stay those of their other
  // valence states.
  for (const master_index::valence_state& v : links.valence_of) {
    const master_row& m = links.rows[v.row];
    if (!(m.species && rewritten_water_valence(model, db, *m.species)))
      model.master_states[v.primary_number].total += model.master_states[m.number].total;
  }
  return OK;
}

}  // namespace velquar
