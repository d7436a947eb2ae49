// The Pitzer activity model in the iterations: activity coefficients and
// water activity from solver/pitzer.h, and their derivatives in the
// Jacobian.
//
// The molalities of the model follow from the unknowns x (ln activities of
// the master species, ln a_w) through
//   ln m_j = ln K_j - ln gamma_j(m) + sum_k C_jk x_k,
// so that with G = d ln gamma / d m and M = diag(m)
//   (I + G M) d ln m / dx = C.
// The lists of the Jacobian hold B N C (B the rows' coefficients of each
// species, N its moles); the terms here add B N D with
//   D = d ln m / dx - C = -(I + G M)^-1 G M C.
// The molalities of an iteration were calculated with the coefficients at
// the molalities its step predicted, which differ from those at the
// molalities it gave by r = ln gamma(m) - ln gamma(used); linearised
// about them, d ln m = (C + D) dx - s with s = (I + G M)^-1 r, and the
// residuals and the prediction of the next molalities take s in.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/list_terms.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;

bool is_solute(const species& s) { return s.kind == SP_AQUEOUS || s.kind == SP_HYDROGEN_ION; }

constexpr double MAX_MODEL_MOLALITY = 20;

// A Newton step that changes no molality by more than this in ln m takes
// its coefficients from the linearised model: the quadratic terms left out
// are below 1e-4 of ln gamma's change, and the step after corrects them.
constexpr double PITZER_LINEAR_STEP = 0.02;

// The molality [mol/kgw] of log10 m (0 for the -30 of a species absent).
double molality_for_model(double lm) { return lm > -30 ? std::exp(lm * LN10) : 0.0; }

// Rebuilds the model when the solutes of the calculation changed.
void sync_solutes(Solver& solver) {
  const Model& model = solver.model;
  pitzer_state& pz = solver.pitzer;
  size_t k = 0;
  bool same = pz.solute_of.size() == model.species_count;
  for (const Model::gamma_row& row : model.gamma_rows) {
    if (!is_solute(*row.s)) continue;
    if (!same || k >= pz.solutes.size() || pz.solutes[k] != row.s) {
      same = false;
      break;
    }
    ++k;
  }
  if (same && k == pz.solutes.size()) return;

  pz.solutes.clear();
  for (const Model::gamma_row& row : model.gamma_rows)
    if (is_solute(*row.s)) pz.solutes.push_back(row.s);
  pz.solute_of.assign(model.species_count, -1);
  std::vector<std::string> names;
  std::vector<double> charges;
  for (size_t i = 0; i < pz.solutes.size(); ++i) {
    const species& s = *pz.solutes[i];
    if (s.number >= 0 && static_cast<size_t>(s.number) < pz.solute_of.size())
      pz.solute_of[static_cast<size_t>(s.number)] = static_cast<int>(i);
    names.push_back(s.name);
    charges.push_back(s.z);
  }
  pz.model = pitzer_model(names, charges, solver.db.pitzer);
  const size_t n = pz.solutes.size();
  pz.m.assign(n, 0.0);
  pz.ln_gamma.assign(n, 0.0);
  pz.d_ln_gamma.assign(n * n, 0.0);
  pz.d_ln_aw.assign(n, 0.0);
  pz.t_kelvin = -1;
}

// The column of the unknown that carries a term of a model reaction, as the
// Jacobian's lists find it; -1 when none.
int term_column(const Model& model, const species* s) {
  const master* m = term_master(model, s);
  if (m == nullptr) return -1;
  const unknown* u = model.unknown_of(*m);
  return u ? u->number : -1;
}

// Solves A X = B in place for the n x n matrix A (row-major, overwritten
// by its factors) and the n x r right-hand sides B (row-major); false when
// A is singular.
bool solve_dense(std::vector<double>& a, std::vector<int>& pivot, double* b, size_t n, size_t r) {
  pivot.resize(n);
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t i = c + 1; i < n; ++i)
      if (std::fabs(a[i * n + c]) > std::fabs(a[p * n + c])) p = i;
    if (!(std::fabs(a[p * n + c]) > 1e-300)) return false;
    if (p != c) {
      for (size_t j = 0; j < n; ++j) std::swap(a[c * n + j], a[p * n + j]);
      for (size_t j = 0; j < r; ++j) std::swap(b[c * r + j], b[p * r + j]);
    }
    const double inv = 1 / a[c * n + c];
    for (size_t i = c + 1; i < n; ++i) {
      const double f = a[i * n + c] * inv;
      if (f == 0) continue;
      for (size_t j = c + 1; j < n; ++j) a[i * n + j] -= f * a[c * n + j];
      for (size_t j = 0; j < r; ++j) b[i * r + j] -= f * b[c * r + j];
    }
  }
  for (size_t c = n; c-- > 0;) {
    const double inv = 1 / a[c * n + c];
    for (size_t j = 0; j < r; ++j) {
      double x = b[c * r + j];
      for (size_t k = c + 1; k < n; ++k) x -= a[c * n + k] * b[k * r + j];
      b[c * r + j] = x * inv;
    }
  }
  return true;
}

// After a large Newton step of a brine: the molalities that hold with the
// coefficients they give, ln m + ln gamma(m) = ln (m gamma) of the step's
// activities (pz.target_ln), by Newton's method on ln m from the predicted
// ones, with I + G M (G = d ln gamma / d m, M = diag m). Without it the
// molalities a/gamma(m predicted) of a brine of little water, whose ln gamma
// grows faster than ln m, overshoot and the next step runs away. A solve
// that does not settle leaves the best molalities it met.
void solve_molalities(pitzer_state& pz) {
  constexpr int MOST_PASSES = 12;
  constexpr double SETTLED = 1e-10;  // |residual| in ln
  const size_t n = pz.solutes.size();
  std::vector<double>& r = pz.inner_r;
  std::vector<double>& a = pz.inner_a;
  r.resize(n);
  pz.ln_gamma.resize(n);
  pz.inner_d_ln_gamma.resize(n * n);
  pz.inner_d_ln_aw.resize(n);
  std::vector<double> best = pz.m;
  double best_worst = HUGE_VAL;
  double osmotic = 1, ln_aw = 0;
  for (int pass = 0; pass < MOST_PASSES; ++pass) {
    pz.model.evaluate_with_derivatives(pz.m, pz.ln_gamma, osmotic, ln_aw, pz.inner_d_ln_gamma, pz.inner_d_ln_aw);
    double worst = 0;
    for (size_t j = 0; j < n; ++j) {
      r[j] = pz.m[j] > 0 && std::isfinite(pz.target_ln[j]) ? pz.target_ln[j] - std::log(pz.m[j]) - pz.ln_gamma[j] : 0;
      worst = std::isfinite(r[j]) ? std::max(worst, std::fabs(r[j])) : HUGE_VAL;
    }
    if (!std::isfinite(ln_aw)) worst = HUGE_VAL;
    if (worst < best_worst) {
      best_worst = worst;
      best = pz.m;
    } else {
      break;
    }
    if (worst < SETTLED) break;
    a.assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) a[i * n + j] = pz.inner_d_ln_gamma[i * n + j] * pz.m[j];
      a[i * n + i] += 1;
    }
    if (!solve_dense(a, pz.inner_pivot, r.data(), n, 1)) break;
    for (size_t j = 0; j < n; ++j)
      if (pz.m[j] > 0 && std::isfinite(r[j])) pz.m[j] *= std::exp(std::clamp(r[j], -LN10, LN10));
  }
  pz.m = best;
}

}  // namespace

void pitzer_gammas(Solver& solver) {
  Model& model = solver.model;
  pitzer_state& pz = solver.pitzer;
  sync_solutes(solver);
  if (model.temp_k != pz.t_kelvin || model.a_dh != pz.a_dh) {
    pz.model.set_temperature(model.temp_k, model.a_dh);
    pz.t_kelvin = model.temp_k;
    pz.a_dh = model.a_dh;
  }
  const size_t n = pz.solutes.size();
  // After a Newton step, at the molalities the step predicts (pz.m, set by
  // pitzer_predict_molalities); else at those of the last calc_molalities.
  if (!pz.predicted)
    for (size_t k = 0; k < n; ++k) {
      const double lm = model.log_molality(*pz.solutes[k]);
      pz.m[k] = molality_for_model(lm);
    }
  const bool linear = pz.predicted && pz.small_step && pz.dm.size() == n && pz.ln_gamma_at_m.size() == n &&
                      pz.d_ln_gamma.size() == n * n && pz.d_ln_aw.size() == n;
  // Only a brine needs the molalities solved to agree with their
  // coefficients: in seawater and more dilute waters the predicted ones
  // serve, and the solve would cost a third of the speciation.
  constexpr double REFINE_IONIC_STRENGTH = 1;  // [mol/kgw]
  const bool refine = pz.predicted && !linear && pz.target_ln.size() == n && model.mu_x > REFINE_IONIC_STRENGTH;
  pz.predicted = false;
  pz.small_step = false;
  if (linear) {
    // A small step: the coefficients from the model and its derivatives at
    // the molalities of the iteration, to first order in the change dm; the
    // convergence test measures them against the model itself.
    double total = 0, ln_aw = pz.ln_aw_at_m;
    for (size_t i = 0; i < n; ++i) {
      const double* row = &pz.d_ln_gamma[i * n];
      double g = pz.ln_gamma_at_m[i];
      for (size_t j = 0; j < n; ++j) g += row[j] * pz.dm[j];
      pz.ln_gamma[i] = g;
      ln_aw += pz.d_ln_aw[i] * pz.dm[i];
      total += pz.m[i];
    }
    pz.ln_aw = ln_aw;
    pz.osmotic = total > 0 ? -ln_aw / (PITZER_WATER_KG_PER_MOL * total) : 1;
  } else {
    if (refine) solve_molalities(pz);
    pz.model.evaluate(pz.m, pz.ln_gamma, pz.osmotic, pz.ln_aw);
  }
  // A guess far from the solution may put more moles in a kilogram than the
  // model's terms hold; it is then evaluated at molalities no brine exceeds.
  bool finite = std::isfinite(pz.osmotic) && std::isfinite(pz.ln_aw);
  for (size_t k = 0; finite && k < n; ++k) finite = std::isfinite(pz.ln_gamma[k]);
  if (!finite) {
    for (double& x : pz.m) x = std::isfinite(x) ? std::min(x, MAX_MODEL_MOLALITY) : MAX_MODEL_MOLALITY;
    pz.model.evaluate(pz.m, pz.ln_gamma, pz.osmotic, pz.ln_aw);
  }
  model.osmotic = pz.osmotic;
  for (size_t k = 0; k < n; ++k) {
    const species& s = *pz.solutes[k];
    model.log_gamma(s) = pz.ln_gamma[k] / LN10;
    model.dg_term(s) = 0;
  }
  if (model.unknown_ah2o == nullptr && solver.db.species_water)
    model.log_activity(*solver.db.species_water) = pz.ln_aw / LN10;
}

double pitzer_consistency(Solver& solver) {
  Model& model = solver.model;
  pitzer_state& pz = solver.pitzer;
  const size_t n = pz.solutes.size();
  pz.mismatch = 0;
  pz.at_m_valid = false;
  if (n == 0 || pz.ln_gamma_used.size() != n) return 0;
  for (size_t k = 0; k < n; ++k) pz.m[k] = molality_for_model(model.log_molality(*pz.solutes[k]));
  // With the derivatives, which the Jacobian of the iteration takes from here.
  pz.ln_gamma_at_m.resize(n);
  pz.model.evaluate_with_derivatives(pz.m, pz.ln_gamma_at_m, pz.osmotic_at_m, pz.ln_aw_at_m, pz.d_ln_gamma,
                                     pz.d_ln_aw);
  // An iteration far from the solution, as when a brine of a few grams of
  // water loses some, may put more moles in a kilogram than the model's
  // terms hold: the model is then taken at molalities no brine exceeds, so
  // that the water-activity row and the step stay finite.
  if (!std::isfinite(pz.ln_aw_at_m)) {
    for (double& x : pz.m) x = std::isfinite(x) ? std::min(x, MAX_MODEL_MOLALITY) : MAX_MODEL_MOLALITY;
    pz.model.evaluate_with_derivatives(pz.m, pz.ln_gamma_at_m, pz.osmotic_at_m, pz.ln_aw_at_m, pz.d_ln_gamma,
                                       pz.d_ln_aw);
  }
  pz.mismatch = std::isfinite(pz.ln_aw_at_m) ? 0.0 : HUGE_VAL;
  for (size_t k = 0; k < n; ++k) {
    const double d = std::fabs(pz.ln_gamma_at_m[k] - pz.ln_gamma_used[k]);
    pz.mismatch = std::isfinite(d) ? std::max(pz.mismatch, d) : HUGE_VAL;
  }
  pz.at_m_valid = true;
  return pz.mismatch;
}

void pitzer_jacobian_terms(Solver& solver) {
  Model& model = solver.model;
  pitzer_state& pz = solver.pitzer;
  const ChemDatabase& db = solver.db;
  const size_t n = pz.solutes.size();
  const size_t nu = static_cast<size_t>(model.count_unknowns());
  const size_t width = nu + 1;  // the columns of d ln m: the unknowns, then -s
  pz.linearised = false;
  if (n == 0 || nu == 0 || pz.solute_of.size() != model.species_count || pz.ln_gamma_used.size() != n)
    return;

  // The model at the molalities of the iteration (pitzer_consistency): its
  // derivatives, and the coefficients there against those the molalities
  // were calculated with.
  if (!pz.at_m_valid) pitzer_consistency(solver);
  pz.at_m_valid = false;
  if (!std::isfinite(pz.mismatch)) return;

  // C: the reaction terms of each solute by the unknown that carries them.
  pz.terms.assign(n * nu, 0.0);
  const auto species_list = db.species_array();
  for (const Model::molality_row& row : model.molality_rows) {
    if (row.number < 0 || static_cast<size_t>(row.number) >= pz.solute_of.size()) continue;
    const int j = pz.solute_of[static_cast<size_t>(row.number)];
    if (j < 0) continue;
    for (int t = row.begin; t < row.end; ++t) {
      const Model::molality_term& term = model.molality_terms[static_cast<size_t>(t)];
      if (term.number < 0 || static_cast<size_t>(term.number) >= species_list.size()) continue;
      const int col = term_column(model, species_list[static_cast<size_t>(term.number)]);
      if (col >= 0) pz.terms[static_cast<size_t>(j) * nu + static_cast<size_t>(col)] += term.coef;
    }
  }
  // The same terms by solute as a short list (a solute has a few).
  pz.term_begin.assign(n + 1, 0);
  pz.term_list.clear();
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < nu; ++k)
      if (pz.terms[j * nu + k] != 0) pz.term_list.push_back({k, pz.terms[j * nu + k]});
    pz.term_begin[j + 1] = pz.term_list.size();
  }

  // A = I + G M, right-hand sides -G M C and -r (column nu). A solute whose
  // row and column of G M are zero (a neutral species without lambda, say)
  // has the row of A of the identity and enters no other row: its D is 0
  // and its s is its r. So are the columns of the unknowns that carry no
  // solute's reaction term (the phases, the mass of water...). The system
  // solved holds the other solutes and columns alone.
  pz.lu.assign(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double* a = &pz.lu[i * n];
    for (size_t j = 0; j < n; ++j) a[j] = pz.d_ln_gamma[i * n + j] * pz.m[j];
  }
  pz.active.clear();
  for (size_t i = 0; i < n; ++i) {
    bool coupled = false;
    for (size_t j = 0; j < n && !coupled; ++j) coupled = pz.lu[i * n + j] != 0 || pz.lu[j * n + i] != 0;
    if (coupled) pz.active.push_back(i);
  }
  pz.column_of.assign(nu, -1);
  pz.columns.clear();
  for (size_t i : pz.active)
    for (size_t t = pz.term_begin[i]; t < pz.term_begin[i + 1]; ++t) {
      const size_t c = pz.term_list[t].column;
      if (pz.column_of[c] < 0) {
        pz.column_of[c] = static_cast<int>(pz.columns.size());
        pz.columns.push_back(c);
      }
    }
  const size_t na = pz.active.size(), nc = pz.columns.size(), wc = nc + 1;
  pz.reduced.assign(na * na, 0.0);
  pz.rhs.assign(na * wc, 0.0);
  for (size_t p = 0; p < na; ++p) {
    const size_t i = pz.active[p];
    double* a = &pz.reduced[p * na];
    double* rhs = &pz.rhs[p * wc];
    for (size_t q = 0; q < na; ++q) {
      const size_t j = pz.active[q];
      const double gm = pz.lu[i * n + j];
      a[q] = gm;
      if (gm == 0) continue;
      for (size_t t = pz.term_begin[j]; t < pz.term_begin[j + 1]; ++t)
        rhs[static_cast<size_t>(pz.column_of[pz.term_list[t].column])] -= gm * pz.term_list[t].coef;
    }
    a[p] += 1;
    rhs[nc] = pz.ln_gamma_used[i] - pz.ln_gamma_at_m[i];
  }
  if (!solve_dense(pz.reduced, pz.pivot, pz.rhs.data(), na, wc)) return;
  pz.d_ln_m.assign(n * width, 0.0);
  for (size_t i = 0; i < n; ++i) pz.d_ln_m[i * width + nu] = pz.ln_gamma_used[i] - pz.ln_gamma_at_m[i];
  for (size_t p = 0; p < na; ++p) {
    double* row = &pz.d_ln_m[pz.active[p] * width];
    const double* x = &pz.rhs[p * wc];
    for (size_t c = 0; c < nc; ++c) row[pz.columns[c]] = x[c];
    row[nu] = x[nc];
  }
  pz.linearised = true;

  // B N D into the rows of the balances where each solute's moles enter,
  // and B N s into their residuals (the Jacobian's last column).
  std::vector<double>& jacobian = solver.work.jacobian;
  const size_t moles_base = static_cast<size_t>(SV_MOLES) * model.species_count;
  pz.residual_shift.assign(nu, 0.0);
  auto add = [&](int source, int target, double coef) {
    const size_t src = static_cast<size_t>(source);
    if (src < moles_base || src >= moles_base + model.species_count) return;
    const int j = pz.solute_of[src - moles_base];
    if (j < 0) return;
    const double weight = coef * model.values[src];
    if (weight == 0) return;
    const double* d = &pz.d_ln_m[static_cast<size_t>(j) * width];
    double* row = &jacobian[static_cast<size_t>(model.jacobian_index(target, 0))];
    for (size_t k = 0; k < nu; ++k) row[k] += weight * d[k];
    pz.residual_shift[static_cast<size_t>(target)] -= weight * d[nu];
  };
  for (const unit_term& t : model.mb_unit) add(t.source, t.target, 1.0);
  for (const weighted_term& t : model.mb_weighted) add(t.source, t.target, t.coef);
  for (size_t u = 0; u < nu; ++u) {
    if (pz.residual_shift[u] == 0) continue;
    // The ionic-strength row is scaled by 1/2 with its sums.
    const double scale = model.unknown_mu && model.unknown_mu->number == static_cast<int>(u) ? 0.5 : 1.0;
    *solver.work.jacobian_at(static_cast<int>(u), static_cast<int>(nu)) += scale * pz.residual_shift[u];
  }
}

void pitzer_predict_molalities(Solver& solver) {
  Model& model = solver.model;
  pitzer_state& pz = solver.pitzer;
  const size_t n = pz.solutes.size();
  const size_t nu = static_cast<size_t>(model.count_unknowns());
  const size_t width = nu + 1;
  const std::vector<double>& delta = solver.work.delta;
  if (!pz.linearised || n == 0 || pz.terms.size() != n * nu || pz.d_ln_m.size() != n * width || delta.size() < nu)
    return;
  pz.dm.resize(n);
  pz.target_ln.resize(n);
  double largest = 0;
  for (size_t j = 0; j < n; ++j) {
    // ln (m gamma) moves by C dx exactly, as the activities of the step.
    double reaction = 0;
    for (size_t k = 0; k < nu; ++k) reaction += pz.terms[j * nu + k] * delta[k];
    pz.target_ln[j] = pz.m[j] > 0 && j < pz.ln_gamma_used.size()
                          ? std::log(pz.m[j]) + pz.ln_gamma_used[j] + reaction
                          : -HUGE_VAL;
    // d ln m = (C + D) dx - s
    double change = pz.d_ln_m[j * width + nu];
    for (size_t k = 0; k < nu; ++k) change += (pz.terms[j * nu + k] + pz.d_ln_m[j * width + k]) * delta[k];
    // A step far from the solution predicts no more than a decade.
    change = std::clamp(change, -LN10, LN10);
    if (pz.m[j] > 0) largest = std::max(largest, std::fabs(change));
    const double m = pz.m[j] * std::exp(change);
    pz.dm[j] = m - pz.m[j];
    pz.m[j] = m;
  }
  pz.predicted = true;
  pz.small_step = largest <= PITZER_LINEAR_STEP;
}

double pitzer_step_change(const Solver& solver) {
  const Model& model = solver.model;
  const pitzer_state& pz = solver.pitzer;
  const size_t n = pz.solutes.size();
  const size_t nu = static_cast<size_t>(model.count_unknowns());
  const size_t width = nu + 1;
  const std::vector<double>& delta = solver.work.delta;
  if (!pz.linearised || n == 0 || pz.terms.size() != n * nu || pz.d_ln_m.size() != n * width || delta.size() < nu)
    return 0;
  // The solutes that make the brine: a trace species may change by decades
  // in a step that moves the brine itself little.
  constexpr double MAJOR_MOLALITY = 1e-2;  // [mol/kgw]
  double largest = 0;
  for (size_t j = 0; j < n; ++j) {
    if (!(pz.m[j] > MAJOR_MOLALITY)) continue;
    double change = 0;
    for (size_t k = 0; k < nu; ++k) change += (pz.terms[j * nu + k] + pz.d_ln_m[j * width + k]) * delta[k];
    if (std::isfinite(change)) largest = std::max(largest, std::fabs(change));
  }
  return largest;
}

void pitzer_water_row(Solver& solver) {
  Model& model = solver.model;
  const pitzer_state& pz = solver.pitzer;
  if (model.unknown_ah2o == nullptr) return;
  const int n_u = model.count_unknowns();
  const size_t nu = static_cast<size_t>(n_u);
  const size_t width = nu + 1;
  const int r = model.unknown_ah2o->number;
  double* row = solver.work.jacobian_at(r, 0);
  for (int k = 0; k < n_u; ++k) row[k] = 0;
  row[r] = 1;
  const size_t n = pz.solutes.size();
  if (!pz.linearised || pz.terms.size() != n * nu || pz.d_ln_m.size() != n * width) return;
  // f = ln a_w - ln a_w(m): d ln a_w(m) = sum_j W_j m_j d ln m_j, with
  // d ln m = (C + D) dx - s; its residual from ln a_w(m) at the molalities
  // of the iteration.
  double residual = pz.ln_aw_at_m - LN10 * model.log_activity(*solver.db.species_water);
  for (size_t j = 0; j < n; ++j) {
    const double w = pz.d_ln_aw[j] * pz.m[j];
    if (w == 0) continue;
    for (size_t k = 0; k < nu; ++k) row[k] -= w * (pz.terms[j * nu + k] + pz.d_ln_m[j * width + k]);
    residual += w * pz.d_ln_m[j * width + nu];
  }
  row[nu] = residual;
}

double pitzer_water_residual(const Solver& solver) {
  const double la = solver.model.log_activity(*solver.db.species_water);
  const pitzer_state& pz = solver.pitzer;
  return (pz.at_m_valid ? pz.ln_aw_at_m : pz.ln_aw) - la * LN10;
}

}  // namespace velquar
