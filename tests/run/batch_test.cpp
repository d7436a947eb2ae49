// Batch reactions through the command: retries under other convergence
// parameters, the error input when every retry fails, pe where nothing buffers
// it, and steps solved directly against the L1 solver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* FAILING =
    "SOLUTION 1\n    pH 7 charge\n    Ca 1\n    C 2\nEND\n"
    "KNOBS\n    -iterations 1\n"
    "USE solution 1\n"
    "EQUILIBRIUM_PHASES 1\n    Calcite 1 10\n    Gypsum 0 1\n"
    "REACTION 1\n    CaSO4 1\n    0.1\nEND\n";

std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

// The Newton iterations of each calculation, from the log.
std::vector<int> logged_iterations(const std::string& log) {
  std::vector<int> counts;
  const std::string key = "Number of iterations: ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    counts.push_back(std::atoi(log.c_str() + at + key.size()));
  return counts;
}

TEST(Batch, WhereNothingBuffersPeItStaysAndTheStepsAreFew) {
  // Without a redox pair of measurable amount pe is set by nothing but the
  // rounding of hydrogen and oxygen: it keeps the solution's value, and the
  // phases converge in a few iterations.
  // At most: the iterations the phases themselves need (the elements of a
  // phase that the water lacks arrive by limited steps); pe's own steps
  // took 5 or more on top.
  struct Case {
    const char* solution;
    const char* phases;
    double pe;
    int iterations;
  };
  const Case cases[] = {
      {"SOLUTION 1\n", "Gypsum 0 10\n", 4.0, 9},
      {"SOLUTION 1\n pe 6.5\n", "Calcite 0 10\n", 6.5, 9},
      {"SOLUTION 1\n pH 7 charge\n Na 10\n Cl 10\n", "Gypsum 0 10\n Calcite 0 10\n", 4.0, 12},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.write("in", std::string("KNOBS\n -logfile true\nSELECTED_OUTPUT\n -file sel\n -totals Ca\n") +
                      c.solution + "EQUILIBRIUM_PHASES 1\n " + c.phases + "END\n");
    RunResult r = s.run({"in", "in.out", database_path()});
    ASSERT_EQ(r.exit_code, 0) << s.read("in.out");
    auto rows = read_selected_output(s.read("sel"));
    ASSERT_EQ(rows.size(), 2u) << c.phases;
    EXPECT_EQ(rows[1]["pe"], c.pe) << c.phases;
    EXPECT_GT(rows[1]["Ca"], 1e-4) << c.phases;
    std::vector<int> iterations = logged_iterations(s.read("in.log"));
    ASSERT_EQ(iterations.size(), 2u);
    EXPECT_LE(iterations[1], c.iterations) << c.phases;
  }
}

TEST(Batch, OxygenOrHydrogenBeyondWaterSetsPe) {
  // O2 or H2 added to a water without a redox element: pe must move until
  // the dissolved gas holds the excess, every mole of it.
  struct Case {
    const char* gas;
    const char* total;
    double pe_low, pe_high;
  };
  const Case cases[] = {{"O2", "O(0)", 13, 15}, {"H2", "H(0)", -11, -7}};
  for (const Case& c : cases) {
    Scratch s;
    s.write("in", std::string("SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals ") + c.total +
                      "\nSOLUTION 1\n Na 1\n Cl 1\nREACTION 1\n " + c.gas + " 1\n 0.001 mol\nEND\n");
    RunResult r = s.run({"in", "in.out", database_path()});
    ASSERT_EQ(r.exit_code, 0) << s.read("in.out");
    auto rows = read_selected_output(s.read("sel"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1][c.total], 2e-3, 1e-10) << c.gas;
    EXPECT_GT(rows[1]["pe"], c.pe_low) << c.gas;
    EXPECT_LT(rows[1]["pe"], c.pe_high) << c.gas;
  }
}

TEST(Batch, DirectAndL1ReactionStepsGiveOneResult) {
  // Reaction steps with phases (one used up), a redox pair that buffers pe,
  // and a gas beyond water: solved directly where a step keeps its limits,
  // and with every step by the L1 solver (which the model debugging output
  // asks for): one result to the convergence tolerance.
  const std::string input =
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Ca C S Na Fe(2) Fe(3) O(0)\n"
      " -equilibrium_phases Calcite Gypsum\n"
      "SOLUTION 1\n pH 7 charge\n Ca 1\n C 2\nEQUILIBRIUM_PHASES 1\n Calcite 0 10\n Gypsum 0 0.001\n"
      "REACTION 1\n NaCl 1\n CaSO4 1\n 0.005 mol in 4 steps\nEND\n"
      "SOLUTION 2\n pH 6\n Fe(2) 0.1\n Fe(3) 0.001\n Cl 0.3 charge\nREACTION 2\n O2 1\n 0.00002 mol in 3 steps\nEND\n"
      "SOLUTION 3\n Na 1\n Cl 1\nREACTION 3\n O2 1\n 0.001 mol\nEND\n";
  auto rows_of = [&](const std::string& knobs) {
    Scratch s;
    s.write("in", knobs + input);
    RunResult r = s.run({"in", "in.out", database_path()});
    EXPECT_EQ(r.exit_code, 0) << s.read("in.out");
    return read_selected_output(s.read("sel"));
  };
  auto direct = rows_of("");
  auto l1 = rows_of("KNOBS\n -debug_model true\n");
  ASSERT_EQ(direct.size(), 11u);
  ASSERT_EQ(direct.size(), l1.size());
  for (size_t i = 0; i < direct.size(); ++i)
    for (const auto& [name, value] : direct[i]) {
      if (std::isnan(value)) continue;
      EXPECT_NEAR(value, l1[i][name], 1e-9 * std::fabs(value) + 1e-15) << name << " row " << i;
    }
}

TEST(Batch, RetriesSolveTheirStepsWithTheL1SolverTheirSettingsActOn) {
  // 3e-13 mol of iron from goethite held at an SI below 0 beside
  // rhodochrosite: the first settings leave the iron balance 1e-8 out of
  // tolerance; a retry with a larger L1 tolerance converges, which it can
  // only when it does not solve its steps directly.
  Scratch s;
  s.write("in",
          "SOLUTION 1\n pH 4.13 charge\n pe 7.5\n Al 0.004874\n Cl 36.55\n Ca 3.257\n"
          "EQUILIBRIUM_PHASES 1\n Dolomite 0.00 0.001\n Goethite -0.83 10\n Rhodochrosite 0.74 10\nEND\n");
  RunResult r = s.run({"in", "in.out", database_path()});
  std::string out = s.read("in.out");
  EXPECT_EQ(r.exit_code, 0) << out;
  EXPECT_FALSE(contains(out, "ERROR: Numerical method failed on all combinations")) << out;
}

TEST(Batch, EveryRetryFailsThenErrorInputIsWrittenAndTheRunStops) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  s.write("in", FAILING);
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 1);
  std::string out = s.read("in.out");
  const char* attempts[] = {
      "WARNING: Trying smaller step size, pe step size 10, 5 ... \n",
      "WARNING: Trying diagonal scaling ...\n",
      "WARNING: Trying reduced tolerance 1e-16 ...\n",
      "WARNING: Trying increased tolerance 1e-14 ...\n",
      "WARNING: Trying diagonal scaling and reduced tolerance 1e-16 ...\n",
      "WARNING: Trying scaling pure_phase columns 1e-10 ...\n",
      "WARNING: Trying scaling pure_phase columns and diagonal scale 1e-10 ...\n",
      "WARNING: Trying increased scaling 1e-09 ...\n",
  };
  size_t at = 0;
  for (const char* a : attempts) {
    size_t found = out.find(a, at);
    EXPECT_NE(found, std::string::npos) << a;
    if (found != std::string::npos) at = found;
  }
  // Every retry may use twice the user's iterations, never more.
  EXPECT_TRUE(contains(out, "maximum iterations exceeded, 2\n"));
  EXPECT_FALSE(contains(out, "maximum iterations exceeded, 4\n"));
  EXPECT_TRUE(contains(out, "ERROR: Numerical method failed on all combinations of convergence parameters\n"
                            "Stopping.\n"));
  EXPECT_TRUE(contains(out, "Phase assemblage"));  // the failed state is printed

  // The input of the failed calculation reads back and solves with the defaults.
  std::string error_input = s.read("in.err.inp");
  EXPECT_TRUE(contains(error_input, "REACTION 1\n\tCaSO4             1.000000e+00\n"));
  EXPECT_TRUE(contains(error_input, "EQUILIBRIUM_PHASES 1\n\tCalcite           1.000000e+00   1.000000e+01\n"));
  s.write("again", error_input);
  RunResult again = s.run({"again"});
  EXPECT_EQ(again.exit_code, 0) << s.read("again.out");
  EXPECT_FALSE(contains(s.read("again.out"), "ERROR"));
}

TEST(Batch, ARetryThatSucceedsGivesTheUserSettingsBack) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  // Too few iterations for the first attempt (the equilibrium takes about 4)
  // but enough for twice as many.
  s.write("in",
          "SOLUTION 1\n    pH 7 charge\n    Ca 1\n    C 2\nEQUILIBRIUM_PHASES 1\n    Calcite 0 10\nEND\n"
          "KNOBS\n    -iterations 3\nUSE solution 1\nEQUILIBRIUM_PHASES 1\n    Calcite 0 10\nEND\n"
          "USE solution 1\nEQUILIBRIUM_PHASES 1\n    Calcite 0 10\nEND\n");
  RunResult r = s.run({"in"});
  std::string out = s.read("in.out");
  ASSERT_EQ(r.exit_code, 0) << out;
  // Each simulation fails first and succeeds on a retry: the limit in force
  // after a retry is the user's again.
  size_t first = out.find("maximum iterations exceeded, 3\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("maximum iterations exceeded, 3\n", first + 1), std::string::npos);
  EXPECT_FALSE(contains(out, "maximum iterations exceeded, 6\n"));
}

TEST(Batch, ANewRedoxElementSwitchesItsBasisAndConverges) {
  // N2 added at pe 4 would be all nitrate by the first guess; the basis
  // switches to N2 and the reaction converges.
  Scratch s;
  s.write("in", "SOLUTION 1\n pH 7\n Na 1\n Cl 1\nREACTION 1\n N2 0.0005\nEND\n");
  RunResult r = s.run({"in", "in.out", database_path()});
  std::string out = s.read("in.out");
  EXPECT_EQ(r.exit_code, 0) << out;
  EXPECT_FALSE(contains(out, "ERROR")) << out;
  EXPECT_FALSE(contains(out, "Trying")) << out;
}

TEST(Batch, ANearlyExhaustedElementBesideAnAbsentPhaseConvergesAtOnce) {
  // A column cell whose calcite is used up: 3e-16 mol of carbon, an
  // exchanger, and calcite absent and far undersaturated. The carbon balance
  // must be solved on the first set of convergence parameters, in few
  // iterations, and the carbon total kept.
  Scratch s;
  s.write("in",
          "SOLUTION 1\n units mol/kgw\n pH 7.019228572380597\n pe 11.841844465477271\n water 0.999999999900356\n"
          " C 3.257303135421412e-16\n Ca 3.212286656221101e-06\n Cl 1.000000000099942e-03\n"
          " K 4.690194329559288e-14\n Mg 1.119067726797416e-07\n Na 9.933623784878771e-04\n"
          "SOLUTION 2\n units mol/kgw\n pH 7.066775405295703\n pe 12.179054064410355\n water 0.999999999672248\n"
          " C 3.249850299527059e-10\n Ca 7.212544902591755e-06\n Cl 1.000000000328051e-03\n"
          " K 1.448635407696490e-13\n Mg 1.491053099819182e-07\n Na 9.853107105368796e-04\n"
          "EXCHANGE 2\n X 1.1e-3\n -equil 2\nEQUILIBRIUM_PHASES 2\n Calcite 0 0\nEND\n"
          "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals C\n"
          "KNOBS\n -iterations 15\n"
          "USE solution 1\nUSE exchange 2\nUSE equilibrium_phases 2\nEND\n");
  RunResult r = s.run({"in", "in.out", database_path()});
  std::string out = s.read("in.out");
  EXPECT_EQ(r.exit_code, 0) << out;
  EXPECT_FALSE(contains(out, "maximum iterations exceeded")) << out;
  EXPECT_FALSE(contains(out, "Trying")) << out;
  auto rows = read_selected_output(s.read("sel"));
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.back()["C"] / 3.257303135421412e-16, 1.0, 1e-8);
}

TEST(Batch, AnElementDefinedAfterAnEarlierReactionIsBalancedInEveryStep) {
  // The first simulation's steps read the masters of the database as it
  // was; the second defines a new redox element, Xq, brought only by its
  // reaction (so that each step starts it from its concentration), and
  // every step must carry the Xq and Cl of the steps before it.
  Scratch s;
  s.write("in",
          "SOLUTION 1\n Na 1\n Cl 1\nREACTION 1\n NaCl 1\n 1 mmol in 2 steps\nEND\n"
          "SOLUTION_MASTER_SPECIES\n Xq Xq+2 0 Xq 50\n Xq(2) Xq+2 0 Xq 50\n Xq(3) Xq+3 0 Xq 50\n"
          "SOLUTION_SPECIES\nXq+2 = Xq+2\n log_k 0\nXq+2 = Xq+3 + e-\n log_k -5\nXq+2 + Cl- = XqCl+\n log_k 1\n"
          "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Cl Xq Xq(2)\n"
          "SOLUTION 2\n Na 1\n Cl 1\nREACTION 2\n XqCl2 1\n 1 mmol in 3 steps\nINCREMENTAL_REACTIONS true\nEND\n");
  RunResult r = s.run({"in", "in.out", database_path()});
  std::string out = s.read("in.out");
  ASSERT_EQ(r.exit_code, 0) << out;
  EXPECT_FALSE(contains(out, "ERROR")) << out;
  auto rows = read_selected_output(s.read("sel"));
  ASSERT_EQ(rows.size(), 4u);  // solution 2 and three steps
  for (int k = 1; k <= 3; ++k) {
    const auto& row = rows[static_cast<size_t>(k)];
    EXPECT_NEAR(row.at("Xq") / (k * 1e-3 / 3), 1.0, 1e-10) << "step " << k;
    EXPECT_NEAR(row.at("Xq(2)") / row.at("Xq"), 1.0, 1e-6) << "step " << k;
    EXPECT_NEAR(row.at("Cl") / (1e-3 + 2 * k * 1e-3 / 3), 1.0, 1e-10) << "step " << k;
  }
}
}  // namespace
}  // namespace velquar::testing
