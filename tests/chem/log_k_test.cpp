// log K at temperature against hand-computed values: van 't Hoff with delta H
// in each unit, and the analytical expression.
#include <string>
#include <vector>

#include "chem/log_k.h"
#include "solver/solver.h"
#include "chem_fixture.h"

namespace velquar::testing {
namespace {

// Keeps the parameters and the reporter that each Solver is built with as fixture members, so they
// outlive the solvers made inside the tests.
struct ChemLogK : ChemFixture {
  llnl_parameters llnl;
  CollectingReporter reporter;
};

struct LogKCase {
  std::string what;
  log_k_array data;  // as read: log K, delta H [kJ/mol], A1..A5, G1..G8
  double tc;         // [degC]
  double expected;
};

TEST_F(ChemLogK, UpdateLogKEvaluatesModelReactionsAtTemperature) {
  const double kcal = delta_h_to_kj(-5.0, DELTA_H_KCAL);
  const double cal = delta_h_to_kj(-5000.0, DELTA_H_CAL);
  const double joule = delta_h_to_kj(5000.0, DELTA_H_J);
  const double kj = delta_h_to_kj(12.5, DELTA_H_KJ);
  const log_k_array calcite_analytic = {0, 0, -171.9065, -0.077993, 2839.319, 71.595, 0};
  const log_k_array with_a5 = {0, 0, 108.3865, 0.01985076, -6919.53, -40.45154, 669365.0};
  const log_k_array gypsum_gm89 = {0, 0, 0, 0, 0, 0, 0, -725.76198, -0.745307747, 4544.2362,
                                   154.682843, 1.0704097, 0.000464018786, -104.1098366, 0};
  log_k_array gypsum_gm89_and_more = calcite_analytic;
  gypsum_gm89_and_more[LOGK_25] = -4.58;
  for (int i = LOGK_G1; i <= LOGK_G8; ++i) gypsum_gm89_and_more[i] = gypsum_gm89[i];
  // Expected values computed by hand from
  //   log K(T) = k0 - dH (298.15 - T) / (ln 10 * T * 2.479027805)
  //            + A1 + A2 T + A3 / T + A4 log10 T + A5 / T^2
  //            + (G1 + G2 T + G3/T + G4 ln T + G5/(T-263) + G6 T^2 + G7/(680-T) + G8/(T-227)) / ln 10.
  const std::vector<LogKCase> cases = {
      {"van 't Hoff at 25 degC", {-8.48, -9.61, 0, 0, 0, 0, 0}, 25, -8.48},
      {"van 't Hoff at 0 degC", {-8.48, -9.61, 0, 0, 0, 0, 0}, 0, -8.325913317485},
      {"van 't Hoff at 50 degC", {-8.48, -9.61, 0, 0, 0, 0, 0}, 50, -8.610245326719},
      {"delta H in kcal", {0, kcal, 0, 0, 0, 0, 0}, 50, -0.283530929756},
      {"delta H in cal", {0, cal, 0, 0, 0, 0, 0}, 50, -0.283530929756},
      {"delta H in J", {-10, joule, 0, 0, 0, 0, 0}, 10, -10.046403165807},
      {"delta H in kJ", {2, kj, 0, 0, 0, 0, 0}, 100, 2.440139903466},
      {"analytical at 25 degC", calcite_analytic, 25, -8.479829875154},
      {"analytical at 75 degC", calcite_analytic, 75, -8.926550212325},
      {"analytical with A5 at 25 degC", with_a5, 25, -1.467939891418},
      {"analytical with A5 at 0 degC", with_a5, 0, -1.108382927450},
      {"analytical replaces log K and delta H", {-8.0, -9.61, -171.9065, -0.077993, 2839.319,
       71.595, 0}, 75, -8.926550212325},
      // ln K of gypsum on the scale of Moller (1988): the solid's mu0/RT less
      // twice that of water; log10 K by hand from the eight terms.
      {"8-term ln K at 0 degC", gypsum_gm89, 0, -4.543558278876},
      {"8-term ln K at 100 degC", gypsum_gm89, 100, -4.944838345879},
      {"8-term function replaces the others", gypsum_gm89_and_more, 100, -4.944838345879},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const LogKCase& c = cases[i];
    SCOPED_TRACE(c.what);
    species* s = db.species_store("S" + std::to_string(i), 0, false);
    phase* p = db.phase_store("P" + std::to_string(i));
    Solver solver(db, llnl, reporter);
    Model& model = solver.model;
    model.size_for(db);
    reaction r = *new_reaction(1);
    choose_log_k_form(c.data, r);
    set_model_reaction(model.state(*s).model_reaction, &r);
    set_model_reaction(model.state(*p).model_reaction, &r);
    model.state(*s).in = model.state(*p).in = TRUE;
    model.species_in_model = {s};
    model.phases_in_model = {p};
    update_log_k(solver, c.tc);
    EXPECT_NEAR(model.log_k_t(*s), c.expected, 1e-10);
    EXPECT_NEAR(model.log_k_t(*p), c.expected, 1e-10);
  }
}

TEST_F(ChemLogK, SpeciesAndPhasesOutsideTheModelKeepTheirLogK) {
  species* s = db.species_store("CaCO3", 0, false);
  phase* p = db.phase_store("Calcite");
  species* no_reaction = db.species_store("H2O", 0, false);
  Solver solver(db, llnl, reporter);
  Model& model = solver.model;
  model.size_for(db);
  reaction r = *new_reaction(1);
  r.log_k[LOGK_25] = 3.22;
  // Reactions, but not in the model.
  set_model_reaction(model.state(*s).model_reaction, &r);
  set_model_reaction(model.state(*p).model_reaction, &r);
  // Marker values: had the update run for these two, it would have replaced 99 and 98 with 3.22,
  // as the reaction has no delta H.
  model.log_k_t(*s) = 99;
  model.log_k_t(*p) = 98;
  // In the model, but without a reaction.
  model.state(*no_reaction).in = TRUE;
  // The species and the phase are listed on purpose although their in flags are unset, so it is
  // the flag that keeps them out.
  model.species_in_model = {s, no_reaction};
  model.phases_in_model = {p};
  update_log_k(solver, 40);
  EXPECT_EQ(model.log_k_t(*s), 99);
  EXPECT_EQ(model.log_k_t(*p), 98);
  EXPECT_EQ(model.log_k_t(*no_reaction), 0);
}

// At a pole of a term the function does not use (thenardite has no
// 1/(T - 227) term) log K stays finite, as 0/0 is not added.
TEST(LogK, Gm89FunctionIsFiniteAtThePoleOfAnUnusedTerm) {
  const log_k_array thenardite = {0, 0, 0, 0, 0, 0, 0, -5121.55332, -2.6175195, 114225.946,
                                  950.777893, -2.88441, 1.19461496e-3, -1907.59987, 0};
  EXPECT_NEAR(log_k_at(thenardite, 227.0), 1.223277390735, 1e-9);
}

TEST_F(ChemLogK, ChooseLogKFormKeepsOneFormOnly) {
  reaction r;
  // Filled with 7 so that an entry the function fails to write shows up.
  r.log_k.fill(7);
  choose_log_k_form({-8.48, -9.61, 0, 0, 0, 0, 0}, r);
  EXPECT_EQ(r.log_k, (log_k_array{-8.48, -9.61, 0, 0, 0, 0, 0}));
  // One nonzero A term is enough to choose the analytical form, even when it is the last one; log
  // K and delta H then become 0.
  choose_log_k_form({-8.48, -9.61, 0, 0, 0, 0, 1e-3}, r);
  EXPECT_EQ(r.log_k, (log_k_array{0, 0, 0, 0, 0, 0, 1e-3}));
}

TEST_F(ChemLogK, DeltaHUnitsWordsAndConversionToKilojoules) {
  struct Case {
    std::string word;
    int units;
    // Taking 1000 units keeps the numbers simple: 1000 kcal are 4184 kJ and 1000 cal are 4.184 kJ.
    double kj_per_1000;  // 1000 of the unit in kJ/mol
  };
  const std::vector<Case> cases = {
      {"kcal", DELTA_H_KCAL, 4184},   {"KCal/mol", DELTA_H_KCAL, 4184},
      {"kilocalories", DELTA_H_KCAL, 4184}, {"cal", DELTA_H_CAL, 4.184},
      {"kJ", DELTA_H_KJ, 1000},       {"kj/mol", DELTA_H_KJ, 1000},
      {"J", DELTA_H_J, 1},            {"joules", DELTA_H_J, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(delta_h_units_of_word(c.word), c.units);
    EXPECT_NEAR(delta_h_to_kj(1000, c.units), c.kj_per_1000, 1e-12);
  }
  // The value read from input is multiplied in the same order, bit for bit.
  EXPECT_EQ(delta_h_to_kj(-5.0, DELTA_H_CAL), -5.0 * 0.001 * 4.184);
}

}  // namespace
}  // namespace velquar::testing
