// Debye-Hueckel parameters and activity coefficients against values
// computed by hand from the formulas.
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "run/run.h"

namespace velquar {
namespace {

// Runs calc_gammas on three species, one for each gamma_model value 0, 1 and 2, and compares the
// results with closed formulas and finite differences. SetUp fills the shared model before each
// test; a test then sets the temperature through at() and calls calc_gammas with an ionic
// strength. Each call overwrites the parameters and coefficients in the model, so values needed
// later are copied out first.
struct Gammas : ::testing::Test {
  velquar::Run run;
  Solver& solver = run.solver;
  Model& model = run.solver.model;
  species ion, neutral, extended;
  void SetUp() override {
    ion.number = 0;
    neutral.number = 1;
    extended.number = 2;
    model.size_records(3, 0, 0);
    ion.name = "Ca+2";
    ion.z = 2;
    ion.gamma_model = 1;  // Davies
    neutral.name = "CaSO4";
    neutral.gamma_model = 0;
    neutral.gamma_b = 0.1;
    extended.name = "SO4-2";
    extended.z = -2;
    extended.gamma_model = 2;
    extended.gamma_a = 5.0;
    extended.gamma_b = -0.04;
    model.species_in_model = {&ion, &neutral, &extended};
    build_species_rows(model);
  }
  void at(double tc) {
    model.temp_c = tc;
    model.temp_k = tc + 273.15;
  }
};

TEST_F(Gammas, DebyeHueckelParametersAtTemperature) {
  at(25);
  calc_gammas(solver, 0.01);
  EXPECT_NEAR(model.a_dh, 0.51, 0.005);
  EXPECT_NEAR(model.b_dh, 0.33, 0.005);
  // Both grow with temperature as the dielectric constant of water falls;
  // at 100 degC the high-temperature form of the dielectric constant is used.
  double last_a = 0, last_b = 0;
  // 99.99 and 100 straddle the change of form, so a downward jump between the two forms would fail
  // here.
  for (double tc : {0.0, 25.0, 50.0, 99.99, 100.0, 150.0}) {
    at(tc);
    calc_gammas(solver, 0.01);
    EXPECT_GT(model.a_dh, last_a) << tc;
    EXPECT_GT(model.b_dh, last_b) << tc;
    last_a = model.a_dh;
    last_b = model.b_dh;
  }
}

TEST_F(Gammas, DaviesExtendedAndNeutralAtSeveralIonicStrengths) {
  at(25);
  for (double mu : {0.001, 0.01, 0.1, 0.5, 1.0}) {
    calc_gammas(solver, mu);
    double a = model.a_dh, b = model.b_dh, s = std::sqrt(mu);
    // The 4 is the charge squared. At mu = 0.01, s is 0.1 and the bracket 0.0909 - 0.003 = 0.0879,
    // so with a near 0.51 log gamma is about -0.179.
    EXPECT_NEAR(model.log_gamma(ion), -4 * a * (s / (1 + s) - 0.3 * mu), 1e-12) << mu;
    EXPECT_NEAR(model.log_gamma(neutral), 0.1 * mu, 1e-15) << mu;
    EXPECT_NEAR(model.log_gamma(extended), -0.04 * mu - a * 4 * s / (1 + b * 5.0 * s), 1e-12) << mu;
  }
}

TEST_F(Gammas, DerivativeTermIsTheSlopeOfLnGammaTimesMoles) {
  at(25);
  model.moles(ion) = model.moles(extended) = model.moles(neutral) = 2e-3;
  const double mu = 0.05, h = 1e-7;
  calc_gammas(solver, mu);
  double dg_ion = model.dg_term(ion), dg_ext = model.dg_term(extended), dg_neutral = model.dg_term(neutral);
  calc_gammas(solver, mu + h);
  double up_ion = model.log_gamma(ion), up_ext = model.log_gamma(extended), up_neutral = model.log_gamma(neutral);
  calc_gammas(solver, mu - h);
  // Central difference over 2h; log(10) turns the log10 slope into one of ln gamma, and 2e-3 is
  // the moles set above. The down values can be read straight from the model because the mu - h
  // call came last.
  auto slope = [&](double up, double down) { return std::log(10.0) * (up - down) / (2 * h) * 2e-3; };
  EXPECT_NEAR(dg_ion, slope(up_ion, model.log_gamma(ion)), 1e-7);
  EXPECT_NEAR(dg_ext, slope(up_ext, model.log_gamma(extended)), 1e-7);
  EXPECT_NEAR(dg_neutral, slope(up_neutral, model.log_gamma(neutral)), 1e-9);
}

}  // namespace
}  // namespace velquar
