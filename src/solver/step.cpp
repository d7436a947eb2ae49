#include "solver/solver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/cformat.h"
#include "solver/cl1.h"

namespace velquar {

namespace {

bool has_alternative(const unknown& u) {
  return u.pure_phase != nullptr && !u.pure_phase->alternative_formula.empty();
}
double initial_moles(const unknown& u) { return u.pure_phase ? u.pure_phase->initial_moles : 0; }

// An undersaturated phase that is absent takes no part in the step.
bool absent_undersaturated(const unknown& u) { return u.f > 0 && u.moles <= 0 && !has_alternative(u); }
// A dissolve-only phase that is back at its initial amount and supersaturated.
bool dissolve_only_full(const unknown& u) {
  return u.dissolve_only && u.f < 0 && u.moles >= initial_moles(u);
}

double related_phase_moles(const unknown& u) {
  return u.related_phase_unknown ? u.related_phase_unknown->moles : 0;
}

// Scales badly conditioned columns of the Jacobian in place; returns the
// scale of each column (1 when unscaled). A column's size is judged on the
// rows that enter the step only: the row of an absent, undersaturated phase
// (or of an absent solid solution or gas phase) has entries of order 1 in the
// columns of its elements, and counting it would leave the column of a
// nearly exhausted element (1e-16 mol) unscaled, below the L1 solver's
// tolerance, so that its mass balance is never solved.
void scale_columns(Solver& solver) {
  Model& model = solver.model;
  solver_workspace& work = solver.work;
  const int n = model.count_unknowns();
  const double limit = model.column_scale_limit;
  const std::vector<char>& in_step = work.step.row_in_step;
  work.column_scale.assign(static_cast<size_t>(n), 1.0);
  for (int i = 0; i < n; ++i) {
    unknown& u = *model.unknowns[static_cast<size_t>(i)];
    double max = 0;
    switch (u.kind) {
      case UNKNOWN_MASS_BALANCE:
      case UNKNOWN_ALKALINITY:
      case UNKNOWN_EXCHANGE:
      case UNKNOWN_SURFACE:
      case UNKNOWN_SURFACE_CHARGE: {
        if ((u.kind == UNKNOWN_EXCHANGE || u.kind == UNKNOWN_SURFACE) && u.moles <= 1e-23) continue;
        for (int row = 0; row < n; ++row) {
          if (!in_step[static_cast<size_t>(row)]) continue;
          if (u.kind == UNKNOWN_SURFACE && model.unknowns[static_cast<size_t>(row)]->kind == UNKNOWN_SURFACE_CHARGE)
            continue;
          double v = std::fabs(*work.jacobian_at(row, i));
          if (v > max) max = v;
          if (max > limit) break;
        }
        double* diagonal = work.jacobian_at(i, i);
        if (solver.knob.diagonal_scale && std::fabs(*diagonal) < limit) max = std::fabs(*diagonal);
        if (max == 0) {
          *diagonal = 1e-5 * u.moles;
          max = std::fabs(*diagonal);
        }
        break;
      }
      case UNKNOWN_MASS_HYDROGEN: {
        double* diagonal = work.jacobian_at(i, i);
        *diagonal += 1e-25;
        if (std::fabs(*diagonal) < 1e-25) *diagonal = 1e-25;
        for (int row = 0; row < n; ++row) {
          if (!in_step[static_cast<size_t>(row)]) continue;
          int kind = model.unknowns[static_cast<size_t>(row)]->kind;
          if (kind != UNKNOWN_MASS_BALANCE && kind != UNKNOWN_MASS_HYDROGEN && kind != UNKNOWN_MASS_OXYGEN &&
              kind != UNKNOWN_EXCHANGE && kind != UNKNOWN_SURFACE && kind != UNKNOWN_SURFACE_CHARGE)
            continue;
          double v = std::fabs(*work.jacobian_at(row, i));
          if (v > max) max = v;
          if (max > limit) break;
        }
        break;
      }
      default:
        continue;
    }
    if (max > 0 && max < limit) {
      if (solver.knob.debug_model)
        solver.reporter().output("Scaling column for %s, max= %e\n", u.description.c_str(), max);
      double factor = limit / max;
      for (int row = 0; row < n; ++row) *work.jacobian_at(row, i) *= factor;
      work.column_scale[static_cast<size_t>(i)] = factor;
    }
  }
}

}  // namespace

namespace {

// The columns of a step that are not cleared, into step.lu_columns; their
// count.
int free_columns(solver_workspace& work, int n) {
  solver_workspace::step_scratch& st = work.step;
  std::vector<double>& mark = st.lu_x;
  mark.assign(static_cast<size_t>(n), 0.0);
  for (int j : st.cleared) mark[static_cast<size_t>(j)] = 1;
  st.lu_columns.clear();
  for (int j = 0; j < n; ++j)
    if (mark[static_cast<size_t>(j)] == 0) st.lu_columns.push_back(j);
  return static_cast<int>(st.lu_columns.size());
}

// Gaussian elimination with partial pivoting of the m x (m + 1) rows at
// `rows` (exchanged by their pointers; the entries left of the pivot column
// that an exchange moves are never read again); the solution into column m.
// False when the matrix is singular. Written once for every width: with M a
// constant the loops unroll; M = 0 is the kernel of any width m.
template <int M>
bool eliminate(double** const rows, const int m_run) {
  const int m = M > 0 ? M : m_run;
#pragma GCC unroll 16
  for (int k = 0; k < m; ++k) {
    int pivot = k;
    double largest = std::fabs(rows[k][k]);
#pragma GCC unroll 16
    for (int i = k + 1; i < m; ++i) {
      const double v = std::fabs(rows[i][k]);
      if (v > largest) {
        largest = v;
        pivot = i;
      }
    }
    if (!(largest > 0) || !std::isfinite(largest)) return false;
    std::swap(rows[k], rows[pivot]);
    const double* __restrict const pk = rows[k];
    const double diagonal = pk[k];
#pragma GCC unroll 16
    for (int i = k + 1; i < m; ++i) {
      double* __restrict const pi = rows[i];
      // The general kernel skips the rows with nothing to eliminate (a
      // large Jacobian is sparse); in a small one the test costs more than
      // the row, which a zero factor leaves as it is (but for the sign of a
      // zero entry).
      if (M == 0 && pi[k] == 0) continue;
      const double f = pi[k] / diagonal;
      if (M == 0 && f == 0) continue;
#pragma GCC unroll 17
      for (int j = k + 1; j <= m; ++j) pi[j] -= f * pk[j];
    }
  }
#pragma GCC unroll 16
  for (int i = m - 1; i >= 0; --i) {
    double* const pi = rows[i];
    double v = pi[m];
#pragma GCC unroll 16
    for (int j = i + 1; j < m; ++j) v -= pi[j] * rows[j][m];
    v /= pi[i];
    if (!std::isfinite(v)) return false;
    pi[m] = v;
  }
  return true;
}

template <int... M>
bool eliminate_sized(double** rows, int m, std::integer_sequence<int, M...>) {
  // The kernel of width m when there is one, else the general one.
  bool solved = false;
  const bool sized = ((m == M + 1 && (solved = eliminate<M + 1>(rows, m), true)) || ...);
  return sized ? solved : eliminate<0>(rows, m);
}

// Gaussian elimination with partial pivoting of the m x (m + 1) system in
// step.lu over step.lu_columns; the solution into step.lu_x (0 for the
// other columns of n). False when the matrix is singular.
bool solve_free_columns(solver_workspace& work, int m, int n) {
  solver_workspace::step_scratch& st = work.step;
  double* const a = st.lu.data();
  const size_t width = static_cast<size_t>(m) + 1;
  std::vector<double*>& rows_vector = st.lu_rows;
  rows_vector.resize(static_cast<size_t>(m));
  double** const rows = rows_vector.data();
  for (int i = 0; i < m; ++i) rows[i] = a + static_cast<size_t>(i) * width;
  if (!eliminate_sized(rows, m, std::make_integer_sequence<int, 12>{})) return false;
  std::vector<double>& x = st.lu_x;
  x.assign(static_cast<size_t>(n), 0.0);
  for (int c = 0; c < m; ++c) x[static_cast<size_t>(st.lu_columns[static_cast<size_t>(c)])] = rows[c][m];
  return true;
}

// delta from the solution of the scaled step, and the Jacobian unscaled.
void finish_step(solver_workspace& work, std::span<const double> x, int n) {
  const std::vector<double>& l1_scale = work.step.l1_scale;
  for (int j = 0; j < n; ++j)
    work.delta[static_cast<size_t>(j)] =
        x[static_cast<size_t>(j)] * work.column_scale[static_cast<size_t>(j)] * l1_scale[static_cast<size_t>(j)];
  for (int j = 0; j < n; ++j) {
    double factor = work.column_scale[static_cast<size_t>(j)];
    if (factor == 1.0) continue;
    for (int row = 0; row < n; ++row) *work.jacobian_at(row, j) /= factor;
  }
}

}  // namespace

bool direct_step(solver_workspace& work, int rows, int n) {
  const int m = free_columns(work, n);
  if (m != rows || m == 0) return false;
  const size_t width = static_cast<size_t>(m) + 1;
  std::vector<double>& a = work.step.lu;
  a.assign(static_cast<size_t>(m) * width, 0.0);
  for (int r = 0; r < m; ++r) {
    const auto row = work.l1.row(r);
    double* out = &a[static_cast<size_t>(r) * width];
    for (int c = 0; c < m; ++c) out[c] = row[static_cast<size_t>(work.step.lu_columns[static_cast<size_t>(c)])];
    out[m] = row[static_cast<size_t>(n)];
  }
  return solve_free_columns(work, m, n);
}

namespace {

// A coefficient of the hydrogen row as it enters the step: with the mass of
// water fixed, hydrogen less twice oxygen (the residual, column n, is that
// difference already).
double hydrogen_row_value(const Model& model, const solver_workspace& work, int column) {
  const int h = model.unknown_mass_h->number;
  double v = work.jacobian_value(h, column);
  if (model.water_switch && model.unknown_mass_o && column < model.count_unknowns())
    v -= 2 * work.jacobian_value(model.unknown_mass_o->number, column);
  return v;
}

// Whether the pe column of the step is negligible: moving pe by its largest
// step changes no row of the step by more than the row's convergence
// threshold. So it is where no redox pair of the model holds a measurable
// amount (no redox element, or one whose other valence states are far below
// any tolerance): pe is then fixed only by the rounding-level excess of
// hydrogen over oxygen, and the Newton step for it (a residual over a
// derivative of 1e-18) is arbitrarily large.
bool pe_column_negligible(const Solver& solver, const std::vector<char>& in_step) {
  const Model& model = solver.model;
  const solver_workspace& work = solver.work;
  const unknown* h = model.unknown_mass_h;
  if (h == nullptr || !in_step[static_cast<size_t>(h->number)]) return false;
  const double t = solver.knob.convergence_tolerance;
  const double largest_step = 1.3 * std::log(model.current_pe_step_size);
  const bool combined = model.water_switch && model.unknown_mass_o != nullptr;
  const int n = model.count_unknowns();
  for (int row = 0; row < n; ++row) {
    if (!in_step[static_cast<size_t>(row)]) continue;
    const unknown& u = *model.unknowns[static_cast<size_t>(row)];
    if (u.kind == UNKNOWN_MASS_OXYGEN && combined) continue;
    const double coef = &u == h ? hydrogen_row_value(model, work, h->number) : work.jacobian_value(row, h->number);
    if (!(std::fabs(coef) * largest_step <= convergence_limit(model, u, t))) return false;
  }
  return true;
}

// Whether the hydrogen row is converged after the step just solved, to
// first order.
bool hydrogen_converged_after_step(const Solver& solver) {
  const Model& model = solver.model;
  const solver_workspace& work = solver.work;
  const int n = model.count_unknowns();
  double r = hydrogen_row_value(model, work, n);
  for (int j = 0; j < n; ++j) r -= hydrogen_row_value(model, work, j) * work.delta[static_cast<size_t>(j)];
  return std::fabs(r) <= convergence_limit(model, *model.unknown_mass_h, solver.knob.convergence_tolerance);
}

// Whether the solution x of the scaled step keeps its limits: the
// inequality rows and the signs of single variables. (Its residuals are all
// 0, which meets every one-sided residual.)
bool within_limits(const solver_workspace& work, std::span<const double> x) {
  const solver_workspace::step_scratch& st = work.step;
  for (const solver_workspace::l1_inequality& q : st.inequalities)
    if (!(q.coef * x[static_cast<size_t>(q.column)] <= q.rhs)) return false;
  for (size_t j = 0; j < st.variable_sign.size(); ++j) {
    const double sign = st.variable_sign[j];
    if ((sign < 0 && x[j] > 0) || (sign > 0 && x[j] < 0)) return false;
  }
  return true;
}

// One Newton step; with leave_pe, pe and the hydrogen row out of it.
int solve_rows(Solver& solver, int sign_mode, bool leave_pe);

}  // namespace

int solve_step(Solver& solver, int sign_mode) {
  Model& model = solver.model;
  solver_workspace& work = solver.work;
  Reporter& out = solver.reporter();
  const knobs& k = solver.knob;
  const int n = model.count_unknowns();
  std::fill(work.delta.begin(), work.delta.end(), 0.0);

  if (model.remove_unstable_phases) {
    if (k.debug_model) out.output("\nSolution vector for removing unstable phases:\n");
    for (int i = 0; i < n; ++i) {
      const unknown& u = *model.unknowns[static_cast<size_t>(i)];
      double d = 0;
      const double r = work.residual[static_cast<size_t>(i)];
      if (u.kind == UNKNOWN_PURE_PHASE && r > 0 && u.moles > 0 && !has_alternative(u) &&
          (!u.dissolve_only || r > k.convergence_tolerance))
        d = u.moles;
      work.delta[static_cast<size_t>(i)] = d;
      if (k.debug_model) out.output("%6d  %-12.12s %10.2e\n", i, u.description.c_str(), d);
    }
    model.remove_unstable_phases = false;
    return OK;
  }

  // Where nothing buffers pe, the step is solved without pe and the
  // hydrogen row, of which the other rows then fix all but the
  // rounding-level excess, and pe stays where it is. Should the hydrogen
  // row not be converged after such a step, pe has work to do after all
  // (hydrogen or oxygen in excess of water), and the step is solved again
  // with it.
  int result = solve_rows(solver, sign_mode, true);
  if (result == OK && work.step.pe_left && !hydrogen_converged_after_step(solver)) {
    std::fill(work.delta.begin(), work.delta.end(), 0.0);
    result = solve_rows(solver, sign_mode, false);
  }
  return result;
}

namespace {

int solve_rows(Solver& solver, int sign_mode, bool leave_pe) {
  Model& model = solver.model;
  solver_workspace& work = solver.work;
  Reporter& out = solver.reporter();
  const knobs& k = solver.knob;
  const int n = model.count_unknowns();

  // Which unknown's row goes where: objective, equality, inequality.
  // Reused from iteration to iteration, so that a step allocates nothing.
  solver_workspace::step_scratch& scratch = work.step;
  std::vector<int>& objective = scratch.objective;
  std::vector<int>& equality = scratch.equality;
  std::vector<double>& objective_sign = scratch.objective_sign;
  std::vector<double>& objective_factor = scratch.objective_factor;
  objective.clear();
  equality.clear();
  objective_sign.clear();
  objective_factor.clear();
  bool pure_phases = model.unknown_first_pure_phase != nullptr;
  for (int i = 0; i < n; ++i) {
    const unknown& u = *model.unknowns[static_cast<size_t>(i)];
    switch (u.kind) {
      case UNKNOWN_ALKALINITY:
      case UNKNOWN_PHASE_BOUNDARY:
        objective.push_back(i);
        objective_sign.push_back(0);
        objective_factor.push_back(1);
        continue;
      case UNKNOWN_PURE_PHASE:
        if (absent_undersaturated(u) || dissolve_only_full(u)) continue;
        objective.push_back(i);
        objective_sign.push_back(sign_mode == 1 && !has_alternative(u) && !u.dissolve_only ? 1 : 0);
        objective_factor.push_back(k.scale_pure_phases);
        continue;
      case UNKNOWN_GAS_MOLES:
        if (model.gas_phase_present) {
          objective.push_back(i);
          objective_sign.push_back(sign_mode == 1 ? 1 : 0);
          objective_factor.push_back(1);
        }
        continue;
      case UNKNOWN_SS_MOLES:
        if (u.s_s_present) {
          objective.push_back(i);
          objective_sign.push_back(sign_mode == 1 ? 1 : 0);
          objective_factor.push_back(1);
        }
        continue;
      case UNKNOWN_MASS_OXYGEN:
        if (model.water_switch) continue;
        break;
      case UNKNOWN_EXCHANGE:
        if (u.moles <= 1e-23) continue;
        break;
      case UNKNOWN_SURFACE:
        if (u.moles <= 1e-23 && u.related_phase_unknown == nullptr) continue;
        if (u.related_phase_unknown && related_phase_moles(u) <= 1e-23 &&
            !has_alternative(*u.related_phase_unknown))
          continue;
        break;
      case UNKNOWN_SURFACE_CHARGE:
        if (u.surface_charge && u.surface_charge->grams <= 1e-23) continue;
        break;
      default:
        break;
    }
    equality.push_back(i);
  }

  std::vector<char>& in_step = scratch.row_in_step;
  in_step.assign(static_cast<size_t>(n), 0);
  for (int i : objective) in_step[static_cast<size_t>(i)] = 1;
  for (int i : equality) in_step[static_cast<size_t>(i)] = 1;
  if (model.water_switch && model.unknown_mass_h && model.unknown_mass_o &&
      in_step[static_cast<size_t>(model.unknown_mass_h->number)])
    in_step[static_cast<size_t>(model.unknown_mass_o->number)] = 1;
  // A negligible pe column: pe out of the step, or, when it must take part
  // after all, the L1 solver, which treats the near-singular system with
  // its tolerance.
  const bool pe_negligible = pe_column_negligible(solver, in_step);
  scratch.pe_left = leave_pe && pe_negligible;
  if (scratch.pe_left) {
    const int jh = model.unknown_mass_h->number;
    equality.erase(std::find(equality.begin(), equality.end(), jh));
    in_step[static_cast<size_t>(jh)] = 0;
    if (model.water_switch && model.unknown_mass_o) in_step[static_cast<size_t>(model.unknown_mass_o->number)] = 0;
  }
  scale_columns(solver);

  std::vector<solver_workspace::l1_inequality>& inequalities = scratch.inequalities;
  std::vector<int>& cleared = scratch.cleared;
  std::vector<double>& variable_sign = scratch.variable_sign;
  inequalities.clear();
  cleared.clear();
  variable_sign.assign(static_cast<size_t>(n), 0.0);
  if (scratch.pe_left) cleared.push_back(model.unknown_mass_h->number);
  if (pure_phases) {
    for (int j = 0; j < n; ++j) {
      const unknown& u = *model.unknowns[static_cast<size_t>(j)];
      if (u.kind != UNKNOWN_PURE_PHASE) continue;
      if (absent_undersaturated(u)) {
        cleared.push_back(j);
        continue;
      }
      if (u.moles > 0) {
        if (dissolve_only_full(u)) {
          cleared.push_back(j);
          continue;
        }
        inequalities.push_back({j, 1.0, u.moles});
      } else {
        variable_sign[static_cast<size_t>(j)] = -1;
      }
      if (u.dissolve_only) inequalities.push_back({j, -1.0, initial_moles(u) - u.moles});
    }
  }
  for (int j = 0; j < n; ++j) {
    const unknown& u = *model.unknowns[static_cast<size_t>(j)];
    if (u.kind == UNKNOWN_GAS_MOLES) {
      if (model.gas_phase_present) inequalities.push_back({j, -1.0, u.moles});
      else cleared.push_back(j);
    } else if (u.kind == UNKNOWN_SS_MOLES) {
      if (u.phase && model.in(*u.phase) && u.s_s_present) inequalities.push_back({j, 1.0, u.moles});
      else cleared.push_back(j);
    } else if (u.kind == UNKNOWN_MASS_OXYGEN && model.water_switch) {
      cleared.push_back(j);
    } else if (u.kind == UNKNOWN_SURFACE && u.related_phase_unknown == nullptr && u.moles <= 1e-23) {
      cleared.push_back(j);
    } else if (u.kind == UNKNOWN_SURFACE && u.related_phase_unknown && related_phase_moles(u) <= 1e-23 &&
               !has_alternative(*u.related_phase_unknown)) {
      cleared.push_back(j);
    } else if (u.kind == UNKNOWN_EXCHANGE && u.moles <= 0 && model.exchange &&
               (model.exchange->tied_to_phases || model.exchange->tied_to_kinetics)) {
      cleared.push_back(j);
    } else if (u.kind == UNKNOWN_SURFACE_CHARGE && u.surface_charge && u.surface_charge->grams <= 1e-23) {
      cleared.push_back(j);
    }
  }

  const int kk = static_cast<int>(objective.size());
  const int ll = static_cast<int>(equality.size());
  const int mm = static_cast<int>(inequalities.size());
  std::vector<double>& l1_scale = scratch.l1_scale;
  l1_scale.assign(static_cast<size_t>(n), 1.0);

  // A square step is first solved as a linear system, set up straight from
  // the Jacobian. When that solution keeps every limit of the step, it is
  // the L1 solver's too (all residuals 0, the least there is, at the one
  // point where they are); otherwise, and for a singular matrix, the L1
  // solver takes the step.
  const bool direct = work.direct_steps && !k.debug_model && model.pure_phase_column_scale == 1.0 &&
                      !(pe_negligible && !scratch.pe_left);
  if (direct && free_columns(work, n) == kk + ll && kk + ll > 0) {
    const int m = kk + ll;
    const size_t width = static_cast<size_t>(m) + 1;
    std::vector<double>& a = scratch.lu;
    a.resize(static_cast<size_t>(m) * width);  // every element is written below
    const std::vector<int>& columns = scratch.lu_columns;
    for (int r = 0; r < m; ++r) {
      const int u = r < kk ? objective[static_cast<size_t>(r)] : equality[static_cast<size_t>(r - kk)];
      const double factor = r < kk ? objective_factor[static_cast<size_t>(r)] : 1.0;
      const double* jrow = work.jacobian_at(u, 0);
      const double* orow = nullptr;
      if (r >= kk && model.water_switch && model.unknowns[static_cast<size_t>(u)]->kind == UNKNOWN_MASS_HYDROGEN &&
          model.unknown_mass_o)
        orow = work.jacobian_at(model.unknown_mass_o->number, 0);
      double* row_out = &a[static_cast<size_t>(r) * width];
      for (int c = 0; c < m; ++c) {
        const int j = columns[static_cast<size_t>(c)];
        double v = factor * jrow[j];
        if (orow) v -= 2 * orow[j];
        row_out[c] = v;
      }
      row_out[m] = factor * jrow[n];
    }
    if (solve_free_columns(work, m, n) && within_limits(work, work.step.lu_x)) {
      ++work.direct_step_count;
      finish_step(work, work.step.lu_x, n);
      return OK;
    }
  }

  cl1_workspace& w = work.l1;
  w.reset(kk, ll, mm, n);
  work.l1_row_unknown.assign(static_cast<size_t>(kk + ll + mm), -1);
  auto copy_row = [&](std::span<double> row, int u, double factor) {
    const double* jrow = work.jacobian_at(u, 0);
    for (int j = 0; j <= n; ++j) row[static_cast<size_t>(j)] = factor * jrow[j];
  };
  for (int r = 0; r < kk; ++r) {
    copy_row(w.objective_row(r), objective[static_cast<size_t>(r)], objective_factor[static_cast<size_t>(r)]);
    w.residual_signs()[static_cast<size_t>(r)] = objective_sign[static_cast<size_t>(r)];
    work.l1_row_unknown[static_cast<size_t>(r)] = objective[static_cast<size_t>(r)];
  }
  for (int r = 0; r < ll; ++r) {
    int u = equality[static_cast<size_t>(r)];
    auto row = w.equality_row(r);
    copy_row(row, u, 1.0);
    if (model.water_switch && model.unknowns[static_cast<size_t>(u)]->kind == UNKNOWN_MASS_HYDROGEN &&
        model.unknown_mass_o) {
      const double* orow = work.jacobian_at(model.unknown_mass_o->number, 0);
      for (int j = 0; j < n; ++j) row[static_cast<size_t>(j)] -= 2 * orow[j];
    }
    work.l1_row_unknown[static_cast<size_t>(kk + r)] = u;
  }
  for (int r = 0; r < mm; ++r) {
    auto row = w.inequality_row(r);
    for (int j = 0; j <= n; ++j) row[static_cast<size_t>(j)] = 0;
    row[static_cast<size_t>(inequalities[static_cast<size_t>(r)].column)] = inequalities[static_cast<size_t>(r)].coef;
    row[static_cast<size_t>(n)] = inequalities[static_cast<size_t>(r)].rhs;
    work.l1_row_unknown[static_cast<size_t>(kk + ll + r)] = inequalities[static_cast<size_t>(r)].column;
  }
  for (int j : cleared)
    for (int r = 0; r < kk + ll + mm; ++r) w.row(r)[static_cast<size_t>(j)] = 0;
  if (model.pure_phase_column_scale != 1.0)
    for (int j = 0; j < n; ++j) {
      if (model.unknowns[static_cast<size_t>(j)]->kind != UNKNOWN_PURE_PHASE) continue;
      for (int r = 0; r < kk + ll + mm; ++r) w.row(r)[static_cast<size_t>(j)] *= model.pure_phase_column_scale;
      l1_scale[static_cast<size_t>(j)] = model.pure_phase_column_scale;
    }
  for (int j = 0; j < n; ++j) w.variable_signs()[static_cast<size_t>(j)] = variable_sign[static_cast<size_t>(j)];

  if (k.debug_model) {
    out.output("\nA and B arrays:\n\n");
    for (int r = 0; r < kk + ll + mm; ++r) {
      out.output("%d\n", r);
      auto row = w.row(r);
      for (int j = 0; j <= n; ++j) {
        out.output("%11.2e", row[static_cast<size_t>(j)]);
        if ((j + 1) % 8 == 0) out.output("\n");
      }
      out.output("\n\n");
    }
    out.output("\n");
    out.output("k, l, m\t%d\t%d\t%d\n", kk, ll, mm);
  }

  const int kode = w.solve(k.tolerance, 200);
  finish_step(work, w.x(), n);

  if (k.debug_model) {
    out.output("kode: %d\titer: %d\terror: %e\n", kode, w.iterations(), w.error());
    out.output("\nsolution vector:\n");
    for (int i = 0; i < n; ++i) {
      const unknown& u = *model.unknowns[static_cast<size_t>(i)];
      out.output("%6d  %-12.12s %10.2e", i, u.description.c_str(), work.delta[static_cast<size_t>(i)]);
      if (u.kind == UNKNOWN_PURE_PHASE) {
        out.output("   -SI %10.2e   Moles %10.2e", u.f, u.moles);
        if (u.f < 0 || u.moles > 0) out.output(" **");
      }
      out.output("\n");
    }
    out.output("\nresidual vector:\n");
    for (int r = 0; r < kk + ll + mm; ++r)
      out.output("%6d  %-12.12s %10.2e\n", r,
                 model.unknowns[static_cast<size_t>(work.l1_row_unknown[static_cast<size_t>(r)])]
                     ->description.c_str(),
                 w.res()[static_cast<size_t>(r)]);
  }
  if (kode == CL1_OPTIMAL || kode == CL1_ITERATION_LIMIT) return OK;
  if (kode == CL1_ROUNDING) return 2;
  return ERROR;
}

}  // namespace

}  // namespace velquar
