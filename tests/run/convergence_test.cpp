// Calculations that are hard to converge, through the real velquar command
// with the bundled database: the retries under other convergence
// parameters reach a result where one exists (initial solutions included),
// and where none exists the messages name the cause. Results are checked
// against chemistry: the saturation index a phase constraint asks for, the
// charge balance.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

struct Outcome {
  RunResult run;
  std::string out;
  std::vector<std::map<std::string, double>> rows;
};

Outcome run_input(const std::string& input) {
  Scratch s;
  s.write("in", input);
  Outcome o;
  o.run = s.run({"in", "out", database_path()});
  o.out = s.read("out");
  if (s.exists("sel")) o.rows = read_selected_output(s.read("sel"));
  return o;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A dilute water whose C(4) a CO2 pressure fixes, starting from a guess of
// C(4) a thousand times too high, with Na adjusted for charge balance: the
// first attempt diverges; a retry starts C(4) from the Henry constant.
TEST(InitialSolutionRetries, PhaseConstrainedCarbonFarFromItsGuessConverges) {
  Outcome o = run_input(
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -si CO2(g)\n -totals Na C(4)\n"
      "SOLUTION 1\n pH 7.0\n units mmol/kgw\n Na 1 charge\n Cl 1\n Ca 0.5\n C(4) 1000 CO2(g) -3.5\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_TRUE(has(o.run.screen, "WARNING: Trying")) << o.run.screen;
  EXPECT_FALSE(has(o.run.screen, "ERROR")) << o.run.screen;
  ASSERT_EQ(o.rows.size(), 1u);
  const auto& r = o.rows[0];
  EXPECT_NEAR(r.at("si_CO2(g)"), -3.5, 1e-8);
  // At pH 7 the dissolved carbon is mostly HCO3-, about 5 times CO2(aq)
  // (10^-1.47 mol/(kgw atm) x 10^-3.5 atm): some 10^-4 mol/kgw, not 1.
  EXPECT_GT(r.at("C(4)"), 5e-5);
  EXPECT_LT(r.at("C(4)"), 2e-4);
  EXPECT_GT(r.at("Na"), 0);
}

// Pyrite oxidised at a rate that uses up the dissolved O2 within the first
// step, with goethite and calcite: the classical retries all fail; a later
// one (the mass of water held fixed at first) converges. Sulfur balances:
// what is dissolved [mol] is what the water had plus two per FeS2.
TEST(ReactionRetries, PyriteUsingUpTheOxygenWithinAStepConverges) {
  Outcome o = run_input(
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals S\n -kinetic_reactants Pyrite\n -si O2(g)\n -water\n"
      "SOLUTION 1\n pH 7.2\n units mmol/kgw\n Ca 2\n C(4) 4\n Cl 0.5\n O(0) 0.3\n S(6) 0.5\n Na 1 charge\n"
      "EQUILIBRIUM_PHASES 1\n Goethite 0 0\n Calcite 0 0.1\n"
      "RATES\nPyrite\n -start\n 10 rate = 1e-7 * M / 0.001\n 20 SAVE rate * TIME\n -end\n"
      "KINETICS 1\nPyrite\n -formula FeS2\n -m 0.001\n -steps 86400 in 3\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_FALSE(has(o.run.screen, "ERROR")) << o.run.screen;
  ASSERT_EQ(o.rows.size(), 4u);
  for (size_t i = 1; i < o.rows.size(); ++i) {
    const auto& r = o.rows[i];
    EXPECT_NEAR(r.at("S") * r.at("mass_H2O"), 5e-4 + 2 * r.at("dk_Pyrite"), 1e-12) << "step " << i;
    EXPECT_LT(r.at("si_O2(g)"), -40) << "the oxygen is used up";
  }
}

// A column of gypsum flushed by a dilute CO2-bearing water: the step in
// which a cell's gypsum is nearly exhausted fails on every classical retry
// and converges with the mass of water held fixed at first. Only gypsum
// gives Ca and S to the cells, and a cell that holds gypsum is saturated.
TEST(ReactionRetries, GypsumColumnCellNearExhaustionConverges) {
  Outcome o = run_input(
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -equilibrium_phases Gypsum\n -si Gypsum\n -totals Ca S\n"
      "SOLUTION 0\n units mmol/kgw\n Na 2\n Cl 2\n C(4) 2 CO2(g) -2\n"
      "SOLUTION 1-5\n units mmol/kgw\n Ca 15\n S(6) 15\nEQUILIBRIUM_PHASES 1-5\n Gypsum 0 0.012\n"
      "TRANSPORT\n -cells 5\n -shifts 60\n -lengths 1\n -dispersivities 0.1\n -punch_frequency 4\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_FALSE(has(o.run.screen, "ERROR")) << o.run.screen;
  EXPECT_TRUE(has(o.run.screen, "WARNING: Trying delayed mass of water ...")) << o.run.screen;
  size_t with_gypsum = 0, without = 0;
  for (const auto& r : o.rows) {
    if (r.at("state") != 8) continue;
    EXPECT_NEAR(r.at("Ca"), r.at("S"), 1e-14);
    EXPECT_GE(r.at("Gypsum"), 0);
    if (r.at("Gypsum") > 0) {
      ++with_gypsum;
      EXPECT_NEAR(r.at("si_Gypsum"), 0, 1e-8);
    } else {
      ++without;
    }
  }
  EXPECT_GT(with_gypsum, 0u);
  EXPECT_GT(without, 0u);
}

// Calcite precipitating from sea water at a rate that brings it to
// equilibrium within minutes, integrated over years at a tight tolerance:
// the explicit steps stall at their stability limit; the implicit steps
// that follow integrate every interval to its end. Calcite stays saturated,
// and the calcium that left the water is the calcite that grew.
TEST(StiffKinetics, ReactionHeldAtEquilibriumIsIntegratedToTheEndOfEveryInterval) {
  Outcome o = run_input(
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -si Calcite\n -kinetic_reactants Calcite\n -totals Ca\n"
      " -water\n"
      "SOLUTION 1\n units ppm\n pH 8.22\n pe 8.45\n Ca 412.3\n Mg 1291.8\n Na 10768.0\n K 399.1\n"
      " Si 4.28\n Cl 19353.0\n Alkalinity 141.682 as HCO3\n S(6) 2712.0\n Sr 8.1\n"
      "RATES\nCalcite\n -start\n 10 si_cc = SI(\"Calcite\")\n 20 IF (M <= 0 AND si_cc < 0) THEN GOTO 60\n"
      " 40 area = (M / M0)^0.67\n 50 moles = 1e-6 * area * (1 - 10^(si_cc)) * TIME\n 60 SAVE moles\n -end\n"
      "KINETICS 1\nCalcite\n -m 1\n -m0 1\n -tol 1e-10\n -steps 6.25e7 in 4\n"
      "INCREMENTAL_REACTIONS true\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_FALSE(has(o.run.screen, "the integration stopped")) << o.run.screen;
  ASSERT_EQ(o.rows.size(), 5u);
  const double ca0 = o.rows[0].at("Ca") * o.rows[0].at("mass_H2O");
  for (size_t i = 1; i < o.rows.size(); ++i) {
    const auto& r = o.rows[i];
    EXPECT_NEAR(r.at("si_Calcite"), 0, 1e-5) << "step " << i;
    EXPECT_NEAR(r.at("Ca") * r.at("mass_H2O"), ca0 - (r.at("k_Calcite") - 1), 1e-10) << "step " << i;
  }
}

// Calculations without a solution: the error names the cause, not only
// the equations that were not met.
struct Cause {
  const char* name;
  const char* input;
  const char* message;
};

const Cause CAUSES[] = {
    {"acid_mine_water_with_chloride_by_charge",
     "SOLUTION 1\n pH 5.2\n units mmol/kgw\n Al 25\n Fe 15\n S(6) 112\n Cl 1 charge\nEND\n",
     "ERROR: Cl, adjusted for charge balance, would have to be negative: the analysis gives the other ions a "
     "charge of -0.1222 eq, of the sign of Cl itself."},
    // At pH 5 the carbon is CO2 and bicarbonate, not carbonate: the cations
    // (and H+) outweigh the anions by 3.8e-5 eq.
    {"cation_by_charge_with_carbon_at_a_low_ph",
     "SOLUTION 1\n pH 5\n units mmol/kgw\n Ca 0.02\n Cl 0.01\n C(4) 0.05\n Na 0.02 charge\nEND\n",
     "ERROR: Na, adjusted for charge balance, would have to be negative: the analysis gives the other ions a "
     "charge of 3.786e-05 eq, of the sign of Na itself."},
    {"cation_by_charge_in_a_cation_excess",
     "SOLUTION 1\n pH 7\n units mmol/kgw\n Na 1 charge\n Ca 10\n Cl 1\nEND\n",
     "ERROR: Na, adjusted for charge balance, would have to be negative"},
    {"gas_phase_below_the_vapour_pressure",
     "SOLUTION 1\n temp 90\n Na 1\n Cl 1\nGAS_PHASE 1\n -fixed_pressure\n -pressure 0.1\n -volume 1\n"
     " H2O(g) 0\n CO2(g) 0\nEND\n",
     "ERROR: The pressure of the gas phase, 0.1 atm, is below the vapour pressure of the water, 0.6927 atm at 90 oC"},
    {"brine_evaporated_past_the_activity_model",
     "SOLUTION 1\n units mmol/kgw\n Na 1000\n Cl 1000\nREACTION 1\n H2O -1\n 54 moles\nEND\n",
     "is beyond the range of the activity model: the Davies and extended Debye-Hueckel activity coefficients hold "
     "to about 1 mol/kgw. The Pitzer database database/pitzer.dat serves brines."},
    // At pe 4 the pH of charge balance is 11.2; at pe 12.5 the O2 of that
    // pH would outweigh the water.
    {"ph_by_charge_at_a_pe_beyond_the_stability_of_water",
     "SOLUTION 1\n pH 7 charge\n pe 12.5\n units mmol/kgw\n Na 10\n Cl 8\nEND\n",
     "ERROR: The pe, fixed at 12.5, and the pH of charge balance, "},
    // With its traces of Cu and Ba the last attempt stops near pH 6.5; those
    // before it show the pH that charge balance drives to.
    {"ph_by_charge_beyond_the_stability_of_water_before_the_last_attempt",
     "SOLUTION 1\n units mmol/kgw\n pH 6.462 charge\n pe 12.44\n Ca 0.9974\n Mg 0.167\n Na 0.8902\n"
     " K 0.04737\n Cl 0.6779\n S(6) 0.5949\n C(4) 0.8825\n Si 0.428\n Sr 0.02248\n Cu 1.791e-27\n"
     " Ba 1.573e-25\nEND\n",
     "ERROR: The pe, fixed at 12.44, and the pH of charge balance, 9.906 in the iterations, are beyond the "
     "stability of water: O2 would have an activity of 10^3.4"},
    // The same water at 25 oC converges: the warmth narrows the field.
    {"fixed_ph_and_pe_beyond_the_stability_of_warm_water",
     "SOLUTION 1\n temp 60\n pH 8\n pe 13\n units mmol/kgw\n Na 1\n Cl 1\nEND\n",
     "ERROR: The pe, fixed at 13, and the pH, 8, are beyond the stability of water at 60 oC: O2 would have an "
     "activity of 10^8.38, that of O2(g) at 10^11.4 atm. Give the pe by a redox couple, or check the analysis."},
    // At pH 8.5 the sulfide is HS-, of an alkalinity of its own five times
    // the total.
    {"alkalinity_below_that_of_the_sulfide",
     "SOLUTION 1\n units mmol/kgw\n pH 8.5\n pe -3\n Na 2\n Cl 1\n S(-2) 1\n Alkalinity 0.2\nEND\n",
     "ERROR: The alkalinity, 0.0002 eq, is less than that of the species other than carbonate at pH 8.5, "
     "0.0009753 eq (the most HS-): no amount of carbonate makes up the alkalinity."},
    // Atmospheric CO2 at pH 5.5 leaves so little carbonate that calcite would
    // need Ca+2 by the hundred moles (at pH 8.2 the same water converges).
    {"calcite_and_co2_constraints_at_an_acid_ph",
     "SOLUTION 1\n pH 5.5\n units mmol/kgw\n Ca 1 Calcite 0\n C(4) 1 CO2(g) -3.4\n Cl 1\n Na 1 charge\nEND\n",
     "ERROR: Ca, fixed by Calcite at a saturation index of 0, would need Ca+2 at an activity of 10^2.07 at pH 5.5 "
     "and the other phase constraints: no water holds so much."},
};

class FailureCause : public ::testing::TestWithParam<Cause> {};

TEST_P(FailureCause, IsNamedOnTheScreenAndInTheOutput) {
  const Cause& c = GetParam();
  Outcome o = run_input(c.input);
  EXPECT_EQ(o.run.exit_code, 1);
  EXPECT_TRUE(has(o.run.screen, c.message)) << o.run.screen;
  EXPECT_TRUE(has(o.out, c.message)) << o.out;
  // One cause each: water boiled away is no brine, a brine no charge error.
  int causes = 0;
  for (const char* any : {"would have to be negative", "below the vapour pressure", "beyond the range",
                          "beyond the stability of water", "other than carbonate",
                          "no water holds so much"})
    causes += has(o.run.screen, any);
  EXPECT_EQ(causes, 1) << o.run.screen;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureCause, ::testing::ValuesIn(CAUSES),
                         [](const auto& info) { return std::string(info.param.name); });

// Evaporated a little less, the brine converges: far beyond the activity
// model, the warning says so and where to turn.
TEST(BrineWarning, ConvergedBrineBeyondTheActivityModelNamesThePitzerDatabase) {
  Outcome o = run_input("SOLUTION 1\n units mmol/kgw\n Na 1000\n Cl 1000\nREACTION 1\n H2O -1\n 53 moles\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_TRUE(has(o.run.screen,
                  "WARNING: Ionic strength 22.1 mol/kgw is above 1, where the Davies and extended Debye-Hueckel "
                  "activity coefficients lose their accuracy. The Pitzer database database/pitzer.dat serves brines."))
      << o.run.screen;
}

// A dissolve-only phase whose polymorph holds the solution below its
// saturation: it turns wholly into the polymorph, which ends at its target.
struct Polymorphs {
  const char* name;
  const char* solution;
  const char* dissolving;  // dissolve_only, 1 mol
  const char* growing;
  double growing_si;
};

const Polymorphs POLYMORPHS[] = {
    {"calcite_into_aragonite", " pH 8\n Ca 2\n C(4) 4\n", "Calcite", "Aragonite", -0.5},
    {"chalcedony_into_quartz", " pH 7\n Si 1\n", "Chalcedony", "Quartz", 0},
};

class DissolveOnlyPolymorph : public ::testing::TestWithParam<Polymorphs> {};

TEST_P(DissolveOnlyPolymorph, TurnsWhollyIntoThePolymorph) {
  const Polymorphs& c = GetParam();
  const std::string d = c.dissolving, g = c.growing;
  Outcome o = run_input("SELECTED_OUTPUT\n -file sel\n -high_precision\n -equilibrium_phases " + d + " " + g +
                        "\n -si " + d + " " + g + "\nSOLUTION 1\n" + c.solution + "EQUILIBRIUM_PHASES 1\n " + d +
                        " 0 1 dissolve_only\n " + g + " " + std::to_string(c.growing_si) + " 0\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_FALSE(has(o.run.screen, "Trying")) << "converges at the first attempt\n" << o.run.screen;
  ASSERT_EQ(o.rows.size(), 2u);
  const auto& r = o.rows[1];
  EXPECT_EQ(r.at(d), 0);
  EXPECT_NEAR(r.at("d_" + d), -1, 1e-12);
  EXPECT_NEAR(r.at("si_" + g), c.growing_si, 1e-8);
  EXPECT_LT(r.at("si_" + d), 0) << "left undersaturated";
  // The dissolved phase went into the polymorph, and some of the water's own.
  EXPECT_GT(r.at(g), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DissolveOnlyPolymorph, ::testing::ValuesIn(POLYMORPHS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquar::testing
