// The constrained L1 solver on problems with answers known by hand, its tie
// rules, limits and bad input, and a property test on random feasible problems.
#include "solver/cl1.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquar::testing {
namespace {

constexpr double TOLER = 1e-15;  // the default KNOBS tolerance
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// One problem: rows are [coefficients..., right-hand side], objective rows
// first, then equalities, then inequalities (E x <= f).
struct Problem {
  int k = 0, l = 0, m = 0, n = 0;
  std::vector<std::vector<double>> rows;
  std::vector<double> x_signs;    // n entries, or empty for none
  std::vector<double> res_signs;  // k entries, or empty for none
};

void load(cl1_workspace& w, const Problem& p) {
  w.reset(p.k, p.l, p.m, p.n);
  for (int i = 0; i < p.k + p.l + p.m; ++i) {
    for (int j = 0; j <= p.n; ++j) w.row(i)[j] = p.rows[i][j];
  }
  for (size_t j = 0; j < p.x_signs.size(); ++j) w.variable_signs()[j] = p.x_signs[j];
  for (size_t i = 0; i < p.res_signs.size(); ++i) w.residual_signs()[i] = p.res_signs[i];
}

double residual(const Problem& p, int i, std::span<const double> x) {
  double r = p.rows[i][p.n];
  for (int j = 0; j < p.n; ++j) r -= p.rows[i][j] * x[j];
  return r;
}

double l1_error(const Problem& p, std::span<const double> x) {
  double e = 0.0;
  for (int i = 0; i < p.k; ++i) e += std::fabs(residual(p, i, x));
  return e;
}

// Whatever the kode, res and error describe the returned x.
void expect_consistent(const Problem& p, const cl1_workspace& w, double tol) {
  for (int i = 0; i < p.k + p.l + p.m; ++i) {
    EXPECT_NEAR(w.res()[i], residual(p, i, w.x()), tol) << "row " << i;
  }
  EXPECT_NEAR(w.error(), l1_error(p, w.x()), tol);
}

struct KnownCase {
  std::string what;
  Problem problem;
  int kode;
  std::vector<double> x, res;  // expected when kode is 0
  double error;
};

void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.what; }

class Cl1Known : public ::testing::TestWithParam<KnownCase> {};

TEST_P(Cl1Known, SolutionResidualsAndError) {
  const KnownCase& c = GetParam();
  cl1_workspace w;
  load(w, c.problem);
  ASSERT_EQ(w.solve(TOLER, 200), c.kode);
  EXPECT_EQ(w.kode(), c.kode);
  expect_consistent(c.problem, w, 1e-12);
  if (c.kode != CL1_OPTIMAL) return;
  for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(w.x()[j], c.x[j], 1e-12) << "x" << j;
  for (size_t i = 0; i < c.res.size(); ++i) EXPECT_NEAR(w.res()[i], c.res[i], 1e-12) << "res" << i;
  EXPECT_NEAR(w.error(), c.error, 1e-12);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Cl1Known, ::testing::Values(
    KnownCase{"square system as objective rows",
              {2, 0, 0, 2, {{1, 1, 3}, {1, -1, 1}}, {}, {}},
              CL1_OPTIMAL, {2, 1}, {0, 0}, 0},
    KnownCase{"square system as equalities (phase 1 only)",
              {0, 2, 0, 2, {{1, 1, 3}, {1, -1, 1}}, {}, {}},
              CL1_OPTIMAL, {2, 1}, {0, 0}, 0},
    // The L1 fit of a constant is the median.
    KnownCase{"L1 fit of a constant",
              {3, 0, 0, 1, {{1, 1}, {1, 2}, {1, 4}}, {}, {}},
              CL1_OPTIMAL, {2}, {-1, 0, 2}, 3},
    // y = a + b t through (0,0) (1,1) (2,2) (3,3) (4,0): the line y = t (error 4)
    // is the best of the lines through two points (the next best has 16/3).
    KnownCase{"L1 line fit ignores the outlier",
              {5, 0, 0, 2, {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 4, 0}}, {}, {}},
              CL1_OPTIMAL, {0, 1}, {0, 0, 0, 0, -4}, 4},
    KnownCase{"x >= 0 against negative data",
              {3, 0, 0, 1, {{1, -1}, {1, -2}, {1, -3}}, {1}, {}},
              CL1_OPTIMAL, {0}, {-1, -2, -3}, 6},
    KnownCase{"x <= 0 against positive data",
              {2, 0, 0, 1, {{1, 1}, {1, 2}}, {-1}, {}},
              CL1_OPTIMAL, {0}, {1, 2}, 3},
    KnownCase{"residual 3 - x <= 0 forces x >= 3",
              {3, 0, 0, 1, {{1, 1}, {1, 2}, {1, 3}}, {}, {0, 0, -1}},
              CL1_OPTIMAL, {3}, {-2, -1, 0}, 3},
    KnownCase{"residual 1 - x >= 0 forces x <= 1",
              {3, 0, 0, 1, {{1, 1}, {1, 2}, {1, 3}}, {}, {1, 0, 0}},
              CL1_OPTIMAL, {1}, {0, 1, 2}, 3},
    KnownCase{"negative data with a residual >= 0 starts in phase 1",
              {2, 0, 0, 1, {{1, -2}, {1, -1}}, {}, {1, 0}},
              CL1_OPTIMAL, {-2}, {0, 1}, 1},
    // min |x1 - 3| + |2 x2 - 6|, x1 + x2 = 2, 0 <= x1 <= 0.5: error 5 + x1.
    KnownCase{"equality with binding and slack inequalities",
              {2, 1, 2, 2, {{1, 0, 3}, {0, 2, 6}, {1, 1, 2}, {1, 0, 0.5}, {-1, 0, 0}}, {}, {}},
              CL1_OPTIMAL, {0, 2}, {3, 2, 0, 0.5, 0}, 5},
    // The same with x1 >= 1 written -x1 <= -1: the negative right-hand side
    // makes the starting basis infeasible.
    KnownCase{"inequality with a negative right-hand side",
              {2, 1, 1, 2, {{1, 0, 3}, {0, 2, 6}, {1, 1, 2}, {-1, 0, -1}}, {}, {}},
              CL1_OPTIMAL, {1, 1}, {2, 4, 0, 0}, 6},
    KnownCase{"equality and sign restriction together",
              {1, 1, 0, 2, {{1, 1, 5}, {1, -1, 1}}, {1, 1}, {}},
              CL1_OPTIMAL, {3, 2}, {0, 0}, 0},
    KnownCase{"contradictory equalities",
              {1, 2, 0, 1, {{1, 0}, {1, 1}, {1, 2}}, {}, {}},
              CL1_INFEASIBLE, {}, {}, 0},
    KnownCase{"contradictory inequalities x <= 1, x >= 2",
              {1, 0, 2, 1, {{1, 0}, {1, 1}, {-1, -2}}, {}, {}},
              CL1_INFEASIBLE, {}, {}, 0},
    KnownCase{"equality against a sign restriction",
              {1, 1, 0, 1, {{1, 0}, {1, -1}}, {1}, {}},
              CL1_INFEASIBLE, {}, {}, 0},
    KnownCase{"residual sign against an equality",
              {1, 1, 0, 1, {{1, 0}, {1, 1}}, {}, {1}},
              CL1_INFEASIBLE, {}, {}, 0}),
    [](const auto& info) {
      std::string name;
      for (char ch : info.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });
// clang-format on

// Ties are broken towards the first candidate; with several optimal vertices
// the rule decides which one is returned.
TEST(Cl1Ties, FirstOfEqualMarginalCostsEnters) {
  // min |2 - x1 - x2|: both columns improve at rate 1; x1 enters and stays.
  cl1_workspace w;
  load(w, {1, 0, 0, 2, {{1, 1, 2}}, {}, {}});
  ASSERT_EQ(w.solve(TOLER, 200), CL1_OPTIMAL);
  EXPECT_EQ(w.x()[0], 2.0);
  EXPECT_EQ(w.x()[1], 0.0);
  EXPECT_EQ(w.iterations(), 1);
}

TEST(Cl1Ties, FirstOfEqualRatiosIsTakenFirst) {
  // min |3 - 2x1 - 2x2| + |x1| + |2x1 + x2|, at least 1.5 since
  // 3 = (3 - 2x1 - 2x2) - 2 x1 + 2 (2x1 + x2). When x1 enters, rows 1 and 2
  // both reach zero first (ratio 0). Row 1 comes first: its residual passes
  // through zero and row 2 is pivoted on, which leads to (-1.5, 3). Taking
  // row 2 first would end at the other optimal vertex (0, 1.5).
  const Problem p{3, 0, 0, 2, {{2, 2, 3}, {1, 0, 0}, {2, 1, 0}}, {}, {}};
  cl1_workspace w;
  load(w, p);
  ASSERT_EQ(w.solve(TOLER, 200), CL1_OPTIMAL);
  EXPECT_NEAR(w.x()[0], -1.5, 1e-14);
  EXPECT_NEAR(w.x()[1], 3.0, 1e-14);
  EXPECT_NEAR(w.error(), 1.5, 1e-14);
  expect_consistent(p, w, 1e-14);
}

TEST(Cl1Limits, IterationLimitZeroReturnsStartingBasis) {
  // Every slack is basic at the start: x = 0, res = b, error = sum |b|,
  // including the row negated for its negative right-hand side. In the last
  // problem the residual of row 0 passes through zero in the ratio test just
  // before the limit stops the pivot; its magnitude still counts positively.
  for (const Problem& p : {Problem{3, 0, 0, 1, {{1, 1}, {1, -2}, {1, 4}}, {}, {}},
                           Problem{3, 0, 0, 1, {{1, 1}, {1, 2}, {1, 3}}, {}, {}},
                           Problem{2, 1, 1, 2, {{1, 0, 3}, {0, 2, -6}, {1, 1, 2}, {-1, 0, -1}}, {}, {}}}) {
    cl1_workspace w;
    load(w, p);
    EXPECT_EQ(w.solve(TOLER, 0), CL1_ITERATION_LIMIT);
    EXPECT_EQ(w.iterations(), 0);
    for (int j = 0; j < p.n; ++j) EXPECT_EQ(w.x()[j], 0.0);
    for (int i = 0; i < p.k + p.l + p.m; ++i) EXPECT_EQ(w.res()[i], p.rows[i][p.n]);
    expect_consistent(p, w, 0.0);
  }
}

TEST(Cl1Limits, IterationLimitCountsPivots) {
  // The limit is reached exactly one pivot short of the optimum.
  const Problem p{5, 0, 0, 2, {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 4, 0}}, {}, {}};
  cl1_workspace w;
  load(w, p);
  ASSERT_EQ(w.solve(TOLER, 200), CL1_OPTIMAL);
  const int needed = w.iterations();
  ASSERT_GT(needed, 1);
  load(w, p);
  EXPECT_EQ(w.solve(TOLER, needed), CL1_OPTIMAL);
  EXPECT_EQ(w.iterations(), needed);
  load(w, p);
  EXPECT_EQ(w.solve(TOLER, needed - 1), CL1_ITERATION_LIMIT);
  EXPECT_EQ(w.iterations(), needed - 1);
  expect_consistent(p, w, 1e-12);
}

TEST(Cl1Kode, KodeZeroIgnoresSignArrays) {
  // x >= 0 in x and res <= 0 in res, not applied with kode 0: the free L1 fit.
  const int k = 3, n = 1, nklmd = n + k, n2d = n + 2;
  std::vector<double> q = {1, -1, 0, 1, -2, 0, 1, -4, 0, 0, 0, 0, 0, 0, 0};
  std::vector<double> x = {1}, res = {-1, -1, -1}, cu(2 * nklmd);
  std::vector<int> iu(2 * nklmd), s(k);
  int kode = CL1_NO_SIGNS, iter = 200;
  double error = -1;
  cl1(k, 0, 0, n, nklmd, n2d, q, kode, TOLER, iter, x, res, error, cu, iu, s);
  EXPECT_EQ(kode, CL1_OPTIMAL);
  EXPECT_EQ(x[0], -2.0);
  EXPECT_EQ(res[0], 1.0);
  EXPECT_EQ(res[1], 0.0);
  EXPECT_EQ(res[2], -2.0);
  EXPECT_EQ(error, 3.0);
}

TEST(Cl1Kode, LargerStrideAndWorkArraysAreAccepted) {
  // n2d and nklmd above the minimum, as a caller with a fixed-size tableau
  // passes them; the solution is that of the tight layout.
  const int k = 2, l = 1, n = 2, n2d = 7, nklmd = 12;
  std::vector<double> q((k + l + 2) * n2d, 99.0);
  const double rows[3][3] = {{1, 0, 3}, {0, 2, 6}, {1, 1, 2}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= n; ++j) q[i * n2d + j] = rows[i][j];
  std::vector<double> x = {1, 0}, res(3), cu(2 * nklmd, 99.0);
  std::vector<int> iu(2 * nklmd, 7), s(3, 7);
  int kode = CL1_SIGNS, iter = 200;
  double error = 0;
  cl1(k, l, 0, n, nklmd, n2d, q, kode, TOLER, iter, x, res, error, cu, iu, s);
  ASSERT_EQ(kode, CL1_OPTIMAL);
  EXPECT_NEAR(x[0], 0.0, 1e-14);  // error 5 + x1 for x1 >= 0
  EXPECT_NEAR(x[1], 2.0, 1e-14);
  EXPECT_NEAR(error, 5.0, 1e-14);
}

struct BadInput {
  std::string what;
  double coefficient, rhs, toler;
};

TEST(Cl1BadInput, NonFiniteNumbersFailWithoutPivoting) {
  const std::vector<BadInput> cases = {
      {"NaN coefficient", NaN, 1, TOLER},
      {"infinite coefficient", INF, 1, TOLER},
      {"NaN right-hand side", 1, NaN, TOLER},
      {"minus infinity right-hand side", 1, -INF, TOLER},
      {"NaN toler", 1, 1, NaN},
      {"infinite toler", 1, 1, INF},
      {"negative toler", 1, 1, -1e-15},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    cl1_workspace w;
    load(w, {2, 1, 0, 2, {{1, 1, 3}, {c.coefficient, -1, c.rhs}, {1, 0, 1}}, {1, 0}, {}});
    EXPECT_EQ(w.solve(c.toler, 1000), CL1_ROUNDING);
    EXPECT_EQ(w.iterations(), 0);
    EXPECT_EQ(w.x()[0], 0.0);
    EXPECT_EQ(w.x()[1], 0.0);
  }
}

TEST(Cl1BadInput, OverflowDuringTheSolveFails) {
  // Finite input whose solution 1e300 / 1e-300 overflows (toler 0 admits
  // the tiny pivot).
  cl1_workspace w;
  load(w, {1, 0, 0, 1, {{1e-300, 1e300}}, {}, {}});
  EXPECT_EQ(w.solve(0.0, 200), CL1_ROUNDING);
}

TEST(Cl1BadInput, InconsistentDimensionsThrow) {
  std::vector<double> q(4 * 3), x(1), res(2), cu(6);
  std::vector<int> iu(6), s(2);
  int kode = CL1_SIGNS, iter = 10;
  double error = 0;
  EXPECT_NO_THROW(cl1(2, 0, 0, 1, 3, 3, q, kode, TOLER, iter, x, res, error, cu, iu, s));
  EXPECT_THROW(cl1(2, 0, 0, 1, 3, 2, q, kode, TOLER, iter, x, res, error, cu, iu, s),
               std::invalid_argument);  // n2d < n + 2
  EXPECT_THROW(cl1(2, 0, 0, 1, 2, 3, q, kode, TOLER, iter, x, res, error, cu, iu, s),
               std::invalid_argument);  // nklmd < n + k + l + m
  EXPECT_THROW(cl1(2, 1, 0, 1, 4, 3, q, kode, TOLER, iter, x, res, error, cu, iu, s),
               std::invalid_argument);  // tableau, res, cu, iu and s too short
  EXPECT_THROW(cl1(-1, 0, 0, 1, 3, 3, q, kode, TOLER, iter, x, res, error, cu, iu, s),
               std::invalid_argument);
}

TEST(Cl1Workspace, ReuseKeepsStorageAndGivesTheSameAnswer) {
  const Problem small{3, 0, 0, 1, {{1, 1}, {1, 2}, {1, 4}}, {}, {}};
  const Problem big{2, 1, 2, 2, {{1, 0, 3}, {0, 2, 6}, {1, 1, 2}, {1, 0, 0.5}, {-1, 0, 0}}, {}, {}};
  cl1_workspace w;
  load(w, big);
  w.solve(TOLER, 200);
  const double* storage = w.tableau().data();
  load(w, small);
  ASSERT_EQ(w.solve(TOLER, 200), CL1_OPTIMAL);
  EXPECT_EQ(w.x()[0], 2.0);
  load(w, big);
  ASSERT_EQ(w.solve(TOLER, 200), CL1_OPTIMAL);
  EXPECT_NEAR(w.x()[1], 2.0, 1e-14);
  EXPECT_EQ(w.tableau().data(), storage);
  EXPECT_EQ(w.n2d(), 4);
  EXPECT_EQ(w.tableau().size(), 7u * 4u);
}

// Random feasible problems. The feasible set is built around known points:
// y_p = x0 + V z_p with the equality rows orthogonal to the columns of V, the
// inequality right-hand sides at or above every E y_p, and sign restrictions
// (of variables and of residuals) only where every y_p satisfies them. The
// feasible set is convex, so every point between the solution and a y_p is a
// feasible perturbation whose L1 error may not be smaller.
struct RandomProblem {
  Problem p;
  std::vector<std::vector<double>> feasible;  // the y_p
};

RandomProblem make_random_problem(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 1.0);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  RandomProblem r;
  Problem& p = r.p;
  p.n = pick(1, 8);
  p.l = pick(0, p.n);
  p.k = pick(1, 10);
  p.m = pick(0, 6);
  const int n = p.n, free_dims = n - p.l, points = 6;

  std::vector<std::vector<double>> v;  // orthonormal columns spanning the free directions
  while (static_cast<int>(v.size()) < free_dims) {
    std::vector<double> c(n);
    for (double& e : c) e = u(rng);
    for (const auto& b : v) {
      double d = 0;
      for (int j = 0; j < n; ++j) d += c[j] * b[j];
      for (int j = 0; j < n; ++j) c[j] -= d * b[j];
    }
    double norm = 0;
    for (double e : c) norm += e * e;
    norm = std::sqrt(norm);
    if (norm < 0.1) continue;
    for (double& e : c) e /= norm;
    v.push_back(c);
  }
  std::vector<double> x0(n);
  for (double& e : x0) e = 2.0 * u(rng);
  for (int q = 0; q < points; ++q) {
    std::vector<double> y = x0;
    if (q > 0) {
      for (const auto& b : v) {
        const double z = 2.0 * u(rng);
        for (int j = 0; j < n; ++j) y[j] += z * b[j];
      }
    }
    r.feasible.push_back(y);
  }
  auto dot = [n](const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (int j = 0; j < n; ++j) d += a[j] * b[j];
    return d;
  };
  auto random_row = [&] {
    std::vector<double> a(n + 1);
    for (int j = 0; j < n; ++j) a[j] = pick(0, 4) == 0 ? 0.0 : u(rng);
    return a;
  };

  p.res_signs.assign(p.k, 0.0);
  for (int i = 0; i < p.k; ++i) {
    std::vector<double> a = random_row();
    double lo = INF, hi = -INF;
    for (const auto& y : r.feasible) {
      lo = std::min(lo, dot(a, y));
      hi = std::max(hi, dot(a, y));
    }
    const int kind = pick(0, 3);
    if (kind == 0) {  // b - A y >= 0 at every point
      a[n] = hi + 0.5 * pos(rng);
      p.res_signs[i] = 1;
    } else if (kind == 1) {
      a[n] = lo - 0.5 * pos(rng);
      p.res_signs[i] = -1;
    } else {
      a[n] = dot(a, x0) + (pick(0, 3) == 0 ? 0.0 : u(rng));
    }
    p.rows.push_back(a);
  }
  for (int i = 0; i < p.l; ++i) {
    std::vector<double> c = random_row();
    for (const auto& b : v) {
      const double d = dot(c, b);
      for (int j = 0; j < n; ++j) c[j] -= d * b[j];
    }
    c[n] = dot(c, x0);
    p.rows.push_back(c);
  }
  for (int i = 0; i < p.m; ++i) {
    std::vector<double> e = random_row();
    double hi = -INF;
    for (const auto& y : r.feasible) hi = std::max(hi, dot(e, y));
    e[n] = hi + (pick(0, 2) == 0 ? 0.0 : pos(rng));
    p.rows.push_back(e);
  }
  p.x_signs.assign(n, 0.0);
  for (int j = 0; j < n; ++j) {
    bool all_pos = true, all_neg = true;
    for (const auto& y : r.feasible) {
      all_pos = all_pos && y[j] >= 0;
      all_neg = all_neg && y[j] <= 0;
    }
    if (pick(0, 1) == 0) continue;
    if (all_pos) p.x_signs[j] = 1;
    if (all_neg) p.x_signs[j] = -1;
  }
  return r;
}

TEST(Cl1Random, FeasibleProblemsAreSolvedOptimally) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  cl1_workspace w;  // one workspace for problems of every size
  constexpr double eps = 1e-10;
  // Phase 1 ends feasible only when its sum of infeasibilities is <= toler;
  // with O(1) data and several equality rows rounding leaves about 1e-15, so
  // the property is checked at a toler above rounding level.
  constexpr double toler = 1e-12;
  for (int trial = 0; trial < 500; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const RandomProblem r = make_random_problem(rng);
    const Problem& p = r.p;
    load(w, p);
    ASSERT_EQ(w.solve(toler, 1000), CL1_OPTIMAL);
    const std::span<const double> x = w.x();
    for (int i = 0; i < p.k + p.l + p.m; ++i) {
      const double ri = residual(p, i, x);
      EXPECT_NEAR(w.res()[i], ri, eps) << "row " << i;
      if (i < p.k && p.res_signs[i] > 0) {
        EXPECT_GE(ri, -eps) << "row " << i;
      }
      if (i < p.k && p.res_signs[i] < 0) {
        EXPECT_LE(ri, eps) << "row " << i;
      }
      if (i >= p.k && i < p.k + p.l) {
        EXPECT_NEAR(ri, 0.0, eps) << "equality " << i;
      }
      if (i >= p.k + p.l) {
        EXPECT_GE(ri, -eps) << "inequality " << i;
      }
    }
    for (int j = 0; j < p.n; ++j) {
      if (p.x_signs[j] > 0) {
        EXPECT_GE(x[j], -eps) << "x" << j;
      }
      if (p.x_signs[j] < 0) {
        EXPECT_LE(x[j], eps) << "x" << j;
      }
    }
    const double best = l1_error(p, x);
    EXPECT_NEAR(w.error(), best, eps);
    std::vector<double> z(p.n);
    for (const auto& y : r.feasible) {
      EXPECT_LE(best, l1_error(p, y) + eps);
      for (double t : {1e-6, 1e-3, unit(rng)}) {
        for (int j = 0; j < p.n; ++j) z[j] = x[j] + t * (y[j] - x[j]);
        EXPECT_LE(best, l1_error(p, z) + eps) << "t " << t;
      }
    }
  }
}

}  // namespace
}  // namespace velquar::testing
