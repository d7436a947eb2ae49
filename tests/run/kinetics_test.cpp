// Kinetic batch reactions through the command, checked against mathematics
// (exact solutions of the rate laws) and chemistry (mass balance, the
// approach to saturation), and the failures of rate programs.
#include <gtest/gtest.h>

#include <cmath>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Matches exact text, tabs and line breaks included, so an expected message that ends in a newline
// also fixes where that line ends.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What one run leaves behind: the exit code and screen text in result, the text of in.out in
// output, and the filtered selected output. rows stays empty when the run wrote no "sel", so tests
// check the exit code and the row count before they index it.
struct KineticRun {
  RunResult result;
  std::string output;
  std::vector<std::map<std::string, double>> rows;  // reaction rows only
};

// Runs the input over the test database; the input's selected output goes
// to the file "sel" with high precision.
KineticRun run_kinetics(const std::string& input) {
  Scratch s;
  // The run below is given only the input name, so the database has to lie in the scratch
  // directory under this name, and the output is read back from in.out.
  s.write("velquar.dat", read_case("test.dat"));
  s.write("in", input);
  KineticRun k;
  k.result = s.run({"in"});
  k.output = s.read("in.out");
  // Rows of the initial solution carry another state and are dropped here, so rows[0] is the first
  // reaction step. A run that stops early may have no "sel" at all, which is not an error at this
  // point.
  if (s.exists("sel"))
    for (auto& row : read_selected_output(s.read("sel")))
      if (row.at("state") == 5) k.rows.push_back(row);
  return k;
}

// First-order decay of a salt, dM/dt = -k M: M(t) = M0 exp(-k t). The
// evaluation counter of the rate is kept under PUT key 1.
const char* DECAY_RATE =
    "RATES\nDecay\n-start\n10 PUT(GET(1) + 1, 1)\n20 SAVE PARM(1) * M * TIME\n-end\n";

// Builds the decay problem with M0 = 0.05 mol. kinetics_options are further lines of the KINETICS
// block, each with its leading blank, and the last newline is added here. k goes through
// std::to_string, which keeps six decimals: 1e-3 becomes 0.001000, but a k below 5e-7 would be
// written as 0 and switch the decay off.
std::string decay_input(const std::string& kinetics_options, double k, bool incremental) {
  return std::string(DECAY_RATE) + "SOLUTION 1\n Na 1\n Cl 1\n" + "KINETICS 1\nDecay\n -formula NaCl\n -m0 0.05\n" +
         " -parms " + std::to_string(k) + "\n" + kinetics_options + "\n" +
         (incremental ? "INCREMENTAL_REACTIONS true\n" : "") +
         "SELECTED_OUTPUT\n -file sel\n -high_precision\n -kinetics Decay\n -totals Na Cl\n -water\n"
         "USER_PUNCH\n -headings evaluations\n10 PUNCH GET(1)\nEND\n";
}

// All cases solve the same problem, k t = 1e-3 * 3600 = 3.6, so only the path of the integrator
// differs. The accepted error is 100 times the -tol of the case, which leaves room for errors that
// add up over several internal steps.
TEST(Kinetics, FirstOrderDecayFollowsTheExponentialAndConservesTheSalt) {
  struct Case {
    const char* options;
    double tolerance;  // of the amount left [mol]
  };
  // Every order, the default shortcuts and the full scheme from the start.
  const Case cases[] = {
      {" -tol 1e-10\n -steps 3600", 1e-8},
      {" -tol 1e-10\n -steps 3600\n -rk 1", 1e-8},
      {" -tol 1e-10\n -steps 3600\n -rk 2", 1e-8},
      {" -tol 1e-10\n -steps 3600\n -rk 6", 1e-8},
      {" -tol 1e-10\n -steps 3600\n -step_divide 10", 1e-8},
      {" -tol 1e-10\n -steps 3600\n -step_divide 0.01", 1e-8},
      {" -tol 1e-8\n -steps 3600", 1e-6},
  };
  for (const Case& c : cases) {
    KineticRun k = run_kinetics(decay_input(c.options, 1e-3, false));
    ASSERT_EQ(k.result.exit_code, 0) << c.options << k.output;
    ASSERT_EQ(k.rows.size(), 1u) << c.options;
    const auto& row = k.rows[0];
    // 0.05 * exp(-3.6) is about 1.366e-3 mol, so some 97% of the salt has decayed by the end.
    EXPECT_NEAR(row.at("k_Decay"), 0.05 * std::exp(-3.6), c.tolerance) << c.options;
    // This is bookkeeping and not integration accuracy: the reported change must equal M0 minus
    // what is left, however good the integration was. Hence the far tighter bound.
    EXPECT_NEAR(row.at("dk_Decay"), 0.05 - row.at("k_Decay"), 1e-14) << c.options;
    // What left the reactant is in the solution, Na and Cl alike [mol].
    const double w = row.at("mass_H2O");
    // Totals are per kg of water, so they are multiplied by the water mass to get moles. The 1e-3
    // is the 1 mmol the solution starts with.
    EXPECT_NEAR(row.at("Na") * w, 1e-3 + row.at("dk_Decay"), 1e-12) << c.options;
    EXPECT_NEAR(row.at("Cl") * w, 1e-3 + row.at("dk_Decay"), 1e-12) << c.options;
    // An integration that gives up early still exits with 0 and only warns, so the exit code alone
    // would not show it.
    EXPECT_FALSE(contains(k.output, "WARNING")) << c.options;
  }
}

// Rate evaluations of an interval whose rates stay 0: the shortcut of each
// order ends it after 1 (Euler), 3 or 4 evaluations; the full Cash-Karp
// step takes 7 (six stages and the end). Orders 4, 5 and above 6 are 6.
TEST(Kinetics, EachOrderTakesItsShortcutWhileTheRatesAgree) {
  // Pairs of the -rk text and the expected count. The count is a double because selected output is
  // read as doubles; small whole numbers are exact there, so they can be compared with EXPECT_EQ.
  const std::pair<const char*, double> cases[] = {{"1", 1}, {"0", 1}, {"2", 3}, {"3", 4},
                                                  {"6", 7}, {"4", 7}, {"5", 7}, {"9", 7}};
  for (const auto& [rk, expected] : cases) {
    // With k = 0 every stage returns the same rate, so a shortcut has no reason to go on to more
    // stages and the count shows the bare cost of the order.
    KineticRun k = run_kinetics(decay_input(std::string(" -steps 3600\n -rk ") + rk, 0, false));
    ASSERT_EQ(k.result.exit_code, 0) << k.output;
    ASSERT_EQ(k.rows.size(), 1u);
    EXPECT_EQ(k.rows[0].at("evaluations"), expected) << "-rk " << rk;
    EXPECT_EQ(k.rows[0].at("k_Decay"), 0.05) << "-rk " << rk;
  }
}

// Beyond the count, this pins the reported change to exactly 0, with no rounding residue.
TEST(Kinetics, ZeroRatesWithOrderOneEndTheIntervalAfterOneEvaluation) {
  KineticRun k = run_kinetics(decay_input(" -steps 3600\n -rk 1", 0, false));
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  ASSERT_EQ(k.rows.size(), 1u);
  EXPECT_EQ(k.rows[0].at("evaluations"), 1);
  EXPECT_EQ(k.rows[0].at("k_Decay"), 0.05);
  EXPECT_EQ(k.rows[0].at("dk_Decay"), 0);
}

// The rate does not depend on M, so every scheme and step size must give rate times time up to
// rounding, which allows bounds of 1e-15. The reactant starts at 1 mol and cannot run out.
TEST(Kinetics, AConstantRateReactsExactlyRateTimesTime) {
  // These options are appended without an added newline, unlike those of decay_input, so each
  // non-empty one ends with its own.
  for (const char* options : {"", " -step_divide 10\n", " -rk 6\n", " -step_divide 0.01\n"}) {
    KineticRun k = run_kinetics(std::string("RATES\nSteady\n-start\n10 SAVE 2e-6 * TIME\n-end\n") +
                                "SOLUTION 1\n Na 1\n Cl 1\nKINETICS 1\nSteady\n -formula NaCl\n -m 1\n" + options +
                                " -steps 1000 9000\n"
                                "INCREMENTAL_REACTIONS\nSELECTED_OUTPUT\n -file sel\n -high_precision\n"
                                " -kinetics Steady\nEND\n");
    ASSERT_EQ(k.result.exit_code, 0) << options << k.output;
    ASSERT_EQ(k.rows.size(), 2u) << options;
    EXPECT_NEAR(k.rows[0].at("dk_Steady"), 2e-3, 1e-15) << options;
    // With incremental steps the change belongs to this step alone: 2e-6 * 9000 = 18e-3 mol, while
    // the amount left below reflects both steps, 1 - 0.002 - 0.018 = 0.98 mol.
    EXPECT_NEAR(k.rows[1].at("dk_Steady"), 18e-3, 1e-15) << options;
    EXPECT_NEAR(k.rows[1].at("k_Steady"), 1 - 20e-3, 1e-15) << options;
    EXPECT_EQ(k.rows[1].at("time"), 10000) << options;  // elapsed time with incremental steps
  }
}

// Calcite dissolving in CO2-charged water at a rate proportional to its
// undersaturation, 1 - SR, in ten incremental steps.
const char* CALCITE =
    "RATES\nCalcite\n-start\n10 ratio = SR(\"Calcite\")\n20 IF (M <= 0 AND ratio < 1) THEN GOTO 40\n"
    "30 moles = PARM(1) * (1 - ratio) * TIME\n40 SAVE moles\n-end\n"
    "SOLUTION 1\n pH 4.5\n C 10\n Na 1\n Cl 1\n"
    "KINETICS 1\nCalcite\n -m 0.1\n -parms 3e-8\n -tol 1e-9\n";

// The ten steps are 50000 s each and continue from one another. The water starts without calcium,
// so its calcium can be compared directly with the calcite lost.
TEST(Kinetics, CalciteApproachesSaturationMonotonicallyWithoutOvershooting) {
  KineticRun k = run_kinetics(std::string(CALCITE) +
                              " -steps 500000 in 10\nINCREMENTAL_REACTIONS\n"
                              "SELECTED_OUTPUT\n -file sel\n -high_precision\n -kinetics Calcite\n"
                              " -si Calcite\n -totals Ca\n -water\nEND\n");
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  ASSERT_EQ(k.rows.size(), 10u);
  // The start value lies below any saturation index expected here, so the first row passes the
  // comparison with its predecessor.
  double si = -99, dissolved = 0;
  for (const auto& row : k.rows) {
    EXPECT_GT(row.at("si_Calcite"), si);
    // Saturation is an index of 0; the small allowance is for numerical error, not for
    // overshooting.
    EXPECT_LE(row.at("si_Calcite"), 1e-6);
    EXPECT_GT(row.at("dk_Calcite"), 0);
    si = row.at("si_Calcite");
    // Summing is right only because INCREMENTAL_REACTIONS makes each row report the change of its
    // own step.
    dissolved += row.at("dk_Calcite");
    // All the calcium came from the calcite.
    EXPECT_NEAR(row.at("Ca") * row.at("mass_H2O"), dissolved, 1e-12);
    EXPECT_NEAR(row.at("k_Calcite"), 0.1 - dissolved, 1e-12);
  }
  EXPECT_GT(si, -0.1);  // close to saturation at the end
}

TEST(Kinetics, OneStepAndTenStepsOfTheSameTimeGiveTheSameEndState) {
  // The lambda returns a value, and ASSERT macros need a function returning void, so it uses
  // EXPECT and hands back an empty map when there are no rows. The callers then stop on the empty
  // map before at() can throw.
  auto end_state = [](const std::string& steps) {
    KineticRun k = run_kinetics(std::string(CALCITE) + steps +
                                "INCREMENTAL_REACTIONS\nSELECTED_OUTPUT\n -file sel\n -high_precision\n"
                                " -kinetics Calcite\n -si Calcite\n -time\nEND\n");
    EXPECT_EQ(k.result.exit_code, 0) << k.output;
    return k.rows.empty() ? std::map<std::string, double>{} : k.rows.back();
  };
  // The text must end in a newline, because the next keyword is appended straight after it.
  auto one = end_state(" -steps 20000\n");
  auto ten = end_state(" -steps 20000 in 10\n");
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(ten.empty());
  EXPECT_EQ(one.at("time"), 20000);
  EXPECT_EQ(ten.at("time"), 20000);
  // The bound is ten times the -tol of 1e-9 in CALCITE; a looser tolerance there needs a looser
  // bound here.
  EXPECT_NEAR(one.at("k_Calcite"), ten.at("k_Calcite"), 1e-8);
  EXPECT_NEAR(one.at("si_Calcite"), ten.at("si_Calcite"), 1e-5);
}

// The four steps cover 500, 1000, 1500 and 2000 s, all from the original 0.05 mol. The last leaves
// 0.05 * exp(-2), about 6.77e-3 mol; if the steps continued from one another, it would leave far
// less.
TEST(Kinetics, WithoutIncrementalReactionsEveryStepStartsAgainAndShowsTheElapsedTime) {
  KineticRun k = run_kinetics(decay_input(" -tol 1e-10\n -steps 2000 in 4", 1e-3, false));
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  ASSERT_EQ(k.rows.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const double t = 500.0 * (i + 1);
    EXPECT_EQ(k.rows[i].at("time"), t);
    EXPECT_NEAR(k.rows[i].at("k_Decay"), 0.05 * std::exp(-1e-3 * t), 1e-8) << t;
  }
  // This block belongs to the fourth step, which integrates the whole 2000 s at once.
  EXPECT_TRUE(contains(k.output, "Kinetics 1.\tKinetics defined in simulation 1.\n\n"
                                 "\tTime step: 2000 seconds\n\n"
                                 "\tRate name       Delta Moles Total Moles   Reactant        Coefficient\n\n"));
}

// Two simulations of 1800 s must match one of 3600 s. Had the saved reactant gone back to its -m0,
// the second row would repeat the first, about 8.26e-3 mol, instead of reaching 1.366e-3 mol.
TEST(Kinetics, SavedKineticsContinueWhereTheyStopped) {
  const std::string input = std::string(DECAY_RATE) +
                            "SOLUTION 1\n Na 1\n Cl 1\nKINETICS 1\nDecay\n -formula NaCl\n -m0 0.05\n"
                            " -parms 1e-3\n -tol 1e-10\n -steps 1800\n"
                            "SAVE solution 2\nSAVE kinetics 2\n"
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n -kinetics Decay\n -totals Na\nEND\n"
                            "USE solution 2\nUSE kinetics 2\nEND\n";
  KineticRun k = run_kinetics(input);
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  ASSERT_EQ(k.rows.size(), 2u);
  EXPECT_NEAR(k.rows[0].at("k_Decay"), 0.05 * std::exp(-1.8), 1e-8);
  EXPECT_NEAR(k.rows[1].at("k_Decay"), 0.05 * std::exp(-3.6), 1e-8);
  // The salt of both intervals is in the solution.
  EXPECT_NEAR(k.rows[1].at("Na"), 1e-3 + 0.05 - k.rows[1].at("k_Decay"), 1e-9);
  EXPECT_TRUE(contains(k.output, "Using kinetics 2.\t"));
}

TEST(Kinetics, FaultyRatesStopTheRunWithTheirMessage) {
  // The cases are a program without SAVE, a syntax error, a result that is not a number, and a
  // parameter beyond the single one given. Each program ends in a newline, since "-end" follows it
  // directly.
  struct Case {
    const char* program;  // the lines of rate R
    const char* message;
  };
  const Case cases[] = {
      {"10 x = 1\n", "ERROR: Moles of reaction not SAVE'd for R.\nStopping.\n"},
      {"10 SAVE 1 +\n", "ERROR: Fatal Basic error in rate R.\nStopping.\n"},
      {"10 SAVE SQRT(-1)\n", "ERROR: Rate R returned moles of reaction that are not a finite number.\nStopping.\n"},
      {"10 SAVE PARM(2)\n", "ERROR: Fatal Basic error in rate R.\nStopping.\n"},
  };
  for (const Case& c : cases) {
    KineticRun k = run_kinetics(std::string("RATES\nR\n-start\n") + c.program +
                                "-end\nSOLUTION 1\nKINETICS 1\nR\n -formula NaCl\n -parms 1\n -steps 10\nEND\n");
    EXPECT_EQ(k.result.exit_code, 1) << c.program;
    EXPECT_TRUE(contains(k.output, c.message)) << c.program << k.output;
  }
  // Here the KINETICS block names a rate that no RATES block defines.
  KineticRun missing = run_kinetics("SOLUTION 1\nKINETICS 1\nNothing\n -formula NaCl\n -steps 10\nEND\n");
  EXPECT_EQ(missing.result.exit_code, 1);
  EXPECT_TRUE(contains(missing.output, "ERROR: Rate not found for Nothing\nStopping.\n")) << missing.output;
}

TEST(Kinetics, ATimeStepOfZeroIntegratesNothing) {
  KineticRun k = run_kinetics(decay_input(" -steps 0", 1e-3, false));
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  ASSERT_EQ(k.rows.size(), 1u);
  // The rate program is not called even once, so key 1 was never PUT and GET gives 0; a result row
  // is still written.
  EXPECT_EQ(k.rows[0].at("evaluations"), 0);
  EXPECT_EQ(k.rows[0].at("k_Decay"), 0.05);
}

TEST(Kinetics, AnIntegrationCutShortIsReportedNotPrintedAsComplete) {
  // A tolerance far below the precision of the rates: every step is
  // rejected until the step no longer advances the time.
  KineticRun k = run_kinetics(decay_input(" -tol 1e-300\n -steps 3600\n -rk 6", 1e-3, false));
  // Stopping short is a warning and not an error, so the run still ends with 0. The stopping time
  // between the two message parts is left unchecked.
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  EXPECT_TRUE(contains(k.output, "WARNING: Kinetics 1: the integration stopped at ")) << k.output;
  EXPECT_TRUE(contains(k.output, "the rest of the time step was not integrated.")) << k.output;
}

}  // namespace
}  // namespace velquar::testing

namespace velquar::testing {
namespace {

// Sites tied to a reactant that dissolves at a first-order rate: the sites
// are always the proportion times the reactant left.
const char* TIED_RATE = "RATES\nMineral\n-start\n10 SAVE 1e-3 * M * TIME\n-end\n";

// The sites shrink with the mineral: 0.1 * 0.05 = 5e-3 mol at the start, and 0.1 * 0.05 * exp(-1),
// about 1.84e-3 mol, after the first step.
TEST(KineticTies, ExchangeSitesFollowTheirKineticReactant) {
  KineticRun k = run_kinetics(std::string(TIED_RATE) +
                              "SOLUTION 1\n Na 1\n Cl 1\nEXCHANGE 1\n NaX Mineral kinetics 0.1\n"
                              "KINETICS 1\nMineral\n -formula NaCl\n -m 0.05\n -steps 1000 1000\n"
                              "INCREMENTAL_REACTIONS\nSELECTED_OUTPUT\n -file sel\n -high_precision\n"
                              " -kinetics Mineral\n -molalities NaX\n -totals Na\n -water\nEND\n");
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  ASSERT_EQ(k.rows.size(), 2u);
  double dissolved = 0;
  for (const auto& row : k.rows) {
    dissolved += row.at("dk_Mineral");
    EXPECT_NEAR(row.at("m_NaX") * row.at("mass_H2O"), 0.1 * row.at("k_Mineral"), 1e-12);
    // The sodium of the sites that left went with the reactant.
    EXPECT_NEAR(row.at("Na") * row.at("mass_H2O"), 1e-3 + dissolved, 1e-12);
  }
  EXPECT_TRUE(contains(k.output, "\t[0.1 (mol NaX)/(mol kinetic reactant Mineral)]"));
}

TEST(KineticTies, SurfaceSitesAndSorbentFollowTheirKineticReactant) {
  KineticRun k = run_kinetics(std::string(TIED_RATE) +
                              "SOLUTION 1\n pH 3\n Na 1\n Cl 2\nSURFACE 1\n Hfo_wOH Mineral kinetics 0.2 600\n"
                              "KINETICS 1\nMineral\n -formula Fe(OH)3\n -m 0.01\n -steps 1000 1000\n"
                              "INCREMENTAL_REACTIONS\nSELECTED_OUTPUT\n -file sel\n -high_precision\n"
                              " -kinetics Mineral\n -molalities Hfo_wOH Hfo_wOH2+ Hfo_wO-\n -water\nEND\n");
  ASSERT_EQ(k.result.exit_code, 0) << k.output;
  ASSERT_EQ(k.rows.size(), 2u);
  for (const auto& row : k.rows) {
    // The three species are the same site with different numbers of protons, so only their sum
    // gives the number of sites.
    const double sites = (row.at("m_Hfo_wOH") + row.at("m_Hfo_wOH2+") + row.at("m_Hfo_wO-")) * row.at("mass_H2O");
    EXPECT_NEAR(sites, 0.2 * row.at("k_Mineral"), 1e-12);
  }
  // The area is that of the reactant present: 600 m2/mol.
  EXPECT_TRUE(contains(k.output, "\t  6.000e+02  specific area, m**2/mol Mineral\n"));
  // After the first 1000 s, 0.01 * exp(-1) = 3.679e-3 mol of the mineral is left, and the printed
  // area must be based on that amount and not on the initial 0.01 mol.
  EXPECT_TRUE(contains(k.output, "  m**2 for   3.679e-03 moles of Mineral\n")) << k.output;
}

TEST(KineticTies, FaultyTiesAreInputErrors) {
  struct Case {
    const char* input;
    const char* message;
  };
  // Three kinds of fault: no KINETICS block with the number of the exchanger or surface, a
  // reactant name absent from that block, and sites the reactant cannot supply. For the last, 5
  // mol of Hfo_wOH need 5 H per mol of reactant, but Fe(OH)3 has 3; the 0.2 used above fits.
  const Case cases[] = {
      {"EXCHANGE 1\n NaX Mineral kinetics 0.1\n",
       "ERROR: Kinetics 1 must be defined to use exchange related to kinetic reaction, NaX\n"},
      {"EXCHANGE 1\n NaX Other kinetics 0.1\nKINETICS 1\nMineral\n -formula NaCl\n",
       "ERROR: Kinetic reaction, Other, related to exchanger, NaX, not found in KINETICS 1\n"},
      {"SURFACE 1\n Hfo_wOH Mineral kinetics 0.2 600\n",
       "ERROR: Kinetics 1 must be defined to use surface related to kinetic reaction, Hfo_wOH\n"},
      {"SURFACE 1\n Hfo_wOH Other kinetics 0.2 600\nKINETICS 1\nMineral\n -formula Fe(OH)3\n",
       "ERROR: Kinetic reaction, Other, related to surface, Hfo_wOH, not found in Kinetics 1\n"},
      {"SURFACE 1\n Hfo_wOH Mineral kinetics 0.2 600\nKINETICS 1\nMineral\n -formula NaCl\n",
       "ERROR: Stoichiometry of surface, Hfo_wOH * 0.2 mol sites/mol reactant,\n\tmust be a subset of the formula "
       "defined for the related reactant Mineral.\n\tElement H is not present in reactant formula.\n"},
      {"SURFACE 1\n Hfo_wOH Mineral kinetics 5 600\nKINETICS 1\nMineral\n -formula Fe(OH)3\n",
       "ERROR: Stoichiometry of surface, Hfo_wOH * 5 mol sites/mol reactant,\n\tmust be a subset of the formula "
       "defined for the related reactant Mineral.\n\tCoefficient of element H in surface exceeds amount present "
       "in reactant formula.\n"},
  };
  for (const Case& c : cases) {
    // The rate Mineral is defined in every case, so a missing rate cannot be what stops the run.
    KineticRun k = run_kinetics(std::string(TIED_RATE) + "SOLUTION 1\n" + c.input + "END\n");
    EXPECT_EQ(k.result.exit_code, 1) << c.input;
    EXPECT_TRUE(contains(k.output, c.message)) << c.input << k.output;
    EXPECT_TRUE(contains(k.output, "Calculations terminating due to input errors.")) << c.input;
  }
}

}  // namespace
}  // namespace velquar::testing

namespace velquar::testing {
namespace {

// An acid added step by step, by a kinetic reactant or by a REACTION of the
// same amounts, dissolves calcite held at saturation: calcium of solution and
// mineral together stays what the mineral held, step after step.
TEST(KineticsWithPhases, EquilibriumPhasesKeepTheCalciumBalanceFromStepToStep) {
  // Shared by both inputs, so that they differ only in how the acid is added. Calcite is the sole
  // source of calcium, 0.01 mol.
  const std::string phases =
      "SOLUTION 1\n Na 1\n Cl 1\nEQUILIBRIUM_PHASES 1\n Calcite 0 0.01\n CO2(g) -2 1\n"
      "INCREMENTAL_REACTIONS\nSELECTED_OUTPUT\n -file sel\n -high_precision\n -equilibrium_phases Calcite\n"
      " -totals Ca Cl\n -water\n";
  const std::string kinetic = "RATES\nAcid\n-start\n10 SAVE 1e-3 * M * TIME\n-end\n" + phases +
                              "KINETICS 1\nAcid\n -formula HCl\n -m 0.005\n -tol 1e-10\n -steps 1000 1000\nEND\n";
  // The two amounts are what the kinetic reactant releases per step: 0.005 * (1 - exp(-1)) =
  // 0.0031606 and 0.005 * (exp(-1) - exp(-2)) = 0.0011627 mol. A change of the rate, -m or -steps
  // above has to be carried over here.
  const std::string reaction = phases + "REACTION 1\n HCl 1\n 0.0031606 0.0011627\nEND\n";
  std::vector<std::vector<std::map<std::string, double>>> results;
  // The order matters for the comparison at the end: results[0] is the kinetic run and results[1]
  // the REACTION run.
  for (const std::string& input : {kinetic, reaction}) {
    KineticRun k = run_kinetics(input);
    ASSERT_EQ(k.result.exit_code, 0) << k.output;
    ASSERT_EQ(k.rows.size(), 2u);
    double calcite_before = 0.01;
    for (const auto& row : k.rows) {
      const double w = row.at("mass_H2O");
      EXPECT_NEAR(row.at("Ca") * w + row.at("Calcite"), 0.01, 1e-12);
      // The reported change counts from the previous step, so calcite_before is moved on only
      // after this check.
      EXPECT_NEAR(row.at("d_Calcite"), row.at("Calcite") - calcite_before, 1e-12);
      calcite_before = row.at("Calcite");
    }
    // Reached only when the run gave exactly two rows, which the indexing of both results below
    // relies on.
    results.push_back(k.rows);
  }
  // The same acid (to the digits written in the REACTION), the same dissolution.
  for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(results[0][i].at("Calcite"), results[1][i].at("Calcite"), 1e-7);
}

}  // namespace
}  // namespace velquar::testing
