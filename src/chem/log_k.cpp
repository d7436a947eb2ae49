#include "chem/log_k.h"

#include <cmath>

#include "chem/utilities.h"

namespace velquar {

namespace {
const double LN_10 = std::log2(10.0) * std::log(2.0);

bool has_gm89(const log_k_array& k) {
  for (int i = LOGK_G1; i <= LOGK_G8; ++i)
    if (k[i] != 0.0) return true;
  return false;
}

}  // namespace

double gm89_ln_k_at(const log_k_array& k, double t) {
  if (!has_gm89(k)) return 0.0;
  const double* g = &k[LOGK_G1];
  double ln_k = g[0] + g[1] * t + g[2] / t + g[3] * std::log(t) + g[5] * t * t;
  // A pole term only when it is used: at T = 263, 680 or 227 K exactly an
  // unused term would give 0/0.
  if (g[4] != 0.0) ln_k += g[4] / (t - 263.0);
  if (g[6] != 0.0) ln_k += g[6] / (680.0 - t);
  if (g[7] != 0.0) ln_k += g[7] / (t - 227.0);
  return ln_k;
}

double log_k_at(const log_k_array& k, double t, double log10_t) {
  const double classic = k[LOGK_25] - k[LOGK_DELTA_H] * (298.15 - t) / (LN_10 * t * R_TIMES_298) +
                         k[LOGK_A1] + k[LOGK_A2] * t + k[LOGK_A3] / t + k[LOGK_A4] * log10_t +
                         k[LOGK_A5] / (t * t);
  return has_gm89(k) ? classic + gm89_ln_k_at(k, t) / LN_10 : classic;
}

double log_k_at(const log_k_array& k, double t) { return log_k_at(k, t, std::log10(t)); }

void choose_log_k_form(const log_k_array& data, reaction& r) {
  bool analytical = false;
  for (int i = LOGK_A1; i <= LOGK_A5; ++i)
    if (data[i] != 0.0) analytical = true;
  r.log_k.fill(0.0);
  if (has_gm89(data)) {
    for (int i = LOGK_G1; i <= LOGK_G8; ++i) r.log_k[i] = data[i];
  } else if (analytical) {
    for (int i = LOGK_A1; i <= LOGK_A5; ++i) r.log_k[i] = data[i];
  } else {
    r.log_k[LOGK_25] = data[LOGK_25];
    r.log_k[LOGK_DELTA_H] = data[LOGK_DELTA_H];
  }
}

int delta_h_units_of_word(std::string_view word) {
  std::string w = lowered(word);
  bool kilo = !w.empty() && w[0] == 'k';
  bool calories = w.find('c') != std::string::npos;
  if (kilo) return calories ? DELTA_H_KCAL : DELTA_H_KJ;
  return calories ? DELTA_H_CAL : DELTA_H_J;
}

double delta_h_to_kj(double value, int units) {
  // The same two steps, in the same order, as a delta H read from input.
  if (units == DELTA_H_CAL || units == DELTA_H_J) value *= 0.001;
  // A value in calories takes both steps: 1000 cal becomes 1 kcal, then 4.184 kJ.
  if (units == DELTA_H_KCAL || units == DELTA_H_CAL) value *= 4.184;
  return value;
}

}  // namespace velquar
