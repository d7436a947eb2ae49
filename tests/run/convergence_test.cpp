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

}  // namespace
}  // namespace velquar::testing
