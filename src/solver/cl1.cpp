// The Barrodale-Roberts simplex method for the constrained L1 problem.
//
// Every variable, x_j or the residual (slack) r_i of row i, is split into a
// positive and a negative side, each with its own cost (cu[0], cu[1]) and its
// own ban (iu[0], iu[1]). A basic variable's magnitude is the right-hand side
// of its row, which is kept >= 0; a negative label says the variable sits on
// its negative side. Phase 1 minimises the total cost of being on a banned
// side (equality slacks off zero, inequality slacks negative, restricted
// variables and residuals on the wrong side); phase 2 minimises the sum of the
// objective residuals. A basic variable that reaches zero may pass through it
// to its other side instead of leaving the basis, as long as the objective
// keeps falling: that is what makes one pivot cover several breakpoints of the
// piecewise-linear L1 objective.
#include "solver/cl1.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace velquar {

namespace {

// One run of cl1 on a tableau. Rows 0 .. klm-1 are the constraints, row klm
// the marginal costs, row klm+1 the labels of the non-basic columns; column n
// the right-hand sides (row klm: the objective value), column n+1 the labels
// of the basic variables. Columns 0 .. js-1 hold variables that can never move
// again (banned on both sides) and are no longer updated.
class Cl1Run {
 public:
  Cl1Run(int k, int l, int m, int n, int nklmd, int n2d, double* q, double toler, int iter_limit,
         double* cu, int* iu, int* s, double* ratio)
      : k_(k), l_(l), m_(m), n_(n), klm_(k + l + m), n2d_(n2d), q_(q), toler_(toler),
        iter_limit_(iter_limit), cu0_(cu), cu1_(cu + nklmd), iu0_(iu), iu1_(iu + nklmd), s_(s),
        ratio_(ratio) {}

  int solve(bool signs, const double* x_sign, const double* res_sign);
  void output(double* x, double* res, double& error) const;
  int iterations() const { return iterations_; }

 private:
  double& at(int i, int j) const { return q_[static_cast<std::ptrdiff_t>(i) * n2d_ + j]; }
  double* row(int i) const { return q_ + static_cast<std::ptrdiff_t>(i) * n2d_; }
  int row_label(int i) const { return static_cast<int>(at(i, n_ + 1)); }
  int column_label(int j) const { return static_cast<int>(at(klm_ + 1, j)); }
  // Cost of a variable on the side its label says.
  double cost(int label) const { return label > 0 ? cu0_[label - 1] : cu1_[-label - 1]; }

  void set_labels();
  int set_costs(bool signs, const double* x_sign, const double* res_sign);
  bool input_is_finite() const;
  void start_phase_2();
  void marginal_costs();
  int entering_column();
  int leaving_row(int e);
  void pivot(int p, int e);
  void negate_column(int e);
  void swap_rows(int a, int b);
  void swap_columns(int a, int b);

  const int k_, l_, m_, n_, klm_, n2d_;
  double* const q_;
  const double toler_;
  const int iter_limit_;
  double* const cu0_;
  double* const cu1_;
  int* const iu0_;
  int* const iu1_;
  int* const s_;      // ratio-test candidates (row indices)
  double* const ratio_;  // their ratios, in the same places

  int phase_ = 2;
  bool forcing_ = true;  // only x columns may enter while set
  int js_ = 0;
  int ia_ = -1;  // rows 0 .. ia_ hold basic variables on a banned side (phase 2)
  int iterations_ = 0;
};

// The initial basis is every slack: r_i = rhs_i. Rows with a negative
// right-hand side are negated so that every magnitude is >= 0.
void Cl1Run::set_labels() {
  for (int j = 0; j < n_; ++j) at(klm_ + 1, j) = j + 1;
  for (int i = 0; i < klm_; ++i) {
    double* r = row(i);
    r[n_ + 1] = n_ + i + 1;
    if (r[n_] < 0.0) {
      for (int j = 0; j <= n_ + 1; ++j) r[j] = -r[j];
    }
  }
}

bool Cl1Run::input_is_finite() const {
  if (!std::isfinite(toler_) || toler_ < 0.0) return false;
  for (int i = 0; i < klm_; ++i) {
    const double* r = row(i);
    for (int j = 0; j <= n_; ++j) {
      if (!std::isfinite(r[j])) return false;
    }
  }
  return true;
}

// Phase-1 costs and the bans; returns the phase to start in.
int Cl1Run::set_costs(bool signs, const double* x_sign, const double* res_sign) {
  const int nk = n_ + k_, nkl = n_ + k_ + l_, nklm = n_ + klm_;
  std::fill(cu0_, cu0_ + nklm, 0.0);
  std::fill(cu1_, cu1_ + nklm, 0.0);
  std::fill(iu0_, iu0_ + nklm, 0);
  std::fill(iu1_, iu1_ + nklm, 0);
  int phase = 2;
  for (int j = nk; j < nkl; ++j) {  // equality slacks must be zero
    cu0_[j] = cu1_[j] = 1.0;
    iu0_[j] = iu1_[j] = 1;
    phase = 1;
  }
  for (int j = nkl; j < nklm; ++j) {  // inequality slacks f - E x must be >= 0
    cu1_[j] = 1.0;
    iu1_[j] = 1;
    if (row_label(j - n_) < 0) phase = 1;
  }
  if (signs) {
    for (int j = 0; j < n_; ++j) {
      if (x_sign[j] > 0.0) {
        cu1_[j] = 1.0;
        iu1_[j] = 1;
      } else if (x_sign[j] < 0.0) {
        cu0_[j] = 1.0;
        iu0_[j] = 1;
      }
    }
    for (int i = 0; i < k_; ++i) {
      const int j = n_ + i;
      if (res_sign[i] > 0.0) {
        cu1_[j] = 1.0;
        iu1_[j] = 1;
        if (row_label(i) < 0) phase = 1;
      } else if (res_sign[i] < 0.0) {
        cu0_[j] = 1.0;
        iu0_[j] = 1;
        if (row_label(i) > 0) phase = 1;
      }
    }
  }
  return phase;
}

// Phase 2 costs only the objective residuals. Basic variables still on a
// banned side (at zero after phase 1) are gathered at the top, rows 0 .. ia_,
// so that they leave the basis first.
void Cl1Run::start_phase_2() {
  phase_ = 2;
  const int nklm = n_ + klm_;
  std::fill(cu0_, cu0_ + nklm, 0.0);
  std::fill(cu1_, cu1_ + nklm, 0.0);
  for (int j = n_; j < n_ + k_; ++j) cu0_[j] = cu1_[j] = 1.0;
  for (int i = 0; i < klm_; ++i) {
    const int label = row_label(i);
    bool banned = false;
    if (label > 0 && iu0_[label - 1] != 0) {
      cu0_[label - 1] = 0.0;
      banned = true;
    } else if (label < 0 && iu1_[-label - 1] != 0) {
      cu1_[-label - 1] = 0.0;
      banned = true;
    }
    if (banned) {
      ++ia_;
      swap_rows(i, ia_);
    }
  }
}

// Row klm: for each column, how fast the objective falls when the column's
// variable moves away from zero on its label's side; column n the objective.
void Cl1Run::marginal_costs() {
  double* z = row(klm_);
  std::fill(z + js_, z + n_ + 1, 0.0);
  for (int i = 0; i < klm_; ++i) {
    const double c = cost(row_label(i));
    if (c == 0.0) continue;
    const double* r = row(i);
    for (int j = js_; j <= n_; ++j) z[j] += r[j] * c;
  }
  for (int j = js_; j < n_; ++j) z[j] -= cost(column_label(j));
}

// The column with the largest rate of descent on an allowed side, the first
// of equal rates; -1 when none exceeds toler. A column entering on the side
// opposite its label is negated.
int Cl1Run::entering_column() {
  double xmax = 0.0;
  int e = -1;
  bool negate = false;
  const double* z = row(klm_);
  for (int j = js_; j < n_; ++j) {
    const int label = column_label(j);
    const int a = std::abs(label) - 1;
    if (forcing_ && a >= n_) continue;
    const double both = cu0_[a] + cu1_[a];
    // zu: moving to the positive side, zv: to the negative side.
    double zu, zv;
    if (label > 0) {
      zu = z[j];
      zv = -zu - both;
    } else {
      zv = z[j];
      zu = -zv - both;
    }
    if (iu0_[a] == 0 && zu > xmax) {
      xmax = zu;
      e = j;
      negate = label < 0;
    }
    if (iu1_[a] == 0 && zv > xmax) {
      xmax = zv;
      e = j;
      negate = label > 0;
    }
  }
  if (e < 0 || xmax <= toler_) return -1;
  if (negate) {
    negate_column(e);
    at(klm_, e) = xmax;
  }
  return e;
}

// The pivot row for entering column e, or -1 when there is no candidate.
int Cl1Run::leaving_row(int e) {
  // A pivot must stand out of the rounding of its column: the tableau is
  // divided by it, and an entry that is zero but for rounding (a redundant
  // equality's slack stays basic at zero, its row a combination of others)
  // would turn the rounding of every row into a change of the solution. So
  // a pivot is at least toler relative to the largest entry of the column
  // (and to 1).
  double column = 1.0;
  for (int i = 0; i < klm_; ++i) column = std::max(column, std::fabs(at(i, e)));
  const double least_pivot = toler_ * column;
  if (phase_ == 2 && ia_ >= 0) {
    // A banned basic variable leaves first, whatever the ratios: it is zero.
    double best = 0.0;
    int p = -1;
    for (int i = 0; i <= ia_; ++i) {
      const double v = std::fabs(at(i, e));
      if (v > best) {
        best = v;
        p = i;
      }
    }
    if (best > least_pivot) {
      swap_rows(p, ia_);
      return ia_--;
    }
  }
  int count = 0;
  for (int i = 0; i < klm_; ++i) {
    const double* r = row(i);
    if (r[e] > least_pivot) {
      s_[count] = i;
      ratio_[count] = r[n_] / r[e];
      ++count;
    }
  }
  for (;;) {
    if (count == 0) return -1;
    int best = 0;
    for (int c = 1; c < count; ++c) {
      if (ratio_[c] < ratio_[best]) best = c;
    }
    const int p = s_[best];
    --count;
    s_[best] = s_[count];
    ratio_[best] = ratio_[count];

    // Let the row's variable pass through zero to its other side when that
    // side is allowed (any side in phase 1, where bans are only costs) and the
    // objective still falls beyond this breakpoint.
    const int label = row_label(p);
    const int a = std::abs(label) - 1;
    const bool may_pass = phase_ == 1 || (label > 0 ? iu1_[a] == 0 : iu0_[a] == 0);
    if (!may_pass) return p;
    const double both = cu0_[a] + cu1_[a];
    double* z = row(klm_);
    double* r = row(p);
    if (z[e] - r[e] * both <= toler_) return p;
    for (int j = js_; j <= n_; ++j) {
      z[j] -= r[j] * both;
      r[j] = -r[j];
    }
    r[n_ + 1] = -label;
  }
}

void Cl1Run::pivot(int p, int e) {
  ++iterations_;
  double* pr = row(p);
  const double pv = pr[e];
  for (int j = js_; j <= n_; ++j) pr[j] /= pv;  // pr[e] becomes 1 for the update below
  for (int i = 0; i <= klm_; ++i) {
    if (i == p) continue;
    double* r = row(i);
    const double f = r[e];
    if (f != 0.0) {
      for (int j = js_; j <= n_; ++j) r[j] -= f * pr[j];
    }
    r[e] = -f / pv;
  }
  pr[e] = 1.0 / pv;
  std::swap(pr[n_ + 1], at(klm_ + 1, e));
  // A variable banned on both sides that left the basis stays zero for good.
  const int a = std::abs(column_label(e)) - 1;
  if (iu0_[a] != 0 && iu1_[a] != 0) {
    swap_columns(e, js_);
    ++js_;
  }
}

void Cl1Run::negate_column(int e) {
  for (int i = 0; i <= klm_ + 1; ++i) at(i, e) = -at(i, e);
}

void Cl1Run::swap_rows(int a, int b) {
  if (a == b) return;
  std::swap_ranges(row(a), row(a) + n_ + 2, row(b));
}

void Cl1Run::swap_columns(int a, int b) {
  if (a == b) return;
  for (int i = 0; i <= klm_ + 1; ++i) std::swap(at(i, a), at(i, b));
}

int Cl1Run::solve(bool signs, const double* x_sign, const double* res_sign) {
  set_labels();
  if (!input_is_finite()) return CL1_ROUNDING;
  phase_ = set_costs(signs, x_sign, res_sign);
  if (phase_ == 2) start_phase_2();
  for (;;) {
    marginal_costs();
    // Pivot until no column improves; leave the loop only to start phase 2.
    for (;;) {
      const int e = entering_column();
      if (e < 0) {
        const bool feasible = at(klm_, n_) <= toler_;
        if (forcing_) {
          if (phase_ == 1 && feasible) break;
          forcing_ = false;
          continue;
        }
        if (phase_ == 2) return CL1_OPTIMAL;
        if (feasible) break;
        return CL1_INFEASIBLE;
      }
      const int p = leaving_row(e);
      if (p < 0) return CL1_ROUNDING;
      if (iterations_ >= iter_limit_) return CL1_ITERATION_LIMIT;
      pivot(p, e);
    }
    start_phase_2();
  }
}

void Cl1Run::output(double* x, double* res, double& error) const {
  std::fill(x, x + n_, 0.0);
  std::fill(res, res + klm_, 0.0);
  error = 0.0;
  for (int i = 0; i < klm_; ++i) {
    const int label = row_label(i);
    const double v = at(i, n_);
    const double value = label > 0 ? v : -v;
    const int a = std::abs(label);
    if (a <= n_) {
      x[a - 1] = value;
    } else {
      res[a - n_ - 1] = value;
      // fabs: a row passed through zero by the ratio test just before the
      // iteration limit stopped the run holds its magnitude negated.
      if (a - n_ - 1 < k_) error += std::fabs(v);
    }
  }
}

void require(bool condition, const char* what) {
  if (!condition) throw std::invalid_argument(what);
}

bool all_finite(const double* v, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

}  // namespace

void cl1(int k, int l, int m, int n, int nklmd, int n2d, std::span<double> q, int& kode,
         double toler, int& iter, std::span<double> x, std::span<double> res, double& error,
         std::span<double> cu, std::span<int> iu, std::span<int> s) {
  require(k >= 0 && l >= 0 && m >= 0 && n >= 0, "cl1: negative row or column count");
  const long long klm = static_cast<long long>(k) + l + m;
  require(klm + n <= nklmd, "cl1: nklmd < n + k + l + m");
  require(static_cast<long long>(n) + 2 <= n2d, "cl1: n2d < n + 2");
  require(static_cast<long long>(q.size()) >= (klm + 2) * n2d, "cl1: tableau too small");
  require(static_cast<long long>(x.size()) >= n, "cl1: x too small");
  require(static_cast<long long>(res.size()) >= klm, "cl1: res too small");
  require(static_cast<long long>(cu.size()) >= 2LL * nklmd, "cl1: cu too small");
  require(static_cast<long long>(iu.size()) >= 2LL * nklmd, "cl1: iu too small");
  require(static_cast<long long>(s.size()) >= klm, "cl1: s too small");

  // res holds the ratios of the ratio test: its sign restrictions are read
  // before the first one.
  Cl1Run run(k, l, m, n, nklmd, n2d, q.data(), toler, iter, cu.data(), iu.data(), s.data(),
             res.data());
  int result = run.solve(kode == CL1_SIGNS, x.data(), res.data());
  run.output(x.data(), res.data(), error);
  // An overflow on the way leaves infinities or NaN in the last basis.
  if ((result == CL1_OPTIMAL || result == CL1_ITERATION_LIMIT) &&
      !(std::isfinite(error) && all_finite(x.data(), n) &&
        all_finite(res.data(), static_cast<int>(klm)))) {
    result = CL1_ROUNDING;
  }
  kode = result;
  iter = run.iterations();
}

void cl1_workspace::reset(int k, int l, int m, int n) {
  if (k < 0 || l < 0 || m < 0 || n < 0)
    throw std::invalid_argument("cl1_workspace: negative row or column count");
  k_ = k;
  l_ = l;
  m_ = m;
  n_ = n;
  const size_t klm = static_cast<size_t>(k) + l + m;
  const size_t nklm = klm + n;
  // assign() keeps the capacity, so a workspace reused at or below its
  // largest size does not allocate.
  q_.assign((klm + 2) * (static_cast<size_t>(n) + 2), 0.0);
  x_sign_.assign(n, 0.0);
  res_sign_.assign(k, 0.0);
  x_.assign(n, 0.0);
  res_.assign(klm, 0.0);
  cu_.assign(2 * nklm, 0.0);
  iu_.assign(2 * nklm, 0);
  s_.assign(klm, 0);
  error_ = 0.0;
  iterations_ = 0;
  kode_ = CL1_OPTIMAL;
}

void cl1_workspace::reserve(int rows, int n) {
  if (rows < 0 || n < 0) return;
  const size_t klm = static_cast<size_t>(rows), columns = static_cast<size_t>(n);
  q_.reserve((klm + 2) * (columns + 2));
  x_sign_.reserve(columns);
  res_sign_.reserve(klm);
  x_.reserve(columns);
  res_.reserve(klm);
  cu_.reserve(2 * (klm + columns));
  iu_.reserve(2 * (klm + columns));
  s_.reserve(klm);
}

int cl1_workspace::solve(double toler, int iter) {
  std::copy(x_sign_.begin(), x_sign_.end(), x_.begin());
  std::copy(res_sign_.begin(), res_sign_.end(), res_.begin());
  const int nklmd = static_cast<int>(x_.size() + res_.size());
  int kode = CL1_SIGNS;
  cl1(k_, l_, m_, n_, nklmd, n2d(), q_, kode, toler, iter, x_, res_, error_, cu_, iu_, s_);
  iterations_ = iter;
  kode_ = kode;
  return kode;
}

}  // namespace velquar
