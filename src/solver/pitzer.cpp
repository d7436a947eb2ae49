#include "solver/pitzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace velquar {

namespace {

// Harvie's Chebyshev coefficients of J(x) (Pitzer 1991, ch. 3): the first
// set for x <= 1 in z = 4 x^(1/5) - 2, the second for x > 1 in
// z = (40/9) x^(-1/10) - 22/9.
constexpr std::array<double, 21> J_LOW = {
    1.925154014814667,   -0.060076477753119,  -0.029779077456514,  -0.007299499690937,  0.000388260636404,
    0.000636874599598,   0.000036583601823,   -0.000045036975204,  -0.000004537895710,  0.000002937706971,
    0.000000396566462,   -0.000000202099617,  -0.000000025267769,  0.000000013522610,   0.000000001229405,
    -0.000000000821969,  -0.000000000050847,  0.000000000046333,   0.000000000001943,   -0.000000000002563,
    -0.000000000010991};
constexpr std::array<double, 21> J_HIGH = {
    0.628023320520852,   0.462762985338493,   0.150044637187895,   -0.028796057604906,  -0.036552745910311,
    -0.001668087945272,  0.006519840398744,   0.001130378079086,   -0.000887171310131,  -0.000242107641309,
    0.000087294451594,   0.000034682122751,   -0.000004583768938,  -0.000003548684306,  -0.000000250453880,
    0.000000216991779,   0.000000080779570,   0.000000004558555,   -0.000000006944757,  -0.000000002849257,
    0.000000000237816};

// g(x) = 2 (1 - (1 + x) e^-x) / x^2 and gp(x) = (x/2) dg/dx
// = -2 (1 - (1 + x + x^2/2) e^-x) / x^2, the functions of B and B'. Below
// x = 0.1 their power series, which the closed forms lose to cancellation.
struct g_values {
  double g = 1, gp = 0;
};

g_values g_functions(double x) {
  g_values r;
  if (x < 0.1) {
    // 1 - (1+x) e^-x = sum_{k>=2} (-1)^k (k-1)/k! x^k and
    // 1 - (1+x+x^2/2) e^-x = -sum_{k>=3} (-1)^k (1 - k + k(k-1)/2)/k! x^k.
    double g = 0, gp = 0;
    double t = 0.5;  // (-1)^k x^(k-2) / k! at k = 2
    for (int k = 2; k <= 16; ++k) {
      g += 2 * (k - 1) * t;
      if (k >= 3) gp += 2 * (1 - k + k * (k - 1) / 2.0) * t;
      t *= -x / (k + 1);
    }
    r.g = g;
    r.gp = gp;
    return r;
  }
  const double e = std::exp(-x);
  r.g = 2 * (1 - (1 + x) * e) / (x * x);
  r.gp = -2 * (1 - (1 + x + x * x / 2) * e) / (x * x);
  return r;
}

// The values of a pair term P(I) of G and its first two derivatives in I.
struct pair_terms {
  double p = 0, p1 = 0, p2 = 0;
};

}  // namespace

pitzer_j_values pitzer_j(double x) {
  pitzer_j_values r;
  if (!(x > 0) || !std::isfinite(x)) return r;
  double z, dz, d2z;
  const std::array<double, 21>* a;
  // One power of x: x^-0.8 = x^0.2 / x and x^-1.8 = x^0.2 / x^2 (likewise
  // for x^-0.1).
  if (x <= 1) {
    const double p = std::pow(x, 0.2);
    z = 4 * p - 2;
    dz = 0.8 * p / x;
    d2z = -0.64 * p / (x * x);
    a = &J_LOW;
  } else {
    const double p = std::pow(x, -0.1);
    z = 40.0 / 9 * p - 22.0 / 9;
    dz = -4.0 / 9 * p / x;
    d2z = 4.4 / 9 * p / (x * x);
    a = &J_HIGH;
  }
  // Clenshaw's recurrence with its derivatives in z.
  double b0 = 0, b1 = 0, b2 = 0, d0 = 0, d1 = 0, d2 = 0, e0 = 0, e1 = 0, e2 = 0;
  for (int k = 20; k >= 0; --k) {
    b2 = b1;
    b1 = b0;
    d2 = d1;
    d1 = d0;
    e2 = e1;
    e1 = e0;
    b0 = z * b1 - b2 + (*a)[k];
    d0 = b1 + z * d1 - d2;
    e0 = 2 * d1 + z * e1 - e2;
  }
  r.j = 0.25 * x - 1 + 0.5 * (b0 - b2);
  r.j1 = 0.25 + 0.5 * dz * (d0 - d2);
  r.j2 = 0.5 * (dz * dz * (e0 - e2) + d2z * (d0 - d2));
  return r;
}

pitzer_e_theta_values pitzer_e_theta(double zi, double zj, double aphi, double i) {
  pitzer_e_theta_values r;
  if (!(i >= PITZER_E_THETA_MIN_I) || zi == zj) return r;
  const double s = 6 * aphi * std::sqrt(i);
  const double x[3] = {zi * zj * s, zi * zi * s, zj * zj * s};
  const double w[3] = {1, -0.5, -0.5};
  // K = J(x_ij) - J(x_ii)/2 - J(x_jj)/2, L = sum w x J'(x), M = sum w x^2 J''(x);
  // with x proportional to sqrt(I): dK/dI = L/(2I), d2K/dI2 = (M - L)/(4 I^2).
  double k = 0, l = 0, mm = 0;
  for (int q = 0; q < 3; ++q) {
    const pitzer_j_values jv = pitzer_j(x[q]);
    k += w[q] * jv.j;
    l += w[q] * x[q] * jv.j1;
    mm += w[q] * x[q] * x[q] * jv.j2;
  }
  const double dk = l / (2 * i);
  const double d2k = (mm - l) / (4 * i * i);
  const double c = zi * zj / 4;
  r.e_theta = c * k / i;
  r.e_theta_prime = c * (dk / i - k / (i * i));
  r.e_theta_second = c * (d2k / i - 2 * dk / (i * i) + 2 * k / (i * i * i));
  return r;
}

int pitzer_model::add_function(const pitzer_function& f) {
  functions_.push_back(f);
  values_.push_back(f.at(PITZER_TR));
  return static_cast<int>(functions_.size()) - 1;
}

pitzer_model::pitzer_model(std::span<const std::string> names, std::span<const double> charges,
                           const pitzer_table& table)
    : charges_(charges.begin(), charges.end()), aphi_function_(table.aphi) {
  if (names.size() != charges.size()) throw std::invalid_argument("pitzer_model: names and charges differ in size");
  const std::size_t n = charges_.size();
  std::unordered_map<std::string, int> by_name;
  for (std::size_t k = 0; k < n; ++k) by_name.emplace(names[k], static_cast<int>(k));

  std::vector<int> index(3);
  for (std::size_t q = 0; q < table.parameters.size(); ++q) {
    const pitzer_parameter& p = table.parameters[q];
    const int count = pitzer_species_count(p.term);
    bool present = true;
    for (int s = 0; s < count; ++s) {
      auto it = by_name.find(p.species[s]);
      if (it == by_name.end()) {
        present = false;
        break;
      }
      index[s] = it->second;
    }
    if (!present) continue;
    if (!resolve(p, index)) misfits_.push_back(q);
  }

  // Every pair of like-signed ions of different charge has the E-theta
  // terms, whether or not the table gives it a theta.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double zi = charges_[i], zj = charges_[j];
      if (zi * zj <= 0 || zi == zj) continue;
      const int a = static_cast<int>(i), b = static_cast<int>(j);
      auto it = std::find_if(like_pairs_.begin(), like_pairs_.end(),
                             [&](const like_pair& lp) { return lp.i == a && lp.j == b; });
      if (it == like_pairs_.end()) {
        like_pairs_.push_back(like_pair{a, b});
        it = like_pairs_.end() - 1;
      }
      // E-theta depends on zi zj, zi^2 and zj^2 alone: the cations of
      // charges 1 and 2 share their terms with the anions of -1 and -2.
      const double lo = std::min(std::abs(zi), std::abs(zj)), hi = std::max(std::abs(zi), std::abs(zj));
      auto g = std::find_if(mixing_.begin(), mixing_.end(),
                            [&](const mixing_group& mg) { return mg.zi == lo && mg.zj == hi; });
      if (g == mixing_.end()) {
        mixing_.push_back(mixing_group{lo, hi});
        g = mixing_.end() - 1;
      }
      it->mixing = static_cast<int>(g - mixing_.begin());
    }
  }

  u_.assign(n, 0.0);
  w_.assign(n, 0.0);
  gradient_.assign(n, 0.0);
  set_temperature(PITZER_TR, 0.392 * 3 / std::log(10.0));
}

bool pitzer_model::resolve(const pitzer_parameter& p, const std::vector<int>& index) {
  const auto z = [&](int k) { return charges_[static_cast<std::size_t>(k)]; };
  switch (p.term) {
    case pitzer_term::b0:
    case pitzer_term::b1:
    case pitzer_term::b2:
    case pitzer_term::c0:
    case pitzer_term::alphas: {
      int c = index[0], a = index[1];
      if (z(c) < 0 && z(a) > 0) std::swap(c, a);
      if (!(z(c) > 0 && z(a) < 0)) return false;
      auto it = std::find_if(binaries_.begin(), binaries_.end(), [&](const binary& b) { return b.c == c && b.a == a; });
      if (it == binaries_.end()) {
        binary b;
        b.c = c;
        b.a = a;
        std::tie(b.alpha1_default, b.alpha2_default) = pitzer_default_alphas(z(c), z(a));
        binaries_.push_back(b);
        it = binaries_.end() - 1;
      }
      const int f = add_function(p.value);
      switch (p.term) {
        case pitzer_term::b0: it->f_b0 = f; break;
        case pitzer_term::b1: it->f_b1 = f; break;
        case pitzer_term::b2: it->f_b2 = f; break;
        case pitzer_term::c0: it->f_c0 = f; break;
        default:
          it->f_alpha1 = f;
          it->f_alpha2 = add_function(p.second);
          break;
      }
      return true;
    }
    case pitzer_term::theta: {
      int i = index[0], j = index[1];
      if (i == j || z(i) * z(j) <= 0) return false;
      if (j < i) std::swap(i, j);
      auto it = std::find_if(like_pairs_.begin(), like_pairs_.end(),
                             [&](const like_pair& lp) { return lp.i == i && lp.j == j; });
      if (it == like_pairs_.end()) {
        like_pairs_.push_back(like_pair{i, j});
        it = like_pairs_.end() - 1;
      }
      it->f_theta = add_function(p.value);
      return true;
    }
    case pitzer_term::lambda: {
      int nn = index[0], j = index[1];
      if (z(nn) != 0) std::swap(nn, j);
      if (z(nn) != 0) return false;
      if (z(j) == 0 && j < nn) std::swap(nn, j);
      auto it = std::find_if(neutral_pairs_.begin(), neutral_pairs_.end(),
                             [&](const neutral_pair& np) { return np.n == nn && np.j == j; });
      if (it == neutral_pairs_.end()) {
        neutral_pairs_.push_back(neutral_pair{nn, j});
        it = neutral_pairs_.end() - 1;
      }
      it->f = add_function(p.value);
      return true;
    }
    case pitzer_term::psi:
    case pitzer_term::zeta: {
      std::array<int, 3> s = {index[0], index[1], index[2]};
      if (s[0] == s[1] || s[0] == s[2] || s[1] == s[2]) return false;
      int positive = 0, negative = 0, neutral = 0;
      for (int k : s) {
        if (z(k) > 0) ++positive;
        else if (z(k) < 0) ++negative;
        else ++neutral;
      }
      const bool fits = p.term == pitzer_term::psi ? neutral == 0 && (positive == 2 || negative == 2)
                                                   : neutral == 1 && positive == 1 && negative == 1;
      if (!fits) return false;
      std::sort(s.begin(), s.end());
      auto it = std::find_if(triples_.begin(), triples_.end(),
                             [&](const triple& t) { return t.i == s[0] && t.j == s[1] && t.k == s[2]; });
      if (it == triples_.end()) {
        triples_.push_back(triple{s[0], s[1], s[2]});
        it = triples_.end() - 1;
      }
      it->f = add_function(p.value);
      return true;
    }
  }
  return false;
}

void pitzer_model::set_temperature(double t_kelvin, double a_dh) {
  t_kelvin_ = t_kelvin;
  for (std::size_t f = 0; f < functions_.size(); ++f) values_[f] = functions_[f].at(t_kelvin);
  const auto value = [&](int f, double fallback) { return f == NONE ? fallback : values_[static_cast<std::size_t>(f)]; };
  for (binary& b : binaries_) {
    b.beta0 = value(b.f_b0, 0);
    b.beta1 = value(b.f_b1, 0);
    b.beta2 = value(b.f_b2, 0);
    // C = C^phi / (2 sqrt|zM zX|)
    b.cc = value(b.f_c0, 0) / (2 * std::sqrt(std::abs(charges_[b.c] * charges_[b.a])));
    b.alpha1 = value(b.f_alpha1, b.alpha1_default);
    b.alpha2 = value(b.f_alpha2, b.alpha2_default);
  }
  for (like_pair& lp : like_pairs_) lp.theta = value(lp.f_theta, 0);
  for (neutral_pair& np : neutral_pairs_) np.value = value(np.f, 0);
  for (triple& t : triples_) t.value = value(t.f, 0);
  aphi_ = aphi_function_ ? aphi_function_->at(t_kelvin) : a_dh * std::log(10.0) / 3;
}

void pitzer_model::check_sizes(std::span<const double> m) const {
  if (m.size() != charges_.size()) throw std::invalid_argument("pitzer_model: molalities of the wrong size");
}

double pitzer_model::accumulate(std::span<const double> m, std::span<double> grad, std::span<double> hessian) {
  const std::size_t n = charges_.size();
  const bool with_hessian = !hessian.empty();
  double ionic = 0, zsum = 0;
  for (std::size_t k = 0; k < n; ++k) {
    ionic += m[k] * charges_[k] * charges_[k];
    zsum += m[k] * std::abs(charges_[k]);
  }
  ionic *= 0.5;
  ionic_strength_ = ionic;
  const double in = std::max(ionic, 0.0);
  const double root = std::sqrt(in);
  // Below this the I-derivatives of B (which grow like I^-3/2) are left out:
  // their terms in G and its derivatives are below 1e-10 of the rest.
  const bool trace = in < 1e-20;

  // f(I) = -(4 A I / b) ln(1 + b sqrt I) and its derivatives in I.
  double g_total = 0, g_i = 0, g_ii = 0;
  if (in > 0) {
    const double a = aphi_, b = PITZER_B;
    const double d = 1 + b * root;
    const double l = std::log1p(b * root);
    g_total = -(4 * a * in / b) * l;
    g_i = -(4 * a / b) * l - 2 * a * root / d;
    g_ii = -(2 * a / root) / d - (a / root) / (d * d);
  }

  std::fill(grad.begin(), grad.end(), 0.0);
  std::fill(u_.begin(), u_.end(), 0.0);
  std::fill(w_.begin(), w_.end(), 0.0);
  std::fill(hessian.begin(), hessian.end(), 0.0);
  const auto h = [&](int k, int l) -> double& {
    return hessian[static_cast<std::size_t>(k) * n + static_cast<std::size_t>(l)];
  };

  // A term m_i m_j P(I) of G for two different species.
  const auto add_pair = [&](int i, int j, const pair_terms& t) {
    const double mi = m[static_cast<std::size_t>(i)], mj = m[static_cast<std::size_t>(j)];
    const double mm = mi * mj;
    g_total += mm * t.p;
    g_i += mm * t.p1;
    g_ii += mm * t.p2;
    grad[i] += mj * t.p;
    grad[j] += mi * t.p;
    u_[i] += mj * t.p1;
    u_[j] += mi * t.p1;
    if (with_hessian) {
      h(i, j) += t.p;
      h(j, i) += t.p;
    }
  };

  // Cation-anion pairs: 2 B(I) with
  //   B = beta0 + beta1 g(alpha1 sqrt I) + beta2 g(alpha2 sqrt I),
  //   dB/dI = sum beta gp(x) / I, d2B/dI2 = sum beta (-x e^-x / 2 - 2 gp(x)) / I^2,
  // and the Z C term.
  double w_total = 0;
  for (const binary& b : binaries_) {
    pair_terms t;
    double bb = b.beta0, b1 = 0, b2 = 0;
    for (const auto& [beta, alpha] : {std::pair{b.beta1, b.alpha1}, std::pair{b.beta2, b.alpha2}}) {
      if (beta == 0) continue;
      if (!trace) {
        const double x = alpha * root;
        const g_values gv = g_functions(x);
        bb += beta * gv.g;
        b1 += beta * gv.gp / in;
        b2 += beta * (-x * std::exp(-x) / 2 - 2 * gv.gp) / (in * in);
      } else {
        bb += beta;
      }
    }
    t.p = 2 * bb;
    t.p1 = 2 * b1;
    t.p2 = 2 * b2;
    add_pair(b.c, b.a, t);
    if (b.cc != 0) {
      const double mc = m[static_cast<std::size_t>(b.c)], ma = m[static_cast<std::size_t>(b.a)];
      w_total += mc * ma * b.cc;
      w_[b.c] += ma * b.cc;
      w_[b.a] += mc * b.cc;
      if (with_hessian) {
        h(b.c, b.a) += zsum * b.cc;
        h(b.a, b.c) += zsum * b.cc;
      }
    }
  }

  // Like-charged ions: 2 Phi = 2 (theta + E-theta(I)).
  for (mixing_group& g : mixing_) {
    const pitzer_e_theta_values e = pitzer_e_theta(g.zi, g.zj, aphi_, in);
    g.e = e.e_theta;
    g.e1 = e.e_theta_prime;
    g.e2 = e.e_theta_second;
  }
  for (const like_pair& lp : like_pairs_) {
    pair_terms t;
    t.p = 2 * lp.theta;
    if (lp.mixing != NONE) {
      const mixing_group& g = mixing_[static_cast<std::size_t>(lp.mixing)];
      t.p += 2 * g.e;
      t.p1 = 2 * g.e1;
      t.p2 = 2 * g.e2;
    }
    add_pair(lp.i, lp.j, t);
  }

  // lambda over ordered pairs: 2 m_n m_j lambda, or m_n^2 lambda for j = n.
  for (const neutral_pair& np : neutral_pairs_) {
    const double mn = m[static_cast<std::size_t>(np.n)], mj = m[static_cast<std::size_t>(np.j)];
    if (np.n == np.j) {
      g_total += mn * mn * np.value;
      grad[np.n] += 2 * mn * np.value;
      if (with_hessian) h(np.n, np.n) += 2 * np.value;
    } else {
      g_total += 2 * mn * mj * np.value;
      grad[np.n] += 2 * mj * np.value;
      grad[np.j] += 2 * mn * np.value;
      if (with_hessian) {
        h(np.n, np.j) += 2 * np.value;
        h(np.j, np.n) += 2 * np.value;
      }
    }
  }

  // psi and zeta: m_i m_j m_k value.
  for (const triple& t : triples_) {
    const double mi = m[static_cast<std::size_t>(t.i)], mj = m[static_cast<std::size_t>(t.j)],
                 mk = m[static_cast<std::size_t>(t.k)];
    g_total += mi * mj * mk * t.value;
    grad[t.i] += mj * mk * t.value;
    grad[t.j] += mi * mk * t.value;
    grad[t.k] += mi * mj * t.value;
    if (with_hessian) {
      h(t.i, t.j) += mk * t.value;
      h(t.j, t.i) += mk * t.value;
      h(t.i, t.k) += mj * t.value;
      h(t.k, t.i) += mj * t.value;
      h(t.j, t.k) += mi * t.value;
      h(t.k, t.j) += mi * t.value;
    }
  }

  // The ionic-strength chain (dI/dm_k = z_k^2 / 2) and the Z C term.
  g_total += zsum * w_total;
  for (std::size_t k = 0; k < n; ++k) {
    const double sk = charges_[k] * charges_[k] / 2;
    grad[k] += sk * g_i + std::abs(charges_[k]) * w_total + zsum * w_[k];
  }
  if (with_hessian) {
    for (std::size_t k = 0; k < n; ++k) {
      const double sk = charges_[k] * charges_[k] / 2, ak = std::abs(charges_[k]);
      double* row = hessian.data() + k * n;
      for (std::size_t l = 0; l < n; ++l) {
        const double sl = charges_[l] * charges_[l] / 2, al = std::abs(charges_[l]);
        row[l] += sk * u_[l] + sl * u_[k] + sk * sl * g_ii + ak * w_[l] + al * w_[k];
      }
    }
  }
  return g_total;
}

namespace {

// osmotic and ln a_w from G and the sums of m and m ln gamma:
// sum(m) (phi - 1) = sum m ln gamma - G.
void water_terms(std::span<const double> m, std::span<const double> ln_gamma, double g, double& osmotic,
                 double& ln_aw) {
  double total = 0, weighted = 0;
  for (std::size_t k = 0; k < m.size(); ++k) {
    total += m[k];
    weighted += m[k] * ln_gamma[k];
  }
  osmotic = total > 0 ? 1 + (weighted - g) / total : 1;
  ln_aw = -PITZER_WATER_KG_PER_MOL * (total + weighted - g);
}

// d ln a_w / d m_j = -M_w (1 + sum_i m_i d ln gamma_i / d m_j)
void water_derivatives(std::span<const double> m, std::span<const double> d_ln_gamma, std::span<double> d_ln_aw) {
  const std::size_t n = m.size();
  std::fill(d_ln_aw.begin(), d_ln_aw.end(), 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = d_ln_gamma.data() + i * n;
    for (std::size_t j = 0; j < n; ++j) d_ln_aw[j] += m[i] * row[j];
  }
  for (double& d : d_ln_aw) d *= -PITZER_WATER_KG_PER_MOL;
}

}  // namespace

void pitzer_model::evaluate(std::span<const double> m, std::span<double> ln_gamma, double& osmotic, double& ln_aw) {
  check_sizes(m);
  if (ln_gamma.size() != charges_.size()) throw std::invalid_argument("pitzer_model: ln_gamma of the wrong size");
  const double g = accumulate(m, ln_gamma, {});
  water_terms(m, ln_gamma, g, osmotic, ln_aw);
}

void pitzer_model::derivatives(std::span<const double> m, std::span<double> d_ln_gamma, std::span<double> d_ln_aw) {
  double osmotic = 1, ln_aw = 0;
  evaluate_with_derivatives(m, gradient_, osmotic, ln_aw, d_ln_gamma, d_ln_aw);
}

void pitzer_model::evaluate_with_derivatives(std::span<const double> m, std::span<double> ln_gamma, double& osmotic,
                                             double& ln_aw, std::span<double> d_ln_gamma,
                                             std::span<double> d_ln_aw) {
  check_sizes(m);
  const std::size_t n = charges_.size();
  if (ln_gamma.size() != n) throw std::invalid_argument("pitzer_model: ln_gamma of the wrong size");
  if (d_ln_gamma.size() != n * n || d_ln_aw.size() != n) {
    throw std::invalid_argument("pitzer_model: derivative arrays of the wrong size");
  }
  if (n == 0) {
    osmotic = 1;
    ln_aw = 0;
    return;
  }
  const double g = accumulate(m, ln_gamma, d_ln_gamma);
  water_terms(m, ln_gamma, g, osmotic, ln_aw);
  water_derivatives(m, d_ln_gamma, d_ln_aw);
}

}  // namespace velquar
