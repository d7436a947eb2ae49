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
  pz.predicted = false;
  pz.model.evaluate(pz.m, pz.ln_gamma, pz.osmotic, pz.ln_aw);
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

void pitzer_jacobian_terms(Solver& solver) {
  Model& model = solver.model;
  pitzer_state& pz = solver.pitzer;
  const ChemDatabase& db = solver.db;
  const size_t n = pz.solutes.size();
  const size_t nu = static_cast<size_t>(model.count_unknowns());
  if (n == 0 || nu == 0 || pz.solute_of.size() != model.species_count) return;

  for (size_t k = 0; k < n; ++k) {
    const double lm = model.log_molality(*pz.solutes[k]);
    pz.m[k] = molality_for_model(lm);
  }
  pz.model.derivatives(pz.m, pz.d_ln_gamma, pz.d_ln_aw);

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
  // A = I + G M, right-hand sides -G M C.
  pz.lu.assign(n * n, 0.0);
  pz.d_ln_m.assign(n * nu, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double* rhs = &pz.d_ln_m[i * nu];
    for (size_t j = 0; j < n; ++j) {
      const double gm = pz.d_ln_gamma[i * n + j] * pz.m[j];
      pz.lu[i * n + j] = gm + (i == j ? 1.0 : 0.0);
      if (gm == 0) continue;
      const double* c = &pz.terms[j * nu];
      for (size_t k = 0; k < nu; ++k) rhs[k] -= gm * c[k];
    }
  }
  pz.derivatives_in_jacobian = model.iterations > PITZER_LAGGED_ITERATIONS;
  if (!pz.derivatives_in_jacobian) {
    std::fill(pz.d_ln_m.begin(), pz.d_ln_m.end(), 0.0);
    return;
  }
  // The ions' coefficients of the model hold for neutral combinations of
  // molalities: a change of the charge alone (d ln m along c, c_j = z_j m_j)
  // feeds nothing back. With P = I - c c^T / (c^T c) in place of I:
  //   A = I + G M P,  right-hand sides -G M P C.
  double cc = 0;
  for (size_t j = 0; j < n; ++j) {
    const double c = pz.solutes[j]->z * pz.m[j];
    cc += c * c;
  }
  if (cc > 0) {
    pz.charge_feedback.assign(n, 0.0);
    pz.charge_terms.assign(nu, 0.0);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        pz.charge_feedback[i] += pz.d_ln_gamma[i * n + j] * pz.m[j] * pz.solutes[j]->z * pz.m[j];
    for (size_t j = 0; j < n; ++j) {
      const double c = pz.solutes[j]->z * pz.m[j];
      if (c == 0) continue;
      for (size_t k = 0; k < nu; ++k) pz.charge_terms[k] += c * pz.terms[j * nu + k];
    }
    for (size_t i = 0; i < n; ++i) {
      const double g = pz.charge_feedback[i] / cc;
      if (g == 0) continue;
      for (size_t j = 0; j < n; ++j) pz.lu[i * n + j] -= g * pz.solutes[j]->z * pz.m[j];
      for (size_t k = 0; k < nu; ++k) pz.d_ln_m[i * nu + k] += g * pz.charge_terms[k];
    }
  }
  if (!solve_dense(pz.lu, pz.pivot, pz.d_ln_m.data(), n, nu)) {
    std::fill(pz.d_ln_m.begin(), pz.d_ln_m.end(), 0.0);
    return;
  }

  // B N D into the rows of the balances, where each solute's moles enter.
  std::vector<double>& jacobian = solver.work.jacobian;
  const size_t moles_base = static_cast<size_t>(SV_MOLES) * model.species_count;
  auto add = [&](int source, int target, double coef) {
    const size_t src = static_cast<size_t>(source);
    if (src < moles_base || src >= moles_base + model.species_count) return;
    const int j = pz.solute_of[src - moles_base];
    if (j < 0) return;
    const double weight = coef * model.values[src];
    if (weight == 0) return;
    const double* d = &pz.d_ln_m[static_cast<size_t>(j) * nu];
    double* row = &jacobian[static_cast<size_t>(model.jacobian_index(target, 0))];
    for (size_t k = 0; k < nu; ++k) row[k] += weight * d[k];
  };
  for (const unit_term& t : model.mb_unit) add(t.source, t.target, 1.0);
  for (const weighted_term& t : model.mb_weighted) add(t.source, t.target, t.coef);
}

void pitzer_predict_molalities(Solver& solver) {
  Model& model = solver.model;
  pitzer_state& pz = solver.pitzer;
  const size_t n = pz.solutes.size();
  const size_t nu = static_cast<size_t>(model.count_unknowns());
  const std::vector<double>& delta = solver.work.delta;
  if (n == 0 || pz.terms.size() != n * nu || pz.d_ln_m.size() != n * nu || delta.size() < nu) return;
  if (!pz.derivatives_in_jacobian) return;
  for (size_t j = 0; j < n; ++j) {
    double change = 0;
    for (size_t k = 0; k < nu; ++k) change += (pz.terms[j * nu + k] + pz.d_ln_m[j * nu + k]) * delta[k];
    // A step far from the solution predicts no more than a decade.
    change = std::clamp(change, -LN10, LN10);
    pz.m[j] *= std::exp(change);
  }
  pz.predicted = true;
}

void pitzer_water_row(Solver& solver) {
  Model& model = solver.model;
  const pitzer_state& pz = solver.pitzer;
  if (model.unknown_ah2o == nullptr) return;
  const int n_u = model.count_unknowns();
  const size_t nu = static_cast<size_t>(n_u);
  const int r = model.unknown_ah2o->number;
  double* row = solver.work.jacobian_at(r, 0);
  for (int k = 0; k < n_u; ++k) row[k] = 0;
  row[r] = 1;
  const size_t n = pz.solutes.size();
  if (pz.terms.size() != n * nu || pz.d_ln_m.size() != n * nu) return;
  // d ln a_w(m) / dx = sum_j W_j m_j d ln m_j / dx, d ln m / dx = C + D.
  for (size_t j = 0; j < n; ++j) {
    const double w = pz.d_ln_aw[j] * pz.m[j];
    if (w == 0) continue;
    for (size_t k = 0; k < nu; ++k) row[k] -= w * (pz.terms[j * nu + k] + pz.d_ln_m[j * nu + k]);
  }
}

double pitzer_water_residual(const Solver& solver) {
  const double la = solver.model.log_activity(*solver.db.species_water);
  return solver.pitzer.ln_aw - la * LN10;
}

}  // namespace velquar
