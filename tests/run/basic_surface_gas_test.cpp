// The BASIC functions of surfaces and gas phases give what the result
// blocks print.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// The number printed before `label` on a line of the output.
double printed_before(const std::string& out, const std::string& label, size_t from = 0) {
  size_t at = out.find(label, from);
  if (at == std::string::npos) return NAN;
  size_t line = out.rfind('\n', at) + 1;
  return std::atof(out.substr(line, at - line).c_str());
}

struct punched {
  std::vector<std::map<std::string, double>> rows;
  std::string out;
};

punched run_with(const std::string& input) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  s.write("in", input + "SELECTED_OUTPUT\n -file sel.out\n -reset false\nEND\n");
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 0) << s.read("in.out");
  return {read_selected_output(s.read("sel.out")), s.read("in.out")};
}

TEST(BasicSurfaceAndGas, SurfAndEdlGiveTheSurfaceComposition) {
  punched p = run_with(
      "SOLUTION 1\n pH 7\n Ca 1\n Cl 2 charge\nSURFACE 1\n Hfo_wOH 1e-3 600 1\n -equilibrate 1\n"
      "USER_PUNCH\n -headings ca psi sigma charge none\n"
      " 10 PUNCH SURF(\"Ca\", \"Hfo\"), EDL(\"psi\", \"Hfo\"), EDL(\"SIGMA\"), EDL(\"charge\", \"Hfo\"), "
      "EDL(\"psi\", \"Zz\")\n");
  // The initial solution, the initial surface, the batch step with the surface.
  ASSERT_EQ(p.rows.size(), 3u);
  const auto& row = p.rows[1];
  const size_t block = p.out.find("Surface composition");
  ASSERT_NE(block, std::string::npos);
  // To the four digits that the block prints.
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-3 * std::fabs(b); };
  EXPECT_TRUE(near(row.at("psi"), printed_before(p.out, "psi, V", block))) << row.at("psi");
  EXPECT_TRUE(near(row.at("sigma"), printed_before(p.out, "sigma, C/m**2", block))) << row.at("sigma");
  EXPECT_TRUE(near(row.at("charge"), printed_before(p.out, "Surface charge, eq", block))) << row.at("charge");
  double ca_moles = NAN;
  std::sscanf(p.out.c_str() + p.out.find("Hfo_wOCa+", block), "Hfo_wOCa+ %lf", &ca_moles);
  EXPECT_TRUE(near(row.at("ca"), ca_moles)) << row.at("ca");
  EXPECT_GT(row.at("ca"), 0);
  EXPECT_EQ(row.at("none"), 0);  // no such surface
  EXPECT_EQ(p.rows[0].at("psi"), 0);  // no surface in use
}

TEST(BasicSurfaceAndGas, GasGivesTheMolesOfTheGasPhase) {
  punched p = run_with(
      "SOLUTION 1\n pH 5\n C 10\n Ca 1 charge\nGAS_PHASE 1\n -fixed_volume\n -volume 1\n CO2(g) 0\n"
      " -equilibrate 1\nUSER_PUNCH\n -headings co2 o2\n 10 PUNCH GAS(\"CO2(g)\"), GAS(\"O2(g)\")\n");
  // The initial solution, the initial gas phase, the batch step with it.
  ASSERT_EQ(p.rows.size(), 3u);
  const auto& row = p.rows[1];
  const size_t block = p.out.find("Gas phase");
  ASSERT_NE(block, std::string::npos);
  // Component, log P, P, Initial, Final, Delta.
  const size_t line = p.out.find("\nCO2(g)", block) + 1;
  double log_p, pressure, initial, final_moles;
  ASSERT_EQ(std::sscanf(p.out.c_str() + line, "CO2(g) %lf %lf %lf %lf", &log_p, &pressure, &initial, &final_moles), 4);
  EXPECT_GT(final_moles, 1e-4);
  EXPECT_NEAR(row.at("co2"), final_moles, 1e-3 * final_moles);
  EXPECT_EQ(row.at("o2"), 0);  // not a component
}

}  // namespace
}  // namespace velquar::testing
