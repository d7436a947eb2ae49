// Debye-Hueckel parameters and activity coefficients against values
// computed by hand from the formulas.
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "run/run.h"

namespace velquar {
namespace {

struct Gammas : ::testing::Test {
  velquar::Run run;
  species ion, neutral, extended;
  void SetUp() override {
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
    run.model.species_in_model = {&ion, &neutral, &extended};
  }
  void at(double tc) {
    run.model.temp_c = tc;
    run.model.temp_k = tc + 273.15;
  }
};

TEST_F(Gammas, DebyeHueckelParametersAtTemperature) {
  at(25);
  calc_gammas(run, 0.01);
  EXPECT_NEAR(run.model.a_dh, 0.51, 0.005);
  EXPECT_NEAR(run.model.b_dh, 0.33, 0.005);
  // Both grow with temperature as the dielectric constant of water falls;
  // at 100 degC the high-temperature form of the dielectric constant is used.
  double last_a = 0, last_b = 0;
  for (double tc : {0.0, 25.0, 50.0, 99.99, 100.0, 150.0}) {
    at(tc);
    calc_gammas(run, 0.01);
    EXPECT_GT(run.model.a_dh, last_a) << tc;
    EXPECT_GT(run.model.b_dh, last_b) << tc;
    last_a = run.model.a_dh;
    last_b = run.model.b_dh;
  }
}

TEST_F(Gammas, DaviesExtendedAndNeutralAtSeveralIonicStrengths) {
  at(25);
  for (double mu : {0.001, 0.01, 0.1, 0.5, 1.0}) {
    calc_gammas(run, mu);
    double a = run.model.a_dh, b = run.model.b_dh, s = std::sqrt(mu);
    EXPECT_NEAR(ion.log_gamma, -4 * a * (s / (1 + s) - 0.3 * mu), 1e-12) << mu;
    EXPECT_NEAR(neutral.log_gamma, 0.1 * mu, 1e-15) << mu;
    EXPECT_NEAR(extended.log_gamma, -0.04 * mu - a * 4 * s / (1 + b * 5.0 * s), 1e-12) << mu;
  }
}

TEST_F(Gammas, DerivativeTermIsTheSlopeOfLnGammaTimesMoles) {
  at(25);
  ion.moles = extended.moles = neutral.moles = 2e-3;
  const double mu = 0.05, h = 1e-7;
  calc_gammas(run, mu);
  double dg_ion = ion.dg_term, dg_ext = extended.dg_term, dg_neutral = neutral.dg_term;
  calc_gammas(run, mu + h);
  double up_ion = ion.log_gamma, up_ext = extended.log_gamma, up_neutral = neutral.log_gamma;
  calc_gammas(run, mu - h);
  auto slope = [&](double up, double down) { return std::log(10.0) * (up - down) / (2 * h) * 2e-3; };
  EXPECT_NEAR(dg_ion, slope(up_ion, ion.log_gamma), 1e-7);
  EXPECT_NEAR(dg_ext, slope(up_ext, extended.log_gamma), 1e-7);
  EXPECT_NEAR(dg_neutral, slope(up_neutral, neutral.log_gamma), 1e-9);
}

}  // namespace
}  // namespace velquar
