// Constrained L1 linear programming: the simplex method of Barrodale and
// Roberts for overdetermined linear systems with linear constraints
// (I. Barrodale and F. D. K. Roberts, "An efficient algorithm for discrete l1
// linear approximation with linear constraints", SIAM J. Numer. Anal. 15, 1978;
// "Solution of the constrained l1 linear approximation problem", ACM Trans.
// Math. Software 6, 1980), with its sign restrictions on single variables and
// on single residuals.
//
// Find x (n variables) minimising  sum_i |b_i - A_i x|  over k objective rows,
// subject to  C x = d  (l rows),  E x <= f  (m rows), and optionally
// x_j >= 0 or x_j <= 0 and  b_i - A_i x >= 0 or <= 0  for single j and i.
#pragma once

#include <span>
#include <vector>

namespace velquar {

// kode on return.
constexpr int CL1_OPTIMAL = 0;          // optimal solution found
constexpr int CL1_INFEASIBLE = 1;       // the constraints have no common solution
constexpr int CL1_ROUNDING = 2;         // ended early: no pivot candidate (rounding), or
                                        // non-finite numbers in the problem or the result
constexpr int CL1_ITERATION_LIMIT = 3;  // iter pivots done without reaching the optimum

// kode on entry.
constexpr int CL1_NO_SIGNS = 0;  // x and res are ignored on entry
constexpr int CL1_SIGNS = 1;     // x and res carry sign restrictions

// The tableau q is row-major with n2d >= n + 2 doubles per row and at least
// k + l + m + 2 rows:
//
//   rows 0 .. k-1          A | b     (columns 0 .. n-1 | column n)
//   rows k .. k+l-1        C | d
//   rows k+l .. k+l+m-1    E | f
//   row  k+l+m             marginal costs       (work)
//   row  k+l+m+1           labels of the non-basic columns (work)
//   column n+1             label of the basic variable of each row (work)
//
// Labels are 1-based and stored as doubles: label j <= n is x_j, label n + i
// the residual (slack) of row i; a negative label marks a negated row or
// column, i.e. a variable currently on its negative side. q is destroyed.
//
// cu and iu each hold two rows of nklmd entries (nklmd >= n + k + l + m):
// row 0 the cost of, and the ban on (iu 1), a variable being positive, row 1
// the same for negative. s holds k + l + m integers (the ratio-test list).
//
// x, on entry with kode CL1_SIGNS: 1 for x_j >= 0, -1 for x_j <= 0, 0 free;
// on return the solution. res (k + l + m entries), on entry with CL1_SIGNS:
// per objective row i < k, 1 for b_i - A_i x >= 0, -1 for <= 0, 0 free;
// scratch during the run; on return every residual: b - A x, then d - C x, then f - E x. error is the
// sum of the absolute objective residuals. iter is the pivot limit on entry
// and the number of pivots done on return.
//
// x, res and error are filled for every returned kode (from the last basis).
// toler: no quantity of magnitude toler or less counts as nonzero, and no pivot
// of magnitude toler times the largest entry of its column (or toler, when
// that entry is below 1) or less is used. A NaN or infinite coefficient, or a toler that is not
// a finite number >= 0, returns CL1_ROUNDING after no pivots. Spans shorter
// than the dimensions say, or inconsistent dimensions, throw
// std::invalid_argument. cl1 allocates nothing.
void cl1(int k, int l, int m, int n, int nklmd, int n2d, std::span<double> q, int& kode,
         double toler, int& iter, std::span<double> x, std::span<double> res, double& error,
         std::span<double> cu, std::span<int> iu, std::span<int> s);

// The tableau and the work arrays of cl1 for one problem at a time, reused
// from call to call: storage only grows, so once it has reached the largest
// problem size no call allocates.
//
//   cl1_workspace w;
//   w.reset(k, l, m, n);                   // all coefficients and signs 0
//   w.objective_row(i)[j] = ...;           // n coefficients, then b_i at [n]
//   w.equality_row(i), w.inequality_row(i) // likewise for C | d and E | f
//   w.variable_signs()[j] = 1;             // x_j >= 0
//   w.residual_signs()[i] = -1;            // b_i - A_i x <= 0
//   int kode = w.solve(1e-15, 200);
//   w.x(), w.res(), w.error(), w.iterations()
class cl1_workspace {
 public:
  void reset(int k, int l, int m, int n);
  // Room for problems of up to `rows` constraint rows and n columns, so that
  // reset() and solve() of such problems allocate nothing.
  void reserve(int rows, int n);

  int k() const { return k_; }
  int l() const { return l_; }
  int m() const { return m_; }
  int n() const { return n_; }
  int n2d() const { return n_ + 2; }

  // Row i of the k + l + m constraint rows: n coefficients, then the
  // right-hand side.
  std::span<double> row(int i) {
    return {q_.data() + static_cast<std::ptrdiff_t>(i) * n2d(), static_cast<size_t>(n_) + 1};
  }
  std::span<double> objective_row(int i) { return row(i); }
  std::span<double> equality_row(int i) { return row(k_ + i); }
  std::span<double> inequality_row(int i) { return row(k_ + l_ + i); }
  // The whole tableau, n2d() doubles per row (k + l + m + 2 rows).
  std::span<double> tableau() { return {q_.data(), q_.size()}; }

  std::span<double> variable_signs() { return {x_sign_.data(), x_sign_.size()}; }
  std::span<double> residual_signs() { return {res_sign_.data(), res_sign_.size()}; }

  // Solves the problem set up since reset() with the sign restrictions
  // (kode CL1_SIGNS) and returns the kode. The tableau is destroyed; the sign
  // restrictions are kept.
  int solve(double toler, int iter);

  std::span<const double> x() const { return {x_.data(), x_.size()}; }
  std::span<const double> res() const { return {res_.data(), res_.size()}; }
  double error() const { return error_; }
  int iterations() const { return iterations_; }
  int kode() const { return kode_; }

 private:
  int k_ = 0, l_ = 0, m_ = 0, n_ = 0;
  std::vector<double> q_;
  std::vector<double> x_sign_, res_sign_;
  std::vector<double> x_, res_;
  std::vector<double> cu_;
  std::vector<int> iu_, s_;
  double error_ = 0.0;
  int iterations_ = 0;
  int kode_ = CL1_OPTIMAL;
};

}  // namespace velquar
