// The floor of an equilibrium calculation: one dense Newton-Raphson
// iteration (molalities from log K and activities, mass-balance residuals,
// the Jacobian, an LU solve with partial pivoting) for n unknowns and m
// species with random stoichiometry. The time [s] of one, median over the
// repetitions.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace velquar::bench {

inline double dense_iteration_seconds(int n, int m, int repetitions) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> coef(static_cast<size_t>(n) * m), log_k(m), la(n), moles(m), total(n);
  for (double& c : coef) c = unit(random) < 0.3 ? std::floor(1 + 2 * unit(random)) : 0.0;
  for (double& k : log_k) k = -10 + 10 * unit(random);
  for (double& a : la) a = -3 - 2 * unit(random);
  for (double& t : total) t = 1e-3 * (1 + unit(random));
  const size_t w = static_cast<size_t>(n) + 1;
  std::vector<double> jacobian(static_cast<size_t>(n) * w);
  std::vector<double> seconds;
  volatile double sink = 0;
  for (int r = 0; r < repetitions; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < m; ++s) {
      double lm = log_k[s];
      for (int i = 0; i < n; ++i) lm += coef[static_cast<size_t>(s) * n + i] * la[i];
      moles[s] = std::exp(lm * M_LN10);
    }
    std::fill(jacobian.begin(), jacobian.end(), 0.0);
    for (int i = 0; i < n; ++i) jacobian[i * w + n] = total[i];
    for (int s = 0; s < m; ++s) {
      const double* c = &coef[static_cast<size_t>(s) * n];
      for (int i = 0; i < n; ++i) {
        if (c[i] == 0) continue;
        double* row = &jacobian[i * w];
        row[n] -= c[i] * moles[s];
        for (int j = 0; j < n; ++j) row[j] += c[i] * c[j] * moles[s];
      }
    }
    for (int i = 0; i < n; ++i) jacobian[i * w + i] += 1e-30;
    // LU with partial pivoting on the augmented matrix, then back substitution.
    for (int k = 0; k < n; ++k) {
      int p = k;
      for (int i = k + 1; i < n; ++i)
        if (std::fabs(jacobian[i * w + k]) > std::fabs(jacobian[p * w + k])) p = i;
      if (p != k)
        for (size_t j = 0; j < w; ++j) std::swap(jacobian[k * w + j], jacobian[p * w + j]);
      const double d = jacobian[k * w + k];
      for (int i = k + 1; i < n; ++i) {
        const double f = jacobian[i * w + k] / d;
        for (size_t j = static_cast<size_t>(k); j < w; ++j) jacobian[i * w + j] -= f * jacobian[k * w + j];
      }
    }
    for (int i = n - 1; i >= 0; --i) {
      double x = jacobian[i * w + n];
      for (int j = i + 1; j < n; ++j) x -= jacobian[i * w + j] * jacobian[j * w + n];
      jacobian[i * w + n] = x / jacobian[i * w + i];
    }
    for (int i = 0; i < n; ++i) la[i] += 1e-12 * jacobian[i * w + n];
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    sink = sink + la[0];
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace velquar::bench
