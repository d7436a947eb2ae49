// Activity coefficients of the b-dot aqueous model: its parameters
// interpolated in temperature, charged and uncharged species, CO2,
// exchange species, and a whole speciation with the model.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "chem/log_k.h"
#include "solver/solver.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

class LlnlGamma : public RunFixture {
 protected:
  // Tables whose interpolated values are easy to write down by hand.
  void set_tables() {
    run.llnl.llnl_temperatures = {0, 25, 60, 100};
    run.llnl.llnl_dh_a = {0.49, 0.51, 0.58, 0.60};
    run.llnl.llnl_dh_b = {0.32, 0.33, 0.40, 0.41};
    run.llnl.llnl_b_dot = {0.030, 0.040, 0.075, 0.080};
    run.llnl.llnl_co2_coefficients = {-1.0, 0.001, 250, 0.4, -0.0015};  // made up
  }
  void set_temperature(double tc) {
    model.temp_c = tc;
    model.temp_k = tc + 273.15;
  }
  // Records numbered in the order they are made; the model has room for
  // POOL_SIZE of them.
  static constexpr size_t POOL_SIZE = 16;
  species& new_species() {
    species& s = pool.emplace_back();
    s.number = static_cast<int>(pool.size()) - 1;
    model.size_records(POOL_SIZE, 0, 1);
    return s;
  }
  species& add(double z, int gamma_model, double a, double moles = 1e-3) {
    species& s = new_species();
    s.name = "S" + std::to_string(pool.size());
    s.z = z;
    s.gamma_model = gamma_model;
    s.gamma_a = a;
    model.moles(s) = moles;
    model.species_in_model.push_back(&s);
    build_species_rows(model);
    return s;
  }
  // An exchange species on an exchanger of `sites` moles of X-.
  species& add_exchange(double equiv, double a, double sites) {
    exchanger_unknown.moles = sites;
    exchange_master.kind = SP_EXCHANGE;
    exchange_master.number = 0;
    species& x = new_species();
    model.state(exchange_master).unknown = &exchanger_unknown;
    x.name = "X-";
    x.primary = &exchange_master;
    species& s = add(0, 4, a);
    s.exchange_gamma_model = 7;
    s.equiv = equiv;
    reaction r;
    r.terms = {reaction_token{&s, -1.0}, reaction_token{&x, equiv}};
    set_model_reaction(model.state(s).model_reaction, &r);
    return s;
  }
  // Runs calc_gammas expecting a fatal error; returns what it wrote.
  std::string fatal_output(double mu) {
    take_output();
    EXPECT_THROW(calc_gammas(run.solver, mu), Fatal);
    return take_output();
  }

  Model& model = run.solver.model;
  std::deque<species> pool;
  master exchange_master;
  unknown exchanger_unknown;
};

// log gamma of the b-dot model for charge z, ion size a at ionic strength mu.
double bdot_log_gamma(double a_dh, double b_dh, double bdot, double z, double a, double mu) {
  double sq = std::sqrt(mu);
  return bdot * mu - a_dh * sq * z * z / (1 + b_dh * a * sq);
}

TEST_F(LlnlGamma, ParametersAreInterpolatedLinearlyInTemperature) {
  struct Case {
    double temp_c, a, b, bdot;
  };
  const Case cases[] = {
      {0, 0.49, 0.32, 0.030},      // first table temperature
      {25, 0.51, 0.33, 0.040},     // a table temperature inside
      {40, 0.54, 0.36, 0.055},     // 3/7 of the way from 25 to 60
      {80, 0.59, 0.405, 0.0775},   // half way from 60 to 100
      {100, 0.60, 0.41, 0.080},    // last table temperature
  };
  set_tables();
  species& s = add(2, 7, 4.0);
  for (const Case& c : cases) {
    set_temperature(c.temp_c);
    ASSERT_EQ(calc_gammas(run.solver, 0.1), OK);
    EXPECT_NEAR(model.log_gamma(s), bdot_log_gamma(c.a, c.b, c.bdot, 2, 4.0, 0.1), 1e-12) << c.temp_c;
  }
}

TEST_F(LlnlGamma, TemperatureOutsideTheTablesIsFatal) {
  set_tables();
  add(1, 7, 4.0);
  for (double tc : {-0.5, 100.5}) {
    set_temperature(tc);
    EXPECT_EQ(fatal_output(0.1), "ERROR: Temperature out of range of LLNL_AQUEOUS_MODEL parameters\nStopping.\n")
        << tc;
  }
}

TEST_F(LlnlGamma, ChargedSpeciesAtTwoIonicStrengths) {
  // A divalent ion of size 6 at 25 degC, where A = 0.51, B = 0.33, b-dot = 0.04:
  //   mu = 0.01: 0.04 * 0.01 - 0.51 * 0.1 * 4 / (1 + 0.33 * 6 * 0.1)        = -0.16988381
  //   mu = 0.5:  0.04 * 0.5 - 0.51 * 0.70711 * 4 / (1 + 0.33 * 6 * 0.70711) = -0.58102288
  set_tables();
  set_temperature(25);
  species& s = add(2, 7, 6.0);
  calc_gammas(run.solver, 0.01);
  EXPECT_NEAR(model.log_gamma(s), -0.1698838063, 1e-9);
  calc_gammas(run.solver, 0.5);
  EXPECT_NEAR(model.log_gamma(s), -0.5810228769, 1e-9);
}

TEST_F(LlnlGamma, UnchargedSpeciesHasActivityCoefficientOne) {
  // Neither the b-dot term nor the missing tables matter to it.
  species& s = add(0, 7, 4.0);
  calc_gammas(run.solver, 0.5);
  EXPECT_EQ(model.log_gamma(s), 0);
  EXPECT_EQ(model.dg_term(s), 0);
  set_tables();
  set_temperature(25);
  calc_gammas(run.solver, 0.5);
  EXPECT_EQ(model.log_gamma(s), 0);
  EXPECT_EQ(model.dg_term(s), 0);
}

TEST_F(LlnlGamma, CarbonDioxideFollowsItsSaltingOutExpression) {
  // At 313.15 K: C1 = -1 + 0.31315 + 250 / 313.15 = 0.11149, C2 = 0.4 - 0.46973 = -0.06973;
  // log gamma = (C1 mu - C2 mu / (mu + 1)) / ln 10.
  set_tables();
  set_temperature(40);
  species& s = add(0, 8, 0, 2e-3);
  calc_gammas(run.solver, 0.5);
  EXPECT_NEAR(model.log_gamma(s), 0.0343033549, 1e-9);
  EXPECT_NEAR(model.dg_term(s), 0.1424783428 * 2e-3, 1e-12);
  calc_gammas(run.solver, 2.0);
  EXPECT_NEAR(model.log_gamma(s), 0.1170259644, 1e-9);
  EXPECT_NEAR(model.dg_term(s), 0.1192366762 * 2e-3, 1e-12);
}

TEST_F(LlnlGamma, ExchangeSpeciesAddsItsShareOfTheSites) {
  // CaX2 on 0.1 mol of sites, size 5, mu = 0.1 at 25 degC:
  // log(2 / 0.1) + 0.04 * 0.1 - 0.51 * 0.31623 * 4 / (1 + 0.33 * 5 * 0.31623) = 0.88111431
  set_tables();
  set_temperature(25);
  species& s = add_exchange(2, 5.0, 0.1);
  calc_gammas(run.solver, 0.1);
  EXPECT_NEAR(model.log_gamma(s), 0.8811143067, 1e-9);
  EXPECT_EQ(model.site_total(s), 0.1);
}

TEST_F(LlnlGamma, DerivativeTermsMatchTheSlopeOfLnGamma) {
  // dg_term is moles times d ln(gamma) / d mu: compare with central differences.
  set_tables();
  set_temperature(40);
  species* list[] = {&add(2, 7, 4.0, 2e-3), &add(-1, 7, 3.0, 5e-3), &add(0, 8, 0, 1e-3),
                     &add_exchange(2, 5.0, 0.1)};
  for (double mu : {0.02, 0.5, 3.0}) {
    const double h = 1e-6 * mu;
    double up[4], down[4];
    calc_gammas(run.solver, mu + h);
    for (int i = 0; i < 4; ++i) up[i] = model.log_gamma(*list[i]);
    calc_gammas(run.solver, mu - h);
    for (int i = 0; i < 4; ++i) down[i] = model.log_gamma(*list[i]);
    calc_gammas(run.solver, mu);
    for (int i = 0; i < 4; ++i) {
      double slope = M_LN10 * (up[i] - down[i]) / (2 * h) * model.moles(*list[i]);
      EXPECT_NEAR(model.dg_term(*list[i]), slope, 1e-6 * std::fabs(slope)) << "species " << i << " mu " << mu;
    }
  }
}

TEST_F(LlnlGamma, ModelCodesWithoutTablesAreFatal) {
  const char* message = "ERROR: LLNL_AQUEOUS_MODEL_PARAMETERS not defined.\nStopping.\n";
  {
    add(1, 7, 4.0);
    EXPECT_EQ(fatal_output(0.1), message);
  }
  model.species_in_model.clear();
  {
    add(0, 8, 0);
    EXPECT_EQ(fatal_output(0.1), message);
  }
  model.species_in_model.clear();
  {
    add_exchange(1, 4.0, 0.1);
    EXPECT_EQ(fatal_output(0.1), message);
  }
  // An exchanger without moles gives the species log gamma 0 and asks for no tables.
  exchanger_unknown.moles = 0;
  EXPECT_EQ(calc_gammas(run.solver, 0.1), OK);
}

// The test database with Na+, Cl- and CO2 in the b-dot model. Its A and B
// are the Debye-Hueckel values of the program's own water formula at 0, 25,
// 60 and 100 degC, rounded; the b-dot values are of the size known for NaCl
// solutions; the CO2 coefficients are made up.
std::string bdot_database() {
  std::string db = read_case("test.dat");
  auto replace = [&](const std::string& from, const std::string& to) {
    size_t at = db.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    db.replace(at, from.size(), to);
  };
  replace("Na+ = Na+\n    -gamma    4.0     0.075\n", "Na+ = Na+\n    -llnl_gamma 4.0\n");
  replace("Cl- = Cl-\n    -gamma    3.5     0.015\n", "Cl- = Cl-\n    -llnl_gamma 3.5\n");
  replace("-165.75951  2248628.9\n", "-165.75951  2248628.9\n    -co2_llnl_gamma\n");
  replace("\nEND\n",
          "\nLLNL_AQUEOUS_MODEL_PARAMETERS\n"
          "    -temperatures  0       25      60      100\n"
          "    -dh_a          0.4911  0.5093  0.5459  0.6023\n"
          "    -dh_b          0.3247  0.3283  0.3344  0.3427\n"
          "    -bdot          0.0374  0.0410  0.0440  0.0460\n"
          "    -co2_coefs     -1.0  0.001  250  0.4  -0.0015\n"
          "END\n");
  return db;
}

class LlnlSpeciation : public RunFixture {};

TEST_F(LlnlSpeciation, BrineSolvedWithTheModelMeetsItsActivityCoefficients) {
  read_database(bdot_database());
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  read_input("SOLUTION 1\n temp 40\n pH 7 charge\n Na 500\n Cl 500\n C 20\nEND\n");
  prepare_simulation(run);
  solution& s = run.entities.solutions[0];
  Solver& solver = run.solver;
  solver.calc_state = STATE_INITIAL_SOLUTION;
  solver.model.solution = &s;
  ASSERT_EQ(solver.solve(true), TRUE) << take_output();
  ASSERT_EQ(report_unconverged(solver), TRUE);
  const Model& model = solver.model;
  const ChemDatabase& db = run.db;

  // At 40 degC the parameters lie 3/7 of the way from the 25 to the 60 degC values.
  const double f = 15.0 / 35.0;
  const double a = 0.5093 + f * (0.5459 - 0.5093), b = 0.3283 + f * (0.3344 - 0.3283);
  const double bdot = 0.0410 + f * (0.0440 - 0.0410);
  const double mu = model.mu_x;
  EXPECT_GT(mu, 0.4);
  EXPECT_NEAR(model.log_gamma(*db.find_species("Na+")), bdot_log_gamma(a, b, bdot, 1, 4.0, mu), 1e-7);
  EXPECT_NEAR(model.log_gamma(*db.find_species("Cl-")), bdot_log_gamma(a, b, bdot, 1, 3.5, mu), 1e-7);
  const double tk = 313.15, c1 = -1.0 + 0.001 * tk + 250 / tk, c2 = 0.4 - 0.0015 * tk;
  EXPECT_NEAR(model.log_gamma(*db.find_species("CO2")), (c1 * mu - c2 * mu / (mu + 1)) / M_LN10, 1e-7);

  // Solved again from its own result, it needs hardly any iterations when
  // the derivative terms of these activity coefficients are right.
  fill_jacobian(solver);
  EXPECT_EQ(iterate_model(solver), TRUE);
  EXPECT_LE(model.iterations, 2);
}

}  // namespace
}  // namespace velquar::testing
