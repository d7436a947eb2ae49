// Time of one cl1 call at the size of a Newton-Raphson step: N unknowns, a
// few pure phases (objective rows with residual >= 0, an inequality row each
// for the moles present), every other unknown an equality row. The tableau is
// filled anew for every call, as the step builder does.
//
//   bench_cl1_bench [rounds over the problem set per sample]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "solver/cl1.h"

namespace {

struct StepProblem {
  int k, l, m, n;
  std::vector<double> rows;  // (k + l + m) x (n + 1)
};

// A diagonally dominant Jacobian with sparse off-diagonal terms and a small
// residual column, like the linearised mass balances near convergence.
StepProblem make_step(int n, int phases, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  StepProblem p{phases, n - phases, phases, n, {}};
  p.rows.assign(static_cast<size_t>(p.k + p.l + p.m) * (n + 1), 0.0);
  auto at = [&](int i, int j) -> double& { return p.rows[static_cast<size_t>(i) * (n + 1) + j]; };
  // Jacobian rows: phases first (they are the objective rows), then the rest.
  for (int i = 0; i < n; ++i) {
    const int unknown = i < phases ? n - phases + i : i - phases;
    for (int j = 0; j < n; ++j) {
      if (j == unknown) at(i, j) = 5.0 + u(rng);
      else if (rng() % 3 == 0) at(i, j) = u(rng);
    }
    at(i, n) = 1e-3 * u(rng);
  }
  for (int i = 0; i < phases; ++i) {  // the phase cannot dissolve more than it has
    at(n + i, n - phases + i) = 1.0;
    at(n + i, n) = 1e-3 * (1.0 + u(rng));
  }
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  constexpr int problems = 64;  // different Jacobians per size, solved in turn
  constexpr int samples = 31;
  velquar::cl1_workspace w;
  std::printf("%4s %6s %9s %6s %6s %6s %12s\n", "n", "phases", "mean_iter", "kode0", "kode2", "other",
              "median_us");
  for (int n : {15, 20, 30}) {
    for (int phases : {2, 5}) {
      std::vector<StepProblem> set;
      for (int q = 0; q < problems; ++q) set.push_back(make_step(n, phases, 1000u * n + 10u * phases + q));
      int kodes[4] = {0, 0, 0, 0};
      long iterations = 0;
      auto one_call = [&](const StepProblem& p) {
        w.reset(p.k, p.l, p.m, p.n);
        for (int i = 0; i < p.k + p.l + p.m; ++i) {
          const double* src = &p.rows[static_cast<size_t>(i) * (n + 1)];
          std::copy(src, src + n + 1, w.row(i).begin());
        }
        for (int i = 0; i < p.k; ++i) w.residual_signs()[i] = 1.0;
        return w.solve(1e-15, 200);  // the default KNOBS tolerance
      };
      for (const StepProblem& p : set) {  // grows the workspace; counts the outcomes
        ++kodes[one_call(p)];
        iterations += w.iterations();
      }
      std::vector<double> us;
      for (int s = 0; s < samples; ++s) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
          for (const StepProblem& p : set) one_call(p);
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / (rounds * problems));
      }
      std::printf("%4d %6d %9.1f %6d %6d %6d %12.2f\n", n, phases,
                  static_cast<double>(iterations) / problems, kodes[0], kodes[2], kodes[1] + kodes[3],
                  median(us));
    }
  }
  return 0;
}
