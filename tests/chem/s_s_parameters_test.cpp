// Guggenheim parameters of binary solid solutions: each input form against
// the thermodynamics it stands for (round trips through the activity
// coefficients, the spinodal and the binodal), the temperature scaling, and
// the derivative terms of the component activities.
#include <gtest/gtest.h>

#include <cmath>

#include "chem/s_s_parameters.h"
#include "solver/solver.h"

namespace velquar {
namespace {

constexpr double R = S_S_GAS_CONSTANT;

s_s binary(int form, double p0, double p1, double p2 = 0, double p3 = 0, double tk = 298.15) {
  s_s s;
  s.name = "CaMnCO3";
  s.input_case = form;
  s.p[0] = p0;
  s.p[1] = p1;
  s.p[2] = p2;
  s.p[3] = p3;
  s.tk = tk;
  s.components.resize(2);
  return s;
}

// ln activity of component 1 and 2 at mole fraction x of component 2.
double ln_a1(const s_s& s, double x) { return std::log(1 - x) + s_s_ln_lambda1(s.a0, s.a1, x); }
double ln_a2(const s_s& s, double x) { return std::log(x) + s_s_ln_lambda2(s.a0, s.a1, x); }

TEST(SolidSolutionParameters, SimpleFormsGiveTheirGuggenheimCoefficients) {
  CollectingReporter report;
  const double rt = R * 298.15;
  struct Case {
    int form;
    double p0, p1, a0, a1;
  } cases[] = {
      {0, 2.5, -0.3, 2.5, -0.3},                     // dimensionless
      {7, 4.0, 1.0, 4.0 / rt, 1.0 / rt},             // kJ/mol
      {8, 6.0, 2.0, 4.0 / rt, 2.0 / rt},             // Thompson-Waldbaum: (Wg2 + Wg1)/2, (Wg2 - Wg1)/2
      {9, 1.2, 0.8, 1.2 + 0.75 * 0.8, 0.25 * 0.8},   // Margules alpha2, alpha3
  };
  for (const Case& c : cases) {
    s_s s = binary(c.form, c.p0, c.p1);
    convert_s_s_parameters(s, 0, 0, report);
    EXPECT_NEAR(s.a0, c.a0, 1e-12) << c.form;
    EXPECT_NEAR(s.a1, c.a1, 1e-12) << c.form;
    EXPECT_NEAR(s.ag0, c.a0 * rt, 1e-12) << c.form;
    EXPECT_NEAR(s.ag1, c.a1 * rt, 1e-12) << c.form;
  }
  EXPECT_EQ(report.input_error_count, 0);
}

TEST(SolidSolutionParameters, KilojoulesKeepTheirEnergyAtOtherTemperatures) {
  CollectingReporter report;
  s_s s = binary(7, 4.0, 1.0);
  convert_s_s_parameters(s, -8.48, -10.08, report);
  s_s_at_temperature(s, 350.0, -8.7, -10.3, false, report);
  EXPECT_NEAR(s.a0, 4.0 / (R * 350.0), 1e-12);
  EXPECT_NEAR(s.a1, 1.0 / (R * 350.0), 1e-12);
  EXPECT_DOUBLE_EQ(s.tk, 350.0);
}

TEST(SolidSolutionParameters, ActivityCoefficientsRoundTrip) {
  CollectingReporter report;
  const double a0 = 1.7, a1 = -0.4, x_a = 0.1, x_b = 0.9;
  // g_a: component 2 at x_a; g_b: component 1 at x_b.
  const double g_a = std::exp(s_s_ln_lambda2(a0, a1, x_a)), g_b = std::exp(s_s_ln_lambda1(a0, a1, x_b));
  s_s s = binary(1, g_a, g_b, x_a, x_b);
  convert_s_s_parameters(s, 0, 0, report);
  EXPECT_NEAR(s.a0, a0, 1e-10);
  EXPECT_NEAR(s.a1, a1, 1e-10);
}

TEST(SolidSolutionParameters, MiscibilityAndSpinodalGapsRoundTrip) {
  CollectingReporter report;
  // A gap given by its edges is found again at the same temperature, and
  // both components have equal activities at the two edges.
  s_s gap = binary(3, 0.1, 0.85);
  convert_s_s_parameters(gap, -8.48, -10.08, report);
  s_s_at_temperature(gap, 298.15, -8.48, -10.08, false, report);
  ASSERT_TRUE(gap.miscibility);
  EXPECT_NEAR(gap.xb1, 0.1, 1e-5);
  EXPECT_NEAR(gap.xb2, 0.85, 1e-5);
  EXPECT_NEAR(ln_a1(gap, gap.xb1), ln_a1(gap, gap.xb2), 1e-6);
  EXPECT_NEAR(ln_a2(gap, gap.xb1), ln_a2(gap, gap.xb2), 1e-6);

  // Spinodal edges: the curvature of the free energy of mixing vanishes there.
  s_s sp = binary(4, 0.2, 0.7);
  convert_s_s_parameters(sp, 0, 0, report);
  for (double x : {0.2, 0.7}) {
    const double curvature = 1 / (x * (1 - x)) - 2 * sp.a0 + sp.a1 * (6 - 12 * x);
    EXPECT_NEAR(curvature, 0, 1e-9) << x;
  }
  EXPECT_EQ(report.input_error_count, 0);
}

TEST(SolidSolutionParameters, CriticalPointOfASymmetricSolution) {
  CollectingReporter report;
  // Thompson with Wg2 = Wg1: symmetric, critical at x = 0.5 and Tc = ag0 / 2R.
  s_s s = binary(8, 5.0, 5.0);
  convert_s_s_parameters(s, 0, 0, report);
  EXPECT_EQ(s.ag1, 0);
  s_s c = binary(5, 0.5, 5.0 / (2 * R));
  convert_s_s_parameters(c, 0, 0, report);
  EXPECT_NEAR(c.ag0, 5.0, 1e-9);
  EXPECT_NEAR(c.ag1, 0, 1e-12);
  // Below Tc the gap opens symmetrically; above it there is none.
  s_s_at_temperature(s, 250.0, 0, 0, false, report);
  ASSERT_TRUE(s.miscibility);
  EXPECT_NEAR(s.xb1 + s.xb2, 1.0, 1e-6);
  s_s_at_temperature(s, 320.0, 0, 0, false, report);
  EXPECT_FALSE(s.miscibility);
  // An ideal solution given in kJ/mol has no gap at any temperature.
  s_s ideal = binary(7, 0, 0);
  convert_s_s_parameters(ideal, 0, 0, report);
  s_s_at_temperature(ideal, 100.0, 0, 0, false, report);
  EXPECT_FALSE(ideal.miscibility);
  EXPECT_FALSE(ideal.spinodal);
}

TEST(SolidSolutionParameters, ImpossibleParametersAreInputErrorsNotNaN) {
  struct Case {
    int form;
    double p0, p1, p2, p3;
  } cases[] = {
      {3, 0.0, 0.5, 0, 0},       // log of a zero mole fraction
      {4, 0.5, 0.5, 0, 0},       // a spinodal gap of zero width
      {5, 0.0, 300, 0, 0},       // critical point at x = 0
      {6, 0.5, -8, 0, 0},        // alyotropic point at x = 0.5
      {1, -1, -1, 0.3, 0.6},     // activity coefficients not positive
  };
  for (const Case& c : cases) {
    CollectingReporter report;
    s_s s = binary(c.form, c.p0, c.p1, c.p2, c.p3);
    convert_s_s_parameters(s, -8.48, -10.08, report);
    EXPECT_GE(report.input_error_count, 1) << c.form;
    EXPECT_NE(report.errors.find("CaMnCO3"), std::string::npos) << c.form;
    if (c.form != 6) {
      EXPECT_TRUE(std::isfinite(s.a0) && std::isfinite(s.a1)) << c.form;
    }
  }
}

TEST(SolidSolutionTerms, DerivativesOfTheComponentActivities) {
  s_s s = binary(0, 1.3, -0.7);
  s.a0 = 1.3;
  s.a1 = -0.7;
  s.components[0].moles = 0.3;
  s.components[1].moles = 0.5;
  s_s_composition(s);
  EXPECT_NEAR(s.components[0].dn_first, -1.33, 0.005);
  EXPECT_NEAR(s.components[0].dn_second, 0.80, 0.005);
  EXPECT_NEAR(s.components[1].dn_first, 0.80, 0.005);
  EXPECT_NEAR(s.components[1].dn_second, -0.48, 0.005);
  // They are -d ln(activity)/dn: compare with differences of the activities.
  auto ln_activity = [&](int i, double nc, double nb) {
    const double x = nb / (nc + nb);
    return i == 0 ? std::log(1 - x) + s_s_ln_lambda1(1.3, -0.7, x) : std::log(x) + s_s_ln_lambda2(1.3, -0.7, x);
  };
  const double h = 1e-7;
  for (int i = 0; i < 2; ++i) {
    const s_s_component& c = s.components[static_cast<size_t>(i)];
    EXPECT_NEAR(c.dn_first, -(ln_activity(i, 0.3 + h, 0.5) - ln_activity(i, 0.3 - h, 0.5)) / (2 * h), 1e-6);
    EXPECT_NEAR(c.dn_second, -(ln_activity(i, 0.3, 0.5 + h) - ln_activity(i, 0.3, 0.5 - h)) / (2 * h), 1e-6);
  }
  // Ideal: fractions and -d ln x / dn; an amount of 0 counts as 1e-25.
  s_s ideal;
  ideal.components.resize(3);
  ideal.components[0].moles = 1;
  ideal.components[1].moles = 3;
  ideal.components[2].moles = 0;
  s_s_composition(ideal);
  EXPECT_DOUBLE_EQ(ideal.components[0].mole_fraction, 0.25);
  EXPECT_DOUBLE_EQ(ideal.components[1].mole_fraction, 0.75);
  EXPECT_DOUBLE_EQ(ideal.components[2].moles, 1e-25);
  EXPECT_NEAR(ideal.components[0].dn_first, -(4 - 1) / 4.0, 1e-12);
  EXPECT_NEAR(ideal.components[0].dn, 0.25, 1e-12);
}

TEST(SolidSolutionTerms, InsideTheGapTheLowerEdgeHolds) {
  s_s s = binary(0, 3, 0.5);
  s.a0 = 3;
  s.a1 = 0.5;
  s.miscibility = true;
  s.xb1 = 0.1;
  s.xb2 = 0.9;
  s.components[0].moles = 0.5;
  s.components[1].moles = 0.5;
  s_s_composition(s);
  EXPECT_DOUBLE_EQ(s.components[1].mole_fraction, 0.1);
  EXPECT_NEAR(s.components[0].log_lambda * M_LN10, s_s_ln_lambda1(3, 0.5, 0.1), 1e-12);
  EXPECT_EQ(s.components[0].dn_first, 0);
  EXPECT_EQ(s.components[1].dn_second, 0);
  // At the edge itself the solid has its own composition.
  s.components[0].moles = 0.9;
  s.components[1].moles = 0.1;
  s_s_composition(s);
  EXPECT_NE(s.components[0].dn_first, 0);
}

TEST(SolidSolutionTerms, RootOfThePresenceTest) {
  // Ideal with Kc = 2 Kb and equal aqueous fractions: h(x) = 0.5 - 0.75 x.
  EXPECT_NEAR(s_s_root(0, 0, 2e-8, 1e-8, 0.5, 0.5), 2.0 / 3, 1e-6);
  // Kc = 10 Kb puts the root at 0.909, in the last tenth of the scan.
  EXPECT_NEAR(s_s_root(0, 0, 1e-7, 1e-8, 0.5, 0.5), 1 / 1.1, 1e-6);
  // Equal K: h is 0 everywhere, no sign change: 0.
  EXPECT_EQ(s_s_root(0, 0, 1e-8, 1e-8, 0.5, 0.5), 0);
}

TEST(Slnq, SolvesAndReportsSingularSystems) {
  CollectingReporter report;
  std::vector<double> a = {0, 2, 4, 1, 1, 3}, x(2);
  ASSERT_EQ(slnq(2, a, x, 3, false, report), OK);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], 2, 1e-12);
  std::vector<double> singular = {1, 2, 3, 2, 4, 6};
  EXPECT_EQ(slnq(2, singular, x, 3, false, report), ERROR);
  EXPECT_NE(report.warnings.find("Singular matrix in subroutine slnq"), std::string::npos);
}

}  // namespace
}  // namespace velquar
