// Solid solutions and sites tied to equilibrium phases through the command,
// checked against their chemistry: at equilibrium each component's
// saturation index is the log of its activity x * lambda in the solid;
// elements are conserved between the water and the solid; a trace
// component co-precipitates with the distribution coefficient its
// constants imply; sites tied to a phase follow the phase's moles.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Runs whole inputs through the command and recomputes the expected chemistry from the amounts the
// run reports, so few results are stored as numbers. run_input gives each input a scratch folder
// and returns the exit code, the output text and the selected-output rows. The tests take moles,
// molalities and saturation indices from the rows, and search the text for what is only printed
// there. Rows follow the order of the calculations: the initial solution first, then an initial
// exchanger or surface if there is one, then the reactions. Two parameterized suites cover inputs
// that must be refused.
constexpr double R = 0.0083147;  // [kJ/(mol K)]

// The database kept beside the tests, not the small test.dat of other tests; log K values and
// phase names used below come from it.
std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

// rows stays empty when the run wrote no file named sel, so a test that reads rows needs "-file
// sel" in its input.
struct Outcome {
  RunResult run;
  std::string out;
  std::vector<std::map<std::string, double>> rows;
};

// Uses a Scratch of its own for each call, so a sel file found here was written by this run. A
// failed run still returns normally; the caller has to check the exit code before it uses the
// rows.
Outcome run_input(const std::string& input) {
  Scratch s;
  s.write("in", input);
  Outcome o;
  o.run = s.run({"in", "out", database_path()});
  o.out = s.read("out");
  if (s.exists("sel")) o.rows = read_selected_output(s.read("sel"));
  return o;
}

// log K of a phase as the last Saturation indices block prints it.
double printed_log_k(const std::string& out, const std::string& phase) {
  // The tab before and the space after the name keep a phase from matching inside a longer name,
  // and rfind takes the last calculation printed.
  size_t at = out.rfind("\t" + phase + " ");
  // NAN makes each later EXPECT_NEAR fail, since a comparison with it is false.
  if (at == std::string::npos) return NAN;
  std::istringstream line(out.substr(at, out.find('\n', at) - at));
  std::string name;
  double si, iap, lk;
  line >> name >> si >> iap >> lk;
  return lk;
}

// C is twice the sum of Ca and Sr, 2.2 = 2 * (1 + 0.1). The mass balances below count on these
// totals, as 1e-3, 1e-4 and 2.2e-3 mol.
const char* CA_SR_WATER =
    "SOLUTION 1\n pH 7 charge\n Ca 1\n Sr 0.1\n C(4) 2.2\n";

// Two simulations give three rows: the initial solution, the reaction with the solid, and a second
// reaction that starts from the saved water and solid. The last one has nothing left to do, which
// makes it a check on both SAVE and the solver.
TEST(SolidSolutionBatch, IdealBinaryHasTheLogOfItsMoleFractionsAsSaturationIndices) {
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Ca Sr C\n -water\n"
                            " -si Calcite Strontianite\n -solid_solutions Calcite Strontianite\n") +
                        CA_SR_WATER +
                        "SOLID_SOLUTIONS 1\n Ca(x)Sr(1-x)CO3\n  -comp Calcite 0.01\n  -comp Strontianite 0.001\n"
                        "SAVE solid_solutions 2\nSAVE solution 2\nEND\n"
                        "USE solution 2\nUSE solid_solutions 2\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  ASSERT_EQ(o.rows.size(), 3u);
  const auto& r = o.rows[1];
  const double ca = r.at("s_Calcite"), sr = r.at("s_Strontianite");
  // In an ideal solid the activity is the mole fraction alone. With 0.01 mol calcite and 0.001 mol
  // strontianite the indices would be log10(0.909) = -0.041 and log10(0.0909) = -1.041.
  EXPECT_NEAR(r.at("si_Calcite"), std::log10(ca / (ca + sr)), 1e-7);
  EXPECT_NEAR(r.at("si_Strontianite"), std::log10(sr / (ca + sr)), 1e-7);
  // Ca, Sr and C are shared by the water and the solid.
  const double w = r.at("mass_H2O");
  // Molality times the mass of water gives the moles dissolved, and ca - 0.01 is what the solid
  // gained or, if negative, lost. Their sum must still be the 1e-3 mol the water began with,
  // whatever the log K values are.
  EXPECT_NEAR(r.at("Ca") * w + (ca - 0.01), 1e-3, 1e-12);
  EXPECT_NEAR(r.at("Sr") * w + (sr - 0.001), 1e-4, 1e-12);
  // Each mole of either component holds one C, so both gains count against the carbon.
  EXPECT_NEAR(r.at("C") * w + (ca - 0.01) + (sr - 0.001), 2.2e-3, 1e-12);
  // Strontium is taken up by the solid: the water was supersaturated.
  EXPECT_GT(sr, 0.001);
  // The saved water and solid solution are at equilibrium with each other.
  const auto& again = o.rows[2];
  for (const char* column : {"Ca", "Sr", "s_Calcite", "s_Strontianite"})
    EXPECT_NEAR(again.at(column), r.at(column), 1e-9 * std::fabs(r.at(column))) << column;
  // Solved again from its own result, the calculation needs (almost) no
  // iteration: a check of the derivative terms of the components.
  const size_t it = o.out.rfind("Iterations  = ");
  ASSERT_NE(it, std::string::npos);
  // The label is 14 characters long, so stoi starts right behind it, and rfind picked the count of
  // the last calculation.
  EXPECT_LE(std::stoi(o.out.substr(it + 14)), 2);
  // The result block: per component its moles and mole fraction.
  EXPECT_NE(o.out.find("Solid solutions"), std::string::npos);
  EXPECT_NE(o.out.find("Ca(x)Sr(1-x)CO3"), std::string::npos);
  EXPECT_NE(o.out.find("Using solid solution assemblage 2."), std::string::npos);
}

// At equilibrium a_Sr * a_CO3 = K_strontianite * x_Sr and a_Ca * a_CO3 = K_calcite * x_Ca.
// Dividing one by the other removes the carbonate activity and leaves the ratio tested here.
TEST(SolidSolutionBatch, TraceComponentCoprecipitatesWithTheDistributionCoefficientOfItsConstants) {
  // Sr in calcite: D = (x_Sr / x_Ca) / (a_Sr+2 / a_Ca+2) = K_calcite / K_strontianite.
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n -activities Ca+2 Sr+2\n"
                            " -solid_solutions Calcite Strontianite\n") +
                        "SOLUTION 1\n pH 7 charge\n Ca 2\n Sr 0.002\n C(4) 4.4\n"
                        "SOLID_SOLUTIONS 1\n Ca(x)Sr(1-x)CO3\n  -comp Calcite 0.001\n  -comp Strontianite 0\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  const auto& r = o.rows.back();
  // The total moles of the solid cancel, so the ratio of moles is the ratio of mole fractions.
  const double x_ratio = r.at("s_Strontianite") / r.at("s_Calcite");
  // The la_ columns hold decimal logs, so the difference of two of them is the log of the activity
  // ratio.
  const double a_ratio = std::pow(10.0, r.at("la_Sr+2") - r.at("la_Ca+2"));
  const double d = std::pow(10.0, printed_log_k(o.out, "Calcite") - printed_log_k(o.out, "Strontianite"));
  EXPECT_NEAR(x_ratio / a_ratio, d, 2e-2 * d);  // the printed log K have two decimals
  // The solid started without strontianite and the water holds about 2e-6 mol of Sr. The bound
  // makes sure a real uptake was measured and not a leftover trace.
  EXPECT_GT(r.at("s_Strontianite"), 1e-8);
}

// The tests with Guggenheim parameters share one set of formulas. Component 2 is the one given
// with -comp2, here rhodochrosite, and x2 is its mole fraction; swapping the two would change the
// sign of the a1 terms.
TEST(SolidSolutionBatch, NonidealBinaryFollowsTheGuggenheimActivityCoefficients) {
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n"
                            " -si Calcite Rhodochrosite\n -solid_solutions Calcite Rhodochrosite\n") +
                        "SOLUTION 1\n pH 7 charge\n Ca 1\n Mn 0.1\n C(4) 2.2\n"
                        "SOLID_SOLUTIONS 1\n CaMnCO3\n  -comp1 Calcite 0.01\n  -comp2 Rhodochrosite 0.002\n"
                        "  -gugg_kj 4 1\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  const auto& r = o.rows.back();
  // -gugg_kj gives energies, which become dimensionless when divided by RT = 0.0083147 * 298.15 =
  // 2.479 kJ/mol. So 4 and 1 turn into a0 = 1.6135 and a1 = 0.4034.
  const double a0 = 4 / (R * 298.15), a1 = 1 / (R * 298.15);
  const double x2 = r.at("s_Rhodochrosite") / (r.at("s_Calcite") + r.at("s_Rhodochrosite")), x1 = 1 - x2;
  const double ln_g1 = x2 * x2 * (a0 - a1 * (3 - 4 * x2));
  const double ln_g2 = x1 * x1 * (a0 + a1 * (4 * x2 - 1));
  // Saturation indices are decimal logs while the coefficients are natural logs, hence the
  // division by ln 10.
  EXPECT_NEAR(r.at("si_Calcite"), std::log10(x1) + ln_g1 / M_LN10, 1e-7);
  EXPECT_NEAR(r.at("si_Rhodochrosite"), std::log10(x2) + ln_g2 / M_LN10, 1e-7);
  // The description of the parameters at 25 degC.
  EXPECT_NE(o.out.find("Description of Solid Solution CaMnCO3"), std::string::npos);
  // The line break in the text pins the whole number, so 4.5 would not pass for 4.
  EXPECT_NE(o.out.find("A0 (kJ/mol): 4\n"), std::string::npos);
}

TEST(SolidSolutionBatch, EmptyNonidealSolidSolutionStartsToGrowFromOneSupersaturatedEndMember) {
  // Calcite undersaturated, rhodochrosite supersaturated, nothing of the
  // solid yet: it forms, rich in manganese, with calcite in it.
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n"
                            " -si Calcite Rhodochrosite\n -solid_solutions Calcite Rhodochrosite\n") +
                        "SOLUTION 1\n pH 7.08826\n Ca 1.8823\n Mn 0.05\n C(4) 4.4\n"
                        "SOLID_SOLUTIONS 1\n CaMnCO3\n  -comp1 Calcite 0\n  -comp2 Rhodochrosite 0\n"
                        "  -gugg_kj 3 0.5\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  // The first row is the water before the reaction. If other constants in the database moved
  // calcite above saturation or rhodochrosite below it, the test would no longer cover its case,
  // so it stops here.
  ASSERT_LT(o.rows.front().at("si_Calcite"), 0);
  ASSERT_GT(o.rows.front().at("si_Rhodochrosite"), 0);
  const auto& r = o.rows.back();
  // Both components were entered with 0 mol, so amounts above 1e-6 can only have come out of the
  // water.
  EXPECT_GT(r.at("s_Rhodochrosite"), 1e-6);
  EXPECT_GT(r.at("s_Calcite"), 1e-6);
  const double a0 = 3 / (R * 298.15), a1 = 0.5 / (R * 298.15);
  const double x2 = r.at("s_Rhodochrosite") / (r.at("s_Calcite") + r.at("s_Rhodochrosite")), x1 = 1 - x2;
  EXPECT_NEAR(r.at("si_Calcite"), std::log10(x1) + x2 * x2 * (a0 - a1 * (3 - 4 * x2)) / M_LN10, 1e-7);
  EXPECT_NEAR(r.at("si_Rhodochrosite"), std::log10(x2) + x1 * x1 * (a0 + a1 * (4 * x2 - 1)) / M_LN10, 1e-7);
  // The message goes to the screen, and a run can end with exit code 0 after it. Without this
  // check a solid that formed only after failed attempts would pass.
  EXPECT_EQ(o.run.screen.find("maximum iterations exceeded"), std::string::npos) << o.run.screen;
}

// With a0 = 3 and a1 = 0.5 the solid cannot stay mixed near its middle, and equal amounts of both
// components put it there. The parameters are already dimensionless, so no division by RT is
// needed.
TEST(SolidSolutionBatch, CompositionInsideTheMiscibilityGapSplitsIntoTheEdgeCompositions) {
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n"
                            " -si Calcite Rhodochrosite\n -solid_solutions Calcite Rhodochrosite\n") +
                        "SOLUTION 1\n pH 7 charge\n Ca 1\n Mn 1\n C(4) 3\n"
                        "SOLID_SOLUTIONS 1\n CaMnCO3\n  -comp1 Calcite 0.01\n  -comp2 Rhodochrosite 0.01\n"
                        "  -gugg_nondimensional 3 0.5\n"
                        "USER_PUNCH\n -headings misc1 misc2 ss_Rh\n"
                        " 10 PUNCH MISC1(\"CaMnCO3\"), MISC2(\"CaMnCO3\"), S_S(\"Rhodochrosite\")\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  size_t at = o.out.find("Miscibility-gap fractions, component 2: ");
  ASSERT_NE(at, std::string::npos) << o.out;
  double xb1 = 0, xb2 = 0;
  std::istringstream(o.out.substr(at + 41)) >> xb1 >> xb2;
  // Both fractions start at 0, so text that could not be read as two numbers fails here and not in
  // a logarithm further down.
  ASSERT_LT(xb1, xb2);
  const auto& r = o.rows.back();
  const double x = r.at("s_Rhodochrosite") / (r.at("s_Calcite") + r.at("s_Rhodochrosite"));
  // The mean composition has to lie strictly between the edges; outside them the solid would be a
  // single phase and the edge formulas below would not apply.
  ASSERT_GT(x, xb1);
  ASSERT_LT(x, xb2);
  // The solid is the two edge compositions: the water sees the activities
  // of either edge, which are the same.
  for (double e : {xb1, xb2}) {
    // The formulas are those of the nonideal test, taken at the edge e instead of the mean x. The
    // tolerance is wider than the 1e-7 used elsewhere because e was read back from printed text.
    EXPECT_NEAR(r.at("si_Calcite"), std::log10(1 - e) + e * e * (3 - 0.5 * (3 - 4 * e)) / M_LN10, 1e-5) << e;
    EXPECT_NEAR(r.at("si_Rhodochrosite"), std::log10(e) + (1 - e) * (1 - e) * (3 + 0.5 * (4 * e - 1)) / M_LN10,
                1e-5)
        << e;
  }
  EXPECT_NE(o.out.find("Solid solution is in miscibility gap"), std::string::npos);
  // The BASIC functions see the same gap and amounts.
  EXPECT_NEAR(r.at("misc1"), xb1, 1e-5);
  EXPECT_NEAR(r.at("misc2"), xb2, 1e-5);
  // The function and the column report the same stored amount, so they have to agree to the last
  // few bits.
  EXPECT_DOUBLE_EQ(r.at("ss_Rh"), r.at("s_Rhodochrosite"));
}

TEST(SolidSolutionBatch, UndersaturatedWaterDissolvesTheSolidSolution) {
  // A water without Ca and Sr dissolves part of each component; the
  // components keep the ratio of their saturation states.
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Ca Sr\n -water\n"
                            " -si Calcite Strontianite\n -solid_solutions Calcite Strontianite\n") +
                        "SOLUTION 1\n pH 5 charge\n C(4) 5\n"
                        "SOLID_SOLUTIONS 1\n CaSrCO3\n  -comp Calcite 1e-3\n  -comp Strontianite 1e-4\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  const auto& r = o.rows.back();
  const double ca = r.at("s_Calcite"), sr = r.at("s_Strontianite");
  // The water brought no Ca or Sr, so the 1e-3 and 1e-4 mol entered for the solid are the whole
  // supply.
  EXPECT_NEAR(r.at("Ca") * r.at("mass_H2O") + ca, 1e-3, 1e-12);
  EXPECT_NEAR(r.at("Sr") * r.at("mass_H2O") + sr, 1e-4, 1e-12);
  // The solid may dissolve completely. Mole fractions of a vanished solid mean nothing, so the
  // indices are compared only when something is left; the balances above hold either way.
  if (ca + sr > 1e-13) {
    EXPECT_NEAR(r.at("si_Calcite"), std::log10(ca / (ca + sr)), 1e-6);
    EXPECT_NEAR(r.at("si_Strontianite"), std::log10(sr / (ca + sr)), 1e-6);
  }
}

TEST(SolidSolutionBatch, DissolvedToItsFloorsInASupersaturatedWaterGrowsAgain) {
  // Beside a surface (with and without an explicit diffuse layer), the first
  // step dissolves all of the (Ca,Sr)CO3 to the floors of its components
  // while the water stays supersaturated with it; the solid must form
  // again, on the first convergence parameters, at its equilibrium.
  for (const char* layer : {" -diffuse_layer\n", ""}) {
    // The layer text goes between the SURFACE line and its site line, so it must be a complete
    // option line or empty.
    Outcome o = run_input(std::string(
                              "SELECTED_OUTPUT\n -file sel\n -high_precision\n"
                              " -si Calcite Strontianite\n -solid_solutions Calcite Strontianite\n") +
                          "SOLUTION 1\n pH 7 charge\n Ca 1\n Sr 0.2\n C(4) 3\n Na 1\n Cl 1\n"
                          "SURFACE 1\n" + layer + " Hfo_wOH 1e-4 600 0.1\n"
                          "SOLID_SOLUTIONS 1\n CaSr\n  -comp Calcite 1.05e-4\n  -comp Strontianite 1.1e-4\nEND\n");
    ASSERT_EQ(o.run.exit_code, 0) << layer << o.out;
    EXPECT_EQ(o.out.find("Trying"), std::string::npos) << layer << o.out;
    const auto& r = o.rows.back();
    const double ca = r.at("s_Calcite"), sr = r.at("s_Strontianite");
    // The solid began with 2.15e-4 mol in total. A sum above 1e-6 shows that it grew back, since
    // components left at their floors would still give a finite ratio.
    EXPECT_GT(ca + sr, 1e-6) << layer;
    EXPECT_NEAR(r.at("si_Calcite"), std::log10(ca / (ca + sr)), 1e-7) << layer;
    EXPECT_NEAR(r.at("si_Strontianite"), std::log10(sr / (ca + sr)), 1e-7) << layer;
  }
}

// The rate gives 1e-7 mol per second, so the intervals of 1000 and 2000 s release 1e-4 and 2e-4
// mol. INCREMENTAL_REACTIONS makes each step an interval of its own, which is why the loop adds up
// the dk column.
TEST(SolidSolutionBatch, KineticReactantFeedsTheSolidSolution) {
  // Sr released by a rate goes into the (Ca,Sr)CO3: the solid's amounts at
  // the end of each interval are those of the calculation.
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Sr\n -water\n"
                            " -solid_solutions Strontianite\n -kinetics Sr_source\n") +
                        "SOLUTION 1\n pH 7 charge\n Ca 1\n Sr 0.01\n C(4) 2.2\n"
                        "SOLID_SOLUTIONS 1\n CaSr\n  -comp Calcite 0.01\n  -comp Strontianite 0\n"
                        "RATES\nSr_source\n -start\n 10 SAVE 1e-7 * TIME\n -end\n"
                        "KINETICS 1\nSr_source\n -formula SrCl2 1\n -m 1\n -steps 1000 2000\n"
                        "INCREMENTAL_REACTIONS true\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  ASSERT_EQ(o.rows.size(), 3u);
  double released = 0;
  for (size_t i = 1; i < o.rows.size(); ++i) {
    const auto& r = o.rows[i];
    released += r.at("dk_Sr_source");
    // The balance below would also hold if all the strontium stayed dissolved; this bound requires
    // at least half of the release to be in the solid.
    EXPECT_GT(r.at("s_Strontianite"), 0.5 * released);
    // The 1e-5 mol are the Sr of the initial water, 0.01 mmol.
    EXPECT_NEAR(r.at("Sr") * r.at("mass_H2O") + r.at("s_Strontianite"), 1e-5 + released, 1e-12) << i;
  }
}

TEST(SolidSolutionBatch, TwoSolidSolutionsSharingAPhaseKeepTheirOwnActivities) {
  // Calcite and siderite are components of both; each solid solution that
  // holds something has the activities of its own composition.
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n -si Calcite Siderite\n") +
                        "SOLUTION 1\n pH 8 charge\n Ca 3\n C(4) 6\n"
                        "SOLID_SOLUTIONS 1\n A\n  -comp Calcite 0\n  -comp Siderite 0.001\n"
                        " B\n  -comp1 Calcite 0.001\n  -comp2 Siderite 0\n  -gugg_kj 5 1\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  // The component amounts of the result block, solid solution by solid solution.
  auto amount = [&](const std::string& ss, const std::string& component) {
    // The s_ columns are named by component alone and cannot tell A from B, so the amounts are
    // read from the last result block: first the line of the solid solution, then the first
    // mention of the component after it.
    size_t at = o.out.find("\t" + ss + " ", o.out.rfind("Solid solutions"));
    at = o.out.find(component, at);
    std::istringstream line(o.out.substr(at + component.size()));
    double moles = 0;
    line >> moles;
    return moles;
  };
  const auto& r = o.rows.back();
  const double a_cc = amount("A", "Calcite"), a_sd = amount("A", "Siderite");
  const double b_cc = amount("B", "Calcite"), b_sd = amount("B", "Siderite");
  ASSERT_GT(a_cc + a_sd + b_cc + b_sd, 1e-4) << o.out;
  // Printed with 3 digits: a tolerance of 0.005 in log units.
  if (a_cc + a_sd > 1e-10) {
    EXPECT_NEAR(r.at("si_Calcite"), std::log10(a_cc / (a_cc + a_sd)), 5e-3);
    EXPECT_NEAR(r.at("si_Siderite"), std::log10(a_sd / (a_cc + a_sd)), 5e-3);
  }
  // One of the two solids may have dissolved, and an empty one has no composition to compare, so
  // each is checked only if it holds something. The assertion above makes sure that at least one
  // does.
  if (b_cc + b_sd > 1e-10) {
    const double a0 = 5 / (R * 298.15), a1 = 1 / (R * 298.15);
    const double x2 = b_sd / (b_cc + b_sd), x1 = 1 - x2;
    EXPECT_NEAR(r.at("si_Calcite"), std::log10(x1) + x2 * x2 * (a0 - a1 * (3 - 4 * x2)) / M_LN10, 5e-3);
  }
}

// Aragonite has the formula of calcite, so the second definition brings no new element, only a
// third component. A model kept from the first simulation would have no unknown for it.
TEST(SolidSolutionBatch, RedefinedSolidSolutionOfTheSameNameGetsItsOwnUnknowns) {
  // The same elements and name, one component more: not the model of the
  // simulation before.
  Outcome o = run_input(std::string(
                            "SELECTED_OUTPUT\n -file sel\n -high_precision\n -si Calcite Aragonite Strontianite\n"
                            " -solid_solutions Calcite Aragonite Strontianite\n") +
                        CA_SR_WATER +
                        "SOLID_SOLUTIONS 1\n ss\n  -comp Calcite 0.01\n  -comp Strontianite 0.001\n"
                        "SAVE solution 2\nEND\nUSE solution 2\n"
                        "SOLID_SOLUTIONS 1\n ss\n  -comp Calcite 0.01\n  -comp Strontianite 0.001\n"
                        "  -comp Aragonite 0.001\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  const auto& r = o.rows.back();
  const double total = r.at("s_Calcite") + r.at("s_Aragonite") + r.at("s_Strontianite");
  EXPECT_GT(r.at("s_Aragonite"), 0);
  for (const char* phase : {"Calcite", "Aragonite", "Strontianite"})
    EXPECT_NEAR(r.at(std::string("si_") + phase), std::log10(r.at(std::string("s_") + phase) / total), 1e-7) << phase;
}

// Shared by both suites of refused inputs. name becomes part of the test name, so it may hold only
// letters and digits; block is pasted in front of END and must end with a line break.
struct InputCase {
  const char* name;
  const char* block;
  const char* message;
};

class SolidSolutionInput : public ::testing::TestWithParam<InputCase> {};

// The message is looked for as a part of the output, so a case may give just its beginning.
TEST_P(SolidSolutionInput, IsAnInputErrorNamingTheProblem) {
  Outcome o = run_input(std::string(CA_SR_WATER) + GetParam().block + "END\n");
  EXPECT_EQ(o.run.exit_code, 1) << o.out;
  EXPECT_NE(o.out.find(std::string("ERROR: ") + GetParam().message), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SolidSolutionInput,
    ::testing::Values(
        InputCase{"GapNeedsTwoNumbers", "SOLID_SOLUTIONS 1\n ss\n -comp1 Calcite 0.01\n -comp2 Siderite 0\n"
                                        " -miscibility_gap 0.1\n",
                  "Expected 2 miscibility gap fractions of component 2 to calculate a0 and a1, assemblage 1, solid "
                  "solution ss"},
        InputCase{"ActivityCoefficientsNeedFour", "SOLID_SOLUTIONS 1\n ss\n -comp1 Calcite 0.01\n -comp2 Siderite 0\n"
                                                  " -activity_coefficients 1 2 0.1\n",
                  "Expected 4 parameters to calculate a0 and a1 from two activity coefficients, assemblage 1, solid "
                  "solution ss"},
        InputCase{"NonidealWithThreeComponents",
                  "SOLID_SOLUTIONS 1\n ss\n -comp Calcite 0.01\n -comp Siderite 0\n -comp Strontianite 0\n"
                  " -Gugg_nondimensional 2.5 0\n",
                  "Solid solution, ss, is nonideal. Must define exactly two components (-comp1 and -comp2)."},
        InputCase{"MolesNotANumber", "SOLID_SOLUTIONS 1\n ss\n -comp Calcite lots\n",
                  "Expected moles of solid solution."},
        InputCase{"UnknownOption", "SOLID_SOLUTIONS 1\n ss\n -comp Calcite 0.01\n -bogus 1\n",
                  "Unknown option."},
        InputCase{"NotAPhase", "SOLID_SOLUTIONS 1\n ss\n -comp Calcite 0.01\n -comp Unobtainium 0\n",
                  "Phase not found in data base, Unobtainium, assemblage 1."},
        InputCase{"NoMoles", "SOLID_SOLUTIONS 1\n ss\n -comp Calcite\n",
                  "Moles of solid solution component not defined, Calcite, assemblage 1."},
        InputCase{"ParameterNotANumber", "SOLID_SOLUTIONS 1\n ss\n -comp1 Calcite 0.01\n -comp2 Siderite 0\n"
                                         " -gugg_nondimensional nan 0\n",
                  "Expected a number for the parameters of the solid solution, found nan."},
        InputCase{"ParametersOutOfRange", "SOLID_SOLUTIONS 1\n ss\n -comp1 Calcite 0.01\n -comp2 Siderite 0\n"
                                          " -gugg_nondimensional 1e300 1e300\n",
                  "Parameters of solid solution ss give activity coefficients beyond the range of numbers"},
        InputCase{"GapWithoutSolution", "SOLID_SOLUTIONS 1\n ss\n -comp1 Calcite 0.01\n -comp2 Siderite 0\n"
                                        " -miscibility_gap 0 0.5\n",
                  "Parameters of solid solution ss give no finite Guggenheim parameters"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// A plain TEST can share this suite name because the parameterized cases are registered under
// Messages/SolidSolutionInput.
TEST(SolidSolutionInput, TemperatureOptionsWarnAndDefault) {
  Outcome o = run_input(std::string(CA_SR_WATER) +
                        "SOLID_SOLUTIONS 1\n ss\n -comp1 Calcite 0.01\n -comp2 Rhodochrosite 0.001\n"
                        " -gugg_kj 2 0\n -tempk\nEND\n");
  // -tempk without a number is not an input error: the run completes at the default and only
  // warns.
  EXPECT_EQ(o.run.exit_code, 0) << o.out;
  EXPECT_NE(o.out.find("WARNING: Expected temperature (Kelvin) for parameters, assemblage 1, solid solution ss, "
                       "using 298.15 K"),
            std::string::npos);
  // -temp 10 gives the parameters at 283.15 K; a0 in the description is ag0 / (R T).
  Outcome t = run_input(std::string(CA_SR_WATER) +
                        "SOLID_SOLUTIONS 1\n ss\n -comp1 Calcite 0.01\n -comp2 Rhodochrosite 0.001\n"
                        " -gugg_kj 2 0\n -temp 10\nEND\n");
  EXPECT_NE(t.out.find("Temperature: 283.15 kelvin"), std::string::npos) << t.out;
}

// ---- sites tied to an equilibrium phase

TEST(PhaseTiedSites, ExchangeSitesFollowTheirPhaseAsItDissolves) {
  // CaX2 holds two X, so 0.05 mol of it per mol of gypsum means 0.1 mol of X per mol. The 0.05 mol
  // of gypsum therefore starts with 0.005 mol of X, and 0.035 mol left would keep 0.0035.
  Outcome o = run_input(
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals X\n -water\n -equilibrium_phases Gypsum\n"
      "SOLUTION 1\n pH 7 charge\n Na 10\n Cl 10\n"
      "EQUILIBRIUM_PHASES 1\n Gypsum 0 0.05\n"
      "EXCHANGE 1\n CaX2 Gypsum 0.05\n -equilibrate 1\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  ASSERT_EQ(o.rows.size(), 3u);
  // Before: the initial exchanger has 0.1 mol of X per mol of gypsum.
  const auto& before = o.rows[1];
  EXPECT_NEAR(before.at("X") * before.at("mass_H2O"), 0.1 * 0.05, 1e-9 * 0.005);
  // After: gypsum dissolved and took its sites along.
  const auto& after = o.rows[2];
  // Requires more than 1e-3 mol to dissolve; with the gypsum unchanged, the next check would say
  // nothing about sites following it.
  EXPECT_LT(after.at("Gypsum"), 0.05 - 1e-3);
  EXPECT_NEAR(after.at("X") * after.at("mass_H2O"), 0.1 * after.at("Gypsum"), 1e-7 * 0.1 * after.at("Gypsum"));
  EXPECT_NE(o.out.find("[0.05 (mol CaX2)/(mol Gypsum)]"), std::string::npos);
}

TEST(PhaseTiedSites, SurfaceSitesAndAreaFollowTheirPhase) {
  Outcome o = run_input(
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -equilibrium_phases Gypsum\n"
      " -molalities Hfo_wOH Hfo_wOH2+ Hfo_wO- Hfo_wOCa+ Hfo_wOHSO4-2 Hfo_wSO4-\n -water\n"
      "SOLUTION 1\n pH 7 charge\n Na 10\n Cl 10\n"
      "EQUILIBRIUM_PHASES 1\n Gypsum 0 0.05\n"
      "SURFACE 1\n Hfo_wOH Gypsum equilibrium_phase 0.01 600\n -equilibrate 1\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  const auto& after = o.rows.back();
  double sites = 0;
  // Adds up every selected Hfo_w species. The -molalities list has to name all that hold a
  // noticeable share of the sites, or the sum falls short of 0.01 mol per mol of gypsum.
  for (const auto& [column, value] : after)
    if (column.rfind("m_Hfo_w", 0) == 0) sites += value * after.at("mass_H2O");
  EXPECT_LT(after.at("Gypsum"), 0.05 - 1e-3);
  EXPECT_NEAR(sites, 0.01 * after.at("Gypsum"), 1e-6 * sites);
  EXPECT_EQ(o.run.screen.find("maximum iterations exceeded"), std::string::npos) << o.run.screen;
  EXPECT_NE(o.out.find("m**2 for   3."), std::string::npos);  // the area of the gypsum left
}

class PhaseTieInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(PhaseTieInput, IsAnInputError) {
  // The water alone defines no phases, so a case that needs an assemblage brings it in its own
  // block.
  Outcome o = run_input(std::string("SOLUTION 1\n pH 7 charge\n Na 10\n Cl 10\n") + GetParam().block + "END\n");
  EXPECT_EQ(o.run.exit_code, 1) << o.out;
  EXPECT_NE(o.out.find(std::string("ERROR: ") + GetParam().message), std::string::npos) << o.out;
}

// Each case breaks a different link: no assemblage, an assemblage without the phase, an exchanger
// with Na that CaSO4:2H2O cannot supply, and a surface without an assemblage.
INSTANTIATE_TEST_SUITE_P(
    Messages, PhaseTieInput,
    ::testing::Values(
        InputCase{"NoAssemblage", "EXCHANGE 1\n X Gypsum 0.1\n",
                  "Equilibrium_phases 1 must be defined to use exchange related to mineral phase, X"},
        InputCase{"PhaseNotInAssemblage", "EQUILIBRIUM_PHASES 1\n Calcite 0 1\nEXCHANGE 1\n X Gypsum 0.1\n",
                  "Mineral, Gypsum, related to exchanger, X, not found in Equilibrium_Phases 1"},
        InputCase{"ExchangerNotInPhase", "EQUILIBRIUM_PHASES 1\n Gypsum 0 1\nEXCHANGE 1\n NaX Gypsum 0.1\n",
                  "Stoichiometry of exchanger, NaX * 0.1 mol sites/mol phase,\n\tmust be a subset of the related "
                  "phase Gypsum, CaSO4:2H2O."},
        InputCase{"SurfaceNoAssemblage", "SURFACE 1\n Hfo_wOH Gypsum 0.1 600\n",
                  "Equilibrium_phases 1 must be defined to use surface related to mineral phase, Hfo_wOH"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquar::testing
