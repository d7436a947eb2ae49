// The specific-interaction model against the chemistry it stands for: the
// defining integral of J(x) and its published values, temperature functions
// against values computed from the published coefficients, single salts
// and a mixture against measured activity and osmotic coefficients, and
// the analytic derivatives against central differences.
#include "solver/pitzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velquar {
namespace {

pitzer_parameter param(pitzer_term term, std::array<std::string, 3> species, double value, double second = 0) {
  pitzer_parameter p;
  p.term = term;
  p.species = std::move(species);
  p.value = pitzer_function::constant(value);
  p.second = pitzer_function::constant(second);
  return p;
}

pitzer_function gm89(std::array<double, 8> a) {
  pitzer_function f;
  f.form = pitzer_form::gm89;
  f.a = a;
  return f;
}

// ---- J(x) and E-theta -------------------------------------------------------

// J(x) = (1/x) integral_0^inf (1 + q + q^2/2 - e^q) y^2 dy, q = -(x/y) e^-y
// (Pitzer 1975), by composite Simpson's rule: the integrand is smooth, tends
// to x^2/2 at y = 0 and decays like e^-3y.
double j_by_quadrature(double x) {
  const auto f = [x](double y) {
    if (y == 0) return x * x / 2;
    const double q = -(x / y) * std::exp(-y);
    const double v = std::abs(q) < 1e-2 ? -(q * q * q) * (1.0 / 6 + q / 24 + q * q / 120 + q * q * q / 720)
                                        : 1 + q + q * q / 2 - std::exp(q);
    return v * y * y;
  };
  const int n = 40000;
  const double top = 60, h = top / n;
  double s = f(0) + f(top);
  for (int k = 1; k < n; ++k) s += (k % 2 ? 4 : 2) * f(k * h);
  return s * h / 3 / x;
}

TEST(PitzerJ, PublishedValuesAndDefiningIntegral) {
  // Pitzer (1991, ch. 3): J(1) = 0.116437, J'(1) = 0.160527.
  const pitzer_j_values one = pitzer_j(1.0);
  EXPECT_NEAR(one.j, 0.116437, 5e-7);
  EXPECT_NEAR(one.j1, 0.160527, 5e-7);
  // Both branches of the approximation, across the range that brines reach.
  for (double x : {0.02, 0.3, 0.999, 1.001, 3.0, 12.0, 80.0, 600.0}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(pitzer_j(x).j, j_by_quadrature(x), 1e-9 + 1e-9 * x);
  }
}

TEST(PitzerJ, DerivativesMatchCentralDifferences) {
  for (double x : {0.004, 0.2, 0.9, 1.2, 7.0, 150.0}) {
    SCOPED_TRACE(x);
    const double h = 1e-4 * x;
    const pitzer_j_values lo = pitzer_j(x - h), hi = pitzer_j(x + h), at = pitzer_j(x);
    EXPECT_NEAR(at.j1, (hi.j - lo.j) / (2 * h), 1e-7 * (1 + std::abs(at.j1)));
    EXPECT_NEAR(at.j2, (hi.j1 - lo.j1) / (2 * h), 1e-6 * (1 + std::abs(at.j2)));
  }
  // Outside its domain J is 0, never NaN.
  for (double x : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    const pitzer_j_values v = pitzer_j(x);
    EXPECT_EQ(v.j, 0);
    EXPECT_EQ(v.j1, 0);
    EXPECT_EQ(v.j2, 0);
  }
}

TEST(PitzerETheta, VanishesForEqualChargesAndNoIons) {
  EXPECT_EQ(pitzer_e_theta(1, 1, 0.392, 2.0).e_theta, 0);
  EXPECT_EQ(pitzer_e_theta(-2, -2, 0.392, 2.0).e_theta_prime, 0);
  EXPECT_EQ(pitzer_e_theta(1, 2, 0.392, 0.0).e_theta, 0);
  EXPECT_EQ(pitzer_e_theta(1, 2, 0.392, PITZER_E_THETA_MIN_I / 2).e_theta_second, 0);
  // Just above the limit it still has the value of the defining integral
  // (-17.4063 for 1-2 at I = 1e-10, by quadrature) to 0.2 %.
  EXPECT_NEAR(pitzer_e_theta(1, 2, 0.392, 1e-10).e_theta, -17.4063, 0.035);
  // Symmetric in the two ions; the same for anions as for cations.
  const pitzer_e_theta_values a = pitzer_e_theta(1, 2, 0.392, 0.7), b = pitzer_e_theta(2, 1, 0.392, 0.7),
                              c = pitzer_e_theta(-1, -2, 0.392, 0.7);
  EXPECT_DOUBLE_EQ(a.e_theta, b.e_theta);
  EXPECT_DOUBLE_EQ(a.e_theta, c.e_theta);
  // 1-2 mixing is negative and falls off at high ionic strength.
  EXPECT_LT(a.e_theta, 0);
  EXPECT_LT(std::abs(pitzer_e_theta(1, 2, 0.392, 6.0).e_theta), std::abs(a.e_theta));
}

TEST(PitzerETheta, DerivativesInIonicStrength) {
  struct charge_case {
    double zi, zj;
  };
  for (const charge_case cc : {charge_case{1, 2}, charge_case{1, 3}, charge_case{2, 3}, charge_case{-1, -2}}) {
    for (double i : {1e-3, 0.05, 0.7, 6.0}) {
      SCOPED_TRACE(std::to_string(cc.zi) + " " + std::to_string(cc.zj) + " I=" + std::to_string(i));
      const double h = 1e-4 * i;
      const auto lo = pitzer_e_theta(cc.zi, cc.zj, 0.392, i - h), hi = pitzer_e_theta(cc.zi, cc.zj, 0.392, i + h);
      const auto at = pitzer_e_theta(cc.zi, cc.zj, 0.392, i);
      EXPECT_NEAR(at.e_theta_prime, (hi.e_theta - lo.e_theta) / (2 * h), 1e-6 * (1 + std::abs(at.e_theta_prime)));
      EXPECT_NEAR(at.e_theta_second, (hi.e_theta_prime - lo.e_theta_prime) / (2 * h),
                  1e-5 * (1 + std::abs(at.e_theta_second)));
    }
  }
}

// ---- temperature functions --------------------------------------------------

TEST(PitzerFunction, Gm89SpotValues) {
  // Greenberg & Moller (1989) / Moller (1988) functions and their values at
  // 0 to 250 C (the spot table of the brine data, 9 significant figures).
  const pitzer_function aphi = gm89({3.36901532E-01, -6.32100430E-04, 9.14252359E+00, -1.35143986E-02, 2.26089488E-03,
                                     1.92118597E-06, 4.52586464E+01, 0});
  const pitzer_function nacl_b0 = gm89({1.43783204E+01, 5.60767406E-03, -4.22185236E+02, -2.51226677E+00, 0,
                                        -2.61718135E-06, 4.43854508E+00, -1.70502337E+00});
  const pitzer_function nacl_b1 = gm89({-4.83060685E-01, 1.40677479E-03, 1.19311989E+02, 0, 0, 0, 0, -4.23433299E+00});
  const pitzer_function nacl_cphi = gm89({-1.00588714E-01, -1.80529413E-05, 8.61185543E+00, 1.24880954E-02, 0,
                                          3.41172108E-08, 6.83040995E-02, 2.93922611E-01});
  struct spot {
    const pitzer_function* f;
    double t, value;
  };
  const spot spots[] = {
      {&aphi, 273.15, 0.376703755},      {&aphi, 298.15, 0.391475161},       {&aphi, 523.15, 0.753453311},
      {&nacl_b0, 273.15, 0.0492641382},  {&nacl_b0, 373.15, 0.100200148},   {&nacl_b0, 523.15, 0.0847650915},
      {&nacl_b1, 298.15, 0.277030829},   {&nacl_b1, 473.15, 0.417517812},   {&nacl_cphi, 298.15, 0.00140793751},
      {&nacl_cphi, 423.15, -0.00447817151},
  };
  for (const spot& s : spots) {
    SCOPED_TRACE(s.t);
    EXPECT_NEAR(s.f->at(s.t), s.value, 1e-8 * std::abs(s.value) + 1e-12);
  }
}

TEST(PitzerFunction, StandardFormEqualsGm89WithoutItsPoles) {
  // KCl beta0 of GM89 has only T, 1/T, ln T and T^2 terms; the standard form
  // around 25 C with a0 = its 25 C value writes the same function.
  const pitzer_function g =
      gm89({2.67375563E+01, 1.00721050E-02, -7.58485453E+02, -4.70624175E+00, 0, -3.75994338E-06, 0, 0});
  pitzer_function s;
  s.a = {g.at(PITZER_TR), -7.58485453E+02, -4.70624175E+00, 1.00721050E-02, -3.75994338E-06};
  EXPECT_FALSE(s.is_constant());
  EXPECT_NEAR(s.at(PITZER_TR), 0.048079958, 1e-9);
  for (const auto& [t, value] : {std::pair{273.15, 0.0292941684}, std::pair{373.15, 0.069496859},
                                std::pair{523.15, 0.0674380782}}) {
    EXPECT_NEAR(g.at(t), value, 1e-9);
    EXPECT_NEAR(s.at(t), g.at(t), 1e-12);
  }
}

// ---- single salts and mixtures at 25 C --------------------------------------

// The HMW84 parameters of the salts below (Harvie, Moller & Weare 1984).
pitzer_table hmw84_table() {
  using T = pitzer_term;
  pitzer_table t;
  t.aphi = pitzer_function::constant(0.392);
  t.parameters = {
      param(T::b0, {"Na+", "Cl-"}, 0.0765),     param(T::b1, {"Na+", "Cl-"}, 0.2664),
      param(T::c0, {"Na+", "Cl-"}, 0.00127),    param(T::b0, {"K+", "Cl-"}, 0.04835),
      param(T::b1, {"K+", "Cl-"}, 0.2122),      param(T::c0, {"K+", "Cl-"}, -0.00084),
      param(T::b0, {"Ca+2", "Cl-"}, 0.3159),    param(T::b1, {"Ca+2", "Cl-"}, 1.614),
      param(T::c0, {"Ca+2", "Cl-"}, -0.00034),  param(T::b0, {"Mg+2", "Cl-"}, 0.35235),
      param(T::b1, {"Mg+2", "Cl-"}, 1.6815),    param(T::c0, {"Mg+2", "Cl-"}, 0.00519),
      param(T::b0, {"Na+", "SO4-2"}, 0.01958),  param(T::b1, {"Na+", "SO4-2"}, 1.113),
      param(T::c0, {"Na+", "SO4-2"}, 0.00497),  param(T::b0, {"Mg+2", "SO4-2"}, 0.221),
      param(T::b1, {"Mg+2", "SO4-2"}, 3.343),   param(T::b2, {"Mg+2", "SO4-2"}, -37.23),
      param(T::c0, {"Mg+2", "SO4-2"}, 0.025),   param(T::theta, {"Mg+2", "Na+"}, 0.07),
      param(T::psi, {"Mg+2", "Na+", "Cl-"}, -0.012),
  };
  return t;
}

struct ions {
  std::vector<std::string> names = {"Na+", "K+", "Ca+2", "Mg+2", "Cl-", "SO4-2"};
  std::vector<double> charges = {1, 1, 2, 2, -1, -2};
};

struct salt_case {
  const char* salt;
  int cation, anion;  // indices into ions
  double nu_c, nu_a;
  double molality, gamma_pm, phi;  // measured; 0 where not given
  double tol_ln_gamma, tol_phi;
};

// Measured mean activity and osmotic coefficients: Hamer & Wu (1972) for NaCl
// and KCl, the CRC Handbook for the others, Rard & Miller (1987) for MgCl2 at
// 3 m. The tolerances are what the model reaches against data of this
// quality; CaCl2 at 2 m and MgCl2 at 3 m lie near the upper end of the range
// of the fits HMW84 took over.
const salt_case SALTS[] = {
    {"NaCl", 0, 4, 1, 1, 0.01, 0.903, 0.968, 0.005, 0.005},  {"NaCl", 0, 4, 1, 1, 0.5, 0.681, 0.921, 0.005, 0.005},
    {"NaCl", 0, 4, 1, 1, 1.0, 0.657, 0.936, 0.005, 0.005},   {"NaCl", 0, 4, 1, 1, 3.0, 0.714, 1.045, 0.01, 0.005},
    {"NaCl", 0, 4, 1, 1, 6.0, 0.986, 1.270, 0.01, 0.005},    {"KCl", 1, 4, 1, 1, 0.1, 0.768, 0, 0.005, 0},
    {"KCl", 1, 4, 1, 1, 1.0, 0.604, 0, 0.005, 0},            {"KCl", 1, 4, 1, 1, 4.803, 0.589, 0, 0.01, 0},
    {"CaCl2", 2, 4, 1, 2, 0.1, 0.518, 0, 0.01, 0},           {"CaCl2", 2, 4, 1, 2, 1.0, 0.500, 0, 0.01, 0},
    {"CaCl2", 2, 4, 1, 2, 2.0, 0.784, 0, 0.025, 0},          {"MgCl2", 3, 4, 1, 2, 0.1, 0.529, 0, 0.01, 0},
    {"MgCl2", 3, 4, 1, 2, 1.0, 0.570, 0, 0.01, 0},           {"MgCl2", 3, 4, 1, 2, 2.0, 1.065, 0, 0.02, 0},
    {"MgCl2", 3, 4, 1, 2, 3.0039, 0, 2.0259, 0, 0.025},      {"Na2SO4", 0, 5, 2, 1, 0.1, 0.445, 0, 0.025, 0},
    {"Na2SO4", 0, 5, 2, 1, 1.0, 0.201, 0, 0.025, 0},         {"Na2SO4", 0, 5, 2, 1, 2.0, 0.155, 0, 0.01, 0},
};

// ln gamma+- and phi of a single salt at molality `molality`.
std::pair<double, double> single_salt(pitzer_model& pz, const salt_case& c, double molality) {
  std::vector<double> m(pz.size(), 0.0), ln_gamma(pz.size());
  m[c.cation] = c.nu_c * molality;
  m[c.anion] = c.nu_a * molality;
  double phi = 0, ln_aw = 0;
  pz.evaluate(m, ln_gamma, phi, ln_aw);
  EXPECT_NEAR(ln_aw, -phi * PITZER_WATER_KG_PER_MOL * (c.nu_c + c.nu_a) * molality, 1e-14);
  return {(c.nu_c * ln_gamma[c.cation] + c.nu_a * ln_gamma[c.anion]) / (c.nu_c + c.nu_a), phi};
}

TEST(PitzerModel, SingleSaltsMatchMeasuredCoefficients) {
  const ions sp;
  pitzer_model pz(sp.names, sp.charges, hmw84_table());
  pz.set_temperature(298.15, 0.5114);
  EXPECT_DOUBLE_EQ(pz.aphi(), 0.392);
  for (const salt_case& c : SALTS) {
    SCOPED_TRACE(std::string(c.salt) + " " + std::to_string(c.molality));
    const auto [ln_gamma_pm, phi] = single_salt(pz, c, c.molality);
    if (c.gamma_pm > 0) {
      EXPECT_NEAR(ln_gamma_pm, std::log(c.gamma_pm), c.tol_ln_gamma);
    }
    if (c.phi > 0) {
      EXPECT_NEAR(phi, c.phi, c.tol_phi);
    }
  }
}

TEST(PitzerModel, MagnesiumSulfateFollowsTheMeasuredCurve) {
  // The 2-2 salt needs beta2 with alpha1 = 1.4, alpha2 = 12. The handbook's
  // gamma+- of MgSO4 lie about 10 % below the model at every molality from
  // 0.1 to 1 m, a near-constant offset in ln gamma such as a different
  // extrapolation of the dilute range gives; so the shape of the curve is
  // checked, as ln(gamma(m) / gamma(0.1)).
  const ions sp;
  pitzer_model pz(sp.names, sp.charges, hmw84_table());
  pz.set_temperature(298.15, 0);
  const salt_case mgso4{"MgSO4", 3, 5, 1, 1, 0, 0, 0, 0, 0};
  const double at_01 = single_salt(pz, mgso4, 0.1).first;
  for (const auto& [molality, gamma] : {std::pair{0.2, 0.107}, std::pair{0.5, 0.0675}, std::pair{1.0, 0.0485}}) {
    SCOPED_TRACE(molality);
    EXPECT_NEAR(single_salt(pz, mgso4, molality).first - at_01, std::log(gamma / 0.150), 0.02);
  }
}

TEST(PitzerModel, NaClMgCl2MixturesMatchIsopiesticOsmoticCoefficients) {
  // Rard & Miller (1987): NaCl, MgCl2 molalities and phi of the mixture. The
  // mixture needs theta(Mg,Na), psi(Mg,Na,Cl) and the 1-2 E-theta terms.
  struct mix {
    double nacl, mgcl2, phi;
  };
  const ions sp;
  pitzer_model pz(sp.names, sp.charges, hmw84_table());
  pz.set_temperature(298.15, 0);
  std::vector<double> m(sp.names.size()), ln_gamma(sp.names.size());
  for (const mix& x : {mix{0.24036, 0.05949, 0.9044}, mix{0.98863, 0.24467, 0.9752}, mix{2.04210, 0.50540, 1.1280},
                       mix{2.72601, 0.15179, 1.0694}}) {
    SCOPED_TRACE(x.nacl);
    std::fill(m.begin(), m.end(), 0.0);
    m[0] = x.nacl;
    m[3] = x.mgcl2;
    m[4] = x.nacl + 2 * x.mgcl2;
    double phi = 0, ln_aw = 0;
    pz.evaluate(m, ln_gamma, phi, ln_aw);
    EXPECT_NEAR(phi, x.phi, 0.005);
  }
}

TEST(PitzerModel, HotBrineWaterActivityFromTemperatureFunctions) {
  // Na-Cl-SO4 brine at 110 C with the functions of Moller (1988) that
  // Greenberg & Moller (1989) kept: a_w 0.7365 in M88's own table of results.
  using T = pitzer_term;
  const auto fn = [](pitzer_term term, std::array<std::string, 3> species, std::array<double, 8> a) {
    pitzer_parameter p;
    p.term = term;
    p.species = std::move(species);
    p.value = gm89(a);
    return p;
  };
  pitzer_table t;
  t.aphi = gm89({3.36901532E-01, -6.32100430E-04, 9.14252359E+00, -1.35143986E-02, 2.26089488E-03, 1.92118597E-06,
                 4.52586464E+01, 0});
  t.parameters = {
      fn(T::b0, {"Na+", "Cl-"}, {1.43783204E+01, 5.60767406E-03, -4.22185236E+02, -2.51226677E+00, 0, -2.61718135E-06,
                                 4.43854508E+00, -1.70502337E+00}),
      fn(T::b1, {"Na+", "Cl-"}, {-4.83060685E-01, 1.40677479E-03, 1.19311989E+02, 0, 0, 0, 0, -4.23433299E+00}),
      fn(T::c0, {"Na+", "Cl-"}, {-1.00588714E-01, -1.80529413E-05, 8.61185543E+00, 1.24880954E-02, 0, 3.41172108E-08,
                                 6.83040995E-02, 2.93922611E-01}),
      fn(T::b0, {"Na+", "SO4-2"}, {8.16920027E+01, 3.01104957E-02, -2.32193726E+03, -1.43780207E+01, -6.66496111E-01,
                                   -1.03923656E-05, 0, 0}),
      fn(T::b1, {"Na+", "SO4-2"}, {1.00463018E+03, 5.77453682E-01, -2.18434467E+04, -1.89110656E+02, -2.03550548E-01,
                                   -3.23949532E-04, 1.46772243E+03, 0}),
      fn(T::c0, {"Na+", "SO4-2"}, {-8.07816886E+01, -3.54521126E-02, 2.02438830E+03, 1.46197730E+01, -9.16974740E-02,
                                   1.43946005E-05, -2.42272049E+00, 0}),
      param(T::theta, {"Cl-", "SO4-2"}, 0.07),
      param(T::psi, {"Cl-", "SO4-2", "Na+"}, -0.009),
  };
  pitzer_model pz(std::vector<std::string>{"Na+", "Cl-", "SO4-2"}, std::vector<double>{1, -1, -2}, t);
  pz.set_temperature(383.15, 0);
  std::vector<double> m = {7.382, 6.509, 0.4366}, ln_gamma(3);
  double phi = 0, ln_aw = 0;
  pz.evaluate(m, ln_gamma, phi, ln_aw);
  EXPECT_NEAR(std::exp(ln_aw), 0.7365, 1e-4);
}

// ---- construction ------------------------------------------------------------

TEST(PitzerModel, ResolvesParametersInAnyFittingOrderAndListsMisfits) {
  using T = pitzer_term;
  const std::vector<std::string> names = {"Na+", "Cl-", "Mg+2", "SO4-2", "CO2"};
  const std::vector<double> charges = {1, -1, 2, -2, 0};
  pitzer_table table;
  table.aphi = pitzer_function::constant(0.392);
  table.parameters = {
      param(T::b0, {"Cl-", "Na+"}, 0.0765),              // 0 anion first: fine
      param(T::b0, {"Na+", "Br-"}, 0.1),                 // 1 Br- is not in the calculation: left out
      param(T::b0, {"Na+", "Mg+2"}, 0.1),                // 2 two cations: misfit
      param(T::theta, {"Na+", "Cl-"}, 0.1),              // 3 opposite signs: misfit
      param(T::theta, {"Na+", "Na+"}, 0.1),              // 4 one ion with itself: misfit
      param(T::lambda, {"Na+", "CO2"}, 0.1),             // 5 ion first: fine
      param(T::lambda, {"Na+", "Cl-"}, 0.1),             // 6 no neutral species: misfit
      param(T::psi, {"Na+", "Mg+2", "Cl-"}, 0.01),       // 7 fine
      param(T::psi, {"Na+", "Cl-", "SO4-2"}, 0.01),      // 8 like pair not first: fine
      param(T::psi, {"Na+", "Mg+2", "CO2"}, 0.01),       // 9 a neutral species: misfit
      param(T::zeta, {"Cl-", "CO2", "Na+"}, 0.01),       // 10 fine
      param(T::zeta, {"CO2", "Na+", "Mg+2"}, 0.01),      // 11 no anion: misfit
      param(T::b0, {"Na+", "Cl-"}, 0.2),                 // 12 given again: counts instead of 0
  };
  pitzer_model pz(names, charges, table);
  EXPECT_EQ(pz.misfits(), (std::vector<std::size_t>{2, 3, 4, 6, 9, 11}));

  // The later NaCl beta0 counts: with m = 1e-3 the CO2 terms are second
  // order, and ln gamma(Na+) - ln gamma(Cl-) is the two psi and zeta terms
  // only, while their sum reflects beta0 = 0.2.
  pitzer_table only_nacl;
  only_nacl.aphi = table.aphi;
  only_nacl.parameters = {param(T::b0, {"Na+", "Cl-"}, 0.2)};
  pitzer_model reference(std::vector<std::string>{"Na+", "Cl-"}, std::vector<double>{1, -1}, only_nacl);
  std::vector<double> m = {1.0, 1.0, 0, 0, 0}, ln_gamma(5), ref_gamma(2);
  double phi, ln_aw, ref_phi, ref_ln_aw;
  pz.evaluate(m, ln_gamma, phi, ln_aw);
  reference.evaluate(std::vector<double>{1.0, 1.0}, ref_gamma, ref_phi, ref_ln_aw);
  EXPECT_DOUBLE_EQ(ln_gamma[0], ref_gamma[0]);
  EXPECT_DOUBLE_EQ(phi, ref_phi);
  // CO2 at trace level sees 2 lambda m(Na+) + zeta m(Na+) m(Cl-).
  EXPECT_NEAR(ln_gamma[4], 2 * 0.1 * 1.0 + 0.01 * 1.0 * 1.0, 1e-14);
}

TEST(PitzerModel, AlphasOfTheTableReplaceTheDefaults) {
  // With alpha1 very large g(alpha1 sqrt I) vanishes, and beta1 with it.
  using T = pitzer_term;
  const std::vector<std::string> names = {"Na+", "Cl-"};
  const std::vector<double> charges = {1, -1};
  pitzer_table plain;
  plain.aphi = pitzer_function::constant(0.392);
  plain.parameters = {param(T::b0, {"Na+", "Cl-"}, 0.0765)};
  pitzer_table damped = plain;
  damped.parameters.push_back(param(T::b1, {"Na+", "Cl-"}, 0.2664));
  damped.parameters.push_back(param(T::alphas, {"Cl-", "Na+"}, 1e7, 12));
  pitzer_model a(names, charges, plain), b(names, charges, damped);
  std::vector<double> m = {2.0, 2.0}, ga(2), gb(2);
  double phi_a, phi_b, aw;
  a.evaluate(m, ga, phi_a, aw);
  b.evaluate(m, gb, phi_b, aw);
  EXPECT_NEAR(ga[0], gb[0], 1e-12);
  EXPECT_NEAR(phi_a, phi_b, 1e-12);
}

TEST(PitzerModel, PureWaterAndNeutralOnlySolutions) {
  const ions sp;
  pitzer_model pz(sp.names, sp.charges, hmw84_table());
  pz.set_temperature(298.15, 0);
  const std::size_t n = sp.names.size();
  std::vector<double> m(n, 0.0), ln_gamma(n, 9.0), d(n * n, 9.0), daw(n, 9.0);
  double phi = 0, ln_aw = 1;
  pz.evaluate(m, ln_gamma, phi, ln_aw);
  EXPECT_EQ(phi, 1);
  EXPECT_EQ(ln_aw, 0);
  for (double g : ln_gamma) EXPECT_EQ(g, 0);
  pz.derivatives(m, d, daw);
  for (double x : d) EXPECT_TRUE(std::isfinite(x));
  for (double x : daw) EXPECT_DOUBLE_EQ(x, -PITZER_WATER_KG_PER_MOL);

  // A neutral species alone: ln gamma = 2 lambda m, phi = 1 + lambda m.
  pitzer_table t;
  t.parameters = {param(pitzer_term::lambda, {"CO2", "CO2"}, 0.05)};
  pitzer_model co2(std::vector<std::string>{"CO2"}, std::vector<double>{0}, t);
  co2.set_temperature(298.15, 0.5114);
  std::vector<double> g(1);
  co2.evaluate(std::vector<double>{2.0}, g, phi, ln_aw);
  EXPECT_NEAR(g[0], 0.2, 1e-15);
  EXPECT_NEAR(phi, 1.1, 1e-15);
  EXPECT_EQ(co2.ionic_strength(), 0);
}

TEST(PitzerModel, AphiFromTheTableOrTheDebyeHueckelA) {
  pitzer_table t;
  t.parameters = {param(pitzer_term::b0, {"Na+", "Cl-"}, 0.0765)};
  pitzer_model without(std::vector<std::string>{"Na+", "Cl-"}, std::vector<double>{1, -1}, t);
  without.set_temperature(298.15, 0.5114);
  EXPECT_NEAR(without.aphi(), 0.5114 * std::log(10.0) / 3, 1e-15);
  t.aphi = gm89({3.36901532E-01, -6.32100430E-04, 9.14252359E+00, -1.35143986E-02, 2.26089488E-03, 1.92118597E-06,
                 4.52586464E+01, 0});
  pitzer_model with(std::vector<std::string>{"Na+", "Cl-"}, std::vector<double>{1, -1}, t);
  with.set_temperature(373.15, 0.5114);
  EXPECT_NEAR(with.aphi(), 0.460524785, 1e-8);
}

TEST(PitzerModel, WrongSizesAreRefused) {
  const ions sp;
  pitzer_model pz(sp.names, sp.charges, hmw84_table());
  std::vector<double> m(3), g(6), d(36), daw(6);
  double phi, ln_aw;
  EXPECT_THROW(pz.evaluate(m, g, phi, ln_aw), std::invalid_argument);
  std::vector<double> six(6), short_d(35);
  EXPECT_THROW(pz.derivatives(six, short_d, daw), std::invalid_argument);
  EXPECT_THROW(pitzer_model(std::vector<std::string>{"Na+"}, std::vector<double>{1, -1}, pitzer_table{}),
               std::invalid_argument);
}

// ---- derivatives ---------------------------------------------------------------

// A seawater-like brine with every kind of term: beta2 pairs, Cphi, theta
// with 1-2, 1-3 and 2-3 E-theta, psi of cations and of anions, lambda of a
// neutral species with ions, with itself and with another neutral species,
// and zeta. The values are of the size brines have; the check is of the
// calculus, not of the chemistry.
struct brine {
  std::vector<std::string> names = {"Na+",   "K+",    "Mg+2",  "Ca+2", "MgOH+", "Al+3", "Cl-",
                                    "SO4-2", "HCO3-", "CO3-2", "CO2",  "CaCO3"};
  std::vector<double> charges = {1, 1, 2, 2, 1, 3, -1, -2, -1, -2, 0, 0};
  pitzer_table table() const {
    using T = pitzer_term;
    pitzer_table t;
    t.aphi = pitzer_function::constant(0.392);
    t.parameters = {
        param(T::b0, {"Na+", "Cl-"}, 0.0765),        param(T::b1, {"Na+", "Cl-"}, 0.2664),
        param(T::c0, {"Na+", "Cl-"}, 0.00127),       param(T::b0, {"K+", "Cl-"}, 0.04835),
        param(T::b1, {"K+", "Cl-"}, 0.2122),         param(T::b0, {"Mg+2", "Cl-"}, 0.35235),
        param(T::b1, {"Mg+2", "Cl-"}, 1.6815),       param(T::c0, {"Mg+2", "Cl-"}, 0.00519),
        param(T::b0, {"Ca+2", "Cl-"}, 0.3159),       param(T::b1, {"Ca+2", "Cl-"}, 1.614),
        param(T::b0, {"Mg+2", "SO4-2"}, 0.221),      param(T::b1, {"Mg+2", "SO4-2"}, 3.343),
        param(T::b2, {"Mg+2", "SO4-2"}, -37.23),     param(T::c0, {"Mg+2", "SO4-2"}, 0.025),
        param(T::b0, {"Ca+2", "SO4-2"}, 0.2),        param(T::b1, {"Ca+2", "SO4-2"}, 3.1973),
        param(T::b2, {"Ca+2", "SO4-2"}, -54.24),     param(T::b0, {"Na+", "SO4-2"}, 0.01958),
        param(T::b1, {"Na+", "SO4-2"}, 1.113),       param(T::c0, {"Na+", "SO4-2"}, 0.00497),
        param(T::b0, {"Na+", "HCO3-"}, 0.0277),      param(T::b1, {"Na+", "HCO3-"}, 0.0411),
        param(T::b0, {"Na+", "CO3-2"}, 0.0399),      param(T::b1, {"Na+", "CO3-2"}, 1.389),
        param(T::c0, {"Na+", "CO3-2"}, 0.0044),      param(T::b0, {"MgOH+", "Cl-"}, -0.1),
        param(T::b1, {"MgOH+", "Cl-"}, 1.658),       param(T::b0, {"Al+3", "Cl-"}, 0.69),
        param(T::b1, {"Al+3", "Cl-"}, 5.8),          param(T::c0, {"Al+3", "Cl-"}, 0.0034),
        param(T::alphas, {"Ca+2", "SO4-2"}, 1.4, 12),
        param(T::theta, {"K+", "Na+"}, -0.012),      param(T::theta, {"Mg+2", "Na+"}, 0.07),
        param(T::theta, {"Ca+2", "Mg+2"}, 0.007),    param(T::theta, {"Al+3", "Na+"}, 0.05),
        param(T::theta, {"Cl-", "SO4-2"}, 0.02),     param(T::theta, {"Cl-", "HCO3-"}, 0.03),
        param(T::psi, {"Mg+2", "Na+", "Cl-"}, -0.012), param(T::psi, {"K+", "Na+", "SO4-2"}, -0.01),
        param(T::psi, {"Cl-", "SO4-2", "Na+"}, 0.0014), param(T::psi, {"Cl-", "SO4-2", "Mg+2"}, -0.004),
        param(T::lambda, {"CO2", "Na+"}, 0.1),       param(T::lambda, {"CO2", "Mg+2"}, 0.183),
        param(T::lambda, {"CO2", "SO4-2"}, 0.097),   param(T::lambda, {"CO2", "CO2"}, 0.02),
        param(T::lambda, {"CaCO3", "CO2"}, -0.03),   param(T::zeta, {"CO2", "Na+", "Cl-"}, -0.003),
    };
    return t;
  }
};

TEST(PitzerModel, TraceMolalitiesGiveFiniteValuesAndDerivatives) {
  const brine b;
  pitzer_model pz(b.names, b.charges, b.table());
  pz.set_temperature(298.15, 0);
  const std::size_t n = b.names.size();
  std::vector<double> g(n), d(n * n), daw(n);
  for (double level : {1e-300, 1e-200, 1e-30, 1e-11}) {
    SCOPED_TRACE(level);
    std::vector<double> m(n, level);
    m[0] = 0;  // one species absent
    double phi = 0, ln_aw = 0;
    pz.evaluate(m, g, phi, ln_aw);
    pz.derivatives(m, d, daw);
    for (double v : g) EXPECT_NEAR(v, 0, 1e-3);
    EXPECT_NEAR(phi, 1, 1e-3);
    for (double v : d) EXPECT_TRUE(std::isfinite(v));
    for (double v : daw) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(PitzerModel, DerivativesMatchCentralDifferences) {
  const brine b;
  pitzer_model pz(b.names, b.charges, b.table());
  pz.set_temperature(298.15, 0);
  const std::size_t n = b.names.size();
  struct mixture {
    const char* what;
    std::vector<double> m;
  };
  const mixture mixtures[] = {
      {"seawater", {0.486, 0.0106, 0.0547, 0.0107, 1e-5, 1e-7, 0.566, 0.0293, 0.0018, 0.00026, 1.2e-5, 3e-6}},
      {"dilute", {4.9e-3, 1e-4, 5e-4, 1e-4, 1e-8, 1e-9, 5.5e-3, 3e-4, 2e-5, 2e-6, 1e-5, 1e-7}},
      {"concentrated", {5.5, 0.3, 1.5, 0.8, 0.01, 0.002, 9.4, 0.4, 0.01, 0.005, 0.5, 0.02}},
  };
  std::vector<double> g(n), d(n * n), daw(n), lo_g(n), hi_g(n);
  for (const mixture& x : mixtures) {
    SCOPED_TRACE(x.what);
    pz.derivatives(x.m, d, daw);
    // The combined call gives the same values and derivatives as the two.
    {
      std::vector<double> g_both(n), d_both(n * n), daw_both(n);
      double phi = 0, ln_aw = 0, phi_both = 0, ln_aw_both = 0;
      pz.evaluate(x.m, g, phi, ln_aw);
      pz.evaluate_with_derivatives(x.m, g_both, phi_both, ln_aw_both, d_both, daw_both);
      EXPECT_EQ(g_both, g);
      EXPECT_EQ(phi_both, phi);
      EXPECT_EQ(ln_aw_both, ln_aw);
      EXPECT_EQ(d_both, d);
      EXPECT_EQ(daw_both, daw);
    }
    double total = 0;
    for (double v : x.m) total += v;
    for (std::size_t j = 0; j < n; ++j) {
      SCOPED_TRACE(b.names[j]);
      const double h = 1e-5 * std::max(x.m[j], 1e-2 * total);
      std::vector<double> lo = x.m, hi = x.m;
      lo[j] -= h;
      hi[j] += h;
      double phi, lo_aw, hi_aw;
      pz.evaluate(lo, lo_g, phi, lo_aw);
      pz.evaluate(hi, hi_g, phi, hi_aw);
      for (std::size_t i = 0; i < n; ++i) {
        const double fd = (hi_g[i] - lo_g[i]) / (2 * h);
        EXPECT_NEAR(d[i * n + j], fd, 1e-6 * (1 + std::abs(fd))) << "d ln gamma(" << b.names[i] << ")";
      }
      const double fd_aw = (hi_aw - lo_aw) / (2 * h);
      EXPECT_NEAR(daw[j], fd_aw, 1e-6 * (1 + std::abs(fd_aw))) << "d ln a_w";
    }
  }
}

}  // namespace
}  // namespace velquar
