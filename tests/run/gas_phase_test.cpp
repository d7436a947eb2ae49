// Gas phases through the command: a fixed-pressure and a fixed-volume gas
// phase reacting with water, a gas phase equilibrated with a solution, and
// the GAS_PHASE block with its preparation. Chemistry is checked against
// Dalton's law, the ideal-gas law, the mass balances of C, H and O and the
// saturation index of each gas, which is the log of its partial pressure.
#include <gtest/gtest.h>

#include <cmath>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

constexpr double R = 0.0820597;                   // [L atm / (mol K)]
constexpr double ONE_OVER_R = 12.186249766937973;  // [mol K / (L atm)]

std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

struct Outcome {
  RunResult run;
  std::string out;
  std::vector<std::map<std::string, double>> rows;
};

Outcome run_input(const std::string& input, const std::string& database = database_path()) {
  Scratch s;
  s.write("in", input);
  Outcome o;
  o.run = s.run({"in", "out", database});
  o.out = s.read("out");
  if (s.exists("sel")) o.rows = read_selected_output(s.read("sel"));
  return o;
}

const char* PUNCH =
    "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals C\n -si CO2(g) H2O(g)\n"
    " -gases CO2(g) H2O(g)\n -water\n";

double p10(double x) { return std::pow(10.0, x); }

TEST(GasPhaseBatch, FixedPressureObeysDaltonAndConservesCarbonHydrogenAndOxygen) {
  Outcome o = run_input(std::string(PUNCH) +
                        "SOLUTION 1\n pH 7\n Na 1\n Cl 1\n"
                        "GAS_PHASE 1\n -fixed_pressure\n -pressure 1\n -volume 2\n CO2(g) 0.5\n H2O(g) 0\n"
                        "SAVE solution 2\nSAVE gas_phase 2\nEND\n"
                        "USE solution 2\nUSE gas_phase 2\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  EXPECT_EQ(o.out.find("ERROR"), std::string::npos) << o.out;
  ASSERT_EQ(o.rows.size(), 3u);
  const auto& r = o.rows[1];
  EXPECT_EQ(r.at("state"), 5);

  // Dalton: the partial pressures (10^SI of each gas) add up to the total.
  EXPECT_DOUBLE_EQ(r.at("pressure"), 1.0);
  EXPECT_NEAR(p10(r.at("si_CO2(g)")) + p10(r.at("si_H2O(g)")), 1.0, 1e-9);
  // Each gas's mole fraction is its partial pressure over the total.
  const double total = r.at("total mol");
  EXPECT_NEAR(r.at("g_CO2(g)") + r.at("g_H2O(g)"), total, 1e-14);
  EXPECT_NEAR(r.at("g_H2O(g)") / total, p10(r.at("si_H2O(g)")), 1e-9);
  EXPECT_NEAR(r.at("volume"), total * R * 298.15 / 1.0, 1e-12);
  // Water vapour over a dilute solution: the saturation pressure at 25 degC,
  // 3.17 kPa = 0.0313 atm.
  EXPECT_NEAR(p10(r.at("si_H2O(g)")), 0.0313, 0.0003);

  // Carbon: the CO2 given as 0.5 atm in 2 L is shared by gas and water.
  const double co2 = 0.5 * 2 * ONE_OVER_R / 298.15;
  EXPECT_NEAR(r.at("g_CO2(g)") + r.at("C") * r.at("mass_H2O"), co2, 1e-12);
  EXPECT_GT(r.at("C"), 0.01);
  // Hydrogen and oxygen: the vapour comes out of the water.
  EXPECT_NEAR(r.at("mass_H2O"), 1.0 - 0.018015 * r.at("g_H2O(g)"), 1e-5);

  // The saved water and gas are in equilibrium: reacting them again changes
  // nothing.
  const auto& again = o.rows[2];
  for (const char* column : {"C", "g_CO2(g)", "g_H2O(g)", "mass_H2O", "pH"})
    EXPECT_NEAR(again.at(column), r.at(column), 1e-9 * std::fabs(r.at(column))) << column;

  // The Gas phase block comes before the solution composition.
  size_t block = o.out.find("-Gas phase-");
  ASSERT_NE(block, std::string::npos);
  EXPECT_LT(block, o.out.find("-Solution composition-", block));
  EXPECT_NE(o.out.find("Total pressure:   1.0000   atmospheres\n", block), std::string::npos);
}

TEST(GasPhaseBatch, FixedVolumeObeysTheIdealGasLaw) {
  Outcome o = run_input(std::string(PUNCH) +
                        "SOLUTION 1\n pH 7\n Na 1\n Cl 1\n"
                        "GAS_PHASE 1\n -fixed_volume\n -volume 1.5\n -temperature 40\n CO2(g) 0.5\n"
                        " H2O(g) 0\n N2(g) 0\n"
                        "REACTION_TEMPERATURE 1\n 40\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  ASSERT_EQ(o.rows.size(), 2u);
  const auto& r = o.rows[1];
  const double t = 313.15;
  EXPECT_DOUBLE_EQ(r.at("volume"), 1.5);
  // PV = nRT for the gas phase and for each gas at its partial pressure.
  EXPECT_NEAR(r.at("pressure") * 1.5, r.at("total mol") * R * t, 1e-12);
  EXPECT_NEAR(r.at("g_CO2(g)") * R * t / 1.5, p10(r.at("si_CO2(g)")), 1e-10);
  EXPECT_NEAR(r.at("g_H2O(g)") * R * t / 1.5, p10(r.at("si_H2O(g)")), 1e-10);
  EXPECT_NEAR(r.at("pressure"), p10(r.at("si_CO2(g)")) + p10(r.at("si_H2O(g)")), 1e-10);
  const double co2 = 0.5 * 1.5 * ONE_OVER_R / t;
  EXPECT_NEAR(r.at("g_CO2(g)") + r.at("C") * r.at("mass_H2O"), co2, 1e-12);

  // N2 without moles: N is nowhere in the system.
  EXPECT_NE(o.out.find("WARNING: Element N is contained in gas N2(g) (which has 0.0 mass),\n"
                       "but is not in solution or other phases.\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("N2(g)                -99.99   0.000e+00"), std::string::npos) << o.out;
}

TEST(GasPhaseInitial, EquilibratedGasHasThePartialPressuresOfTheSolution) {
  Outcome o = run_input(std::string(PUNCH) +
                        "SOLUTION 1\n pH 7\n Na 1\n Cl 1\n C 2 CO2(g) -1.5\n"
                        "GAS_PHASE 1-2\n -fixed_volume\n -volume 2\n -equilibrate 1\n CO2(g)\n H2O(g)\nEND\n"
                        "USE solution 1\nUSE gas_phase 2\nEND\n");
  ASSERT_EQ(o.run.exit_code, 0) << o.out;
  EXPECT_NE(o.out.find("Beginning of initial gas_phase-composition calculations."), std::string::npos);
  EXPECT_NE(o.out.find("Gas_Phase 1.\t"), std::string::npos);
  // The solution, the gas phase, the batch reaction of simulation 1 and the
  // reaction with copy 2.
  ASSERT_EQ(o.rows.size(), 4u);
  const auto& soln = o.rows[0];
  const auto& gas = o.rows[1];
  EXPECT_EQ(gas.at("state"), 4);
  EXPECT_NEAR(soln.at("si_CO2(g)"), -1.5, 1e-9);
  EXPECT_NEAR(gas.at("g_CO2(g)") * R * 298.15 / 2, p10(soln.at("si_CO2(g)")), 1e-12);
  EXPECT_NEAR(gas.at("g_H2O(g)") * R * 298.15 / 2, p10(soln.at("si_H2O(g)")), 1e-12);

  // Gas and water are in equilibrium: reacting them changes neither, and
  // the copy of the gas phase holds the same gas.
  for (size_t i : {2u, 3u}) {
    EXPECT_NEAR(o.rows[i].at("g_CO2(g)"), gas.at("g_CO2(g)"), 1e-10 * gas.at("g_CO2(g)")) << i;
    EXPECT_NEAR(o.rows[i].at("C"), soln.at("C"), 1e-10 * soln.at("C")) << i;
    EXPECT_NEAR(o.rows[i].at("si_CO2(g)"), -1.5, 1e-8) << i;
  }
}

TEST(GasPhaseBlock, FaultyInputIsReportedLineByLine) {
  Outcome o = run_input(
      "SOLUTION 1\nGAS_PHASE 1\n -pressure 1\n CO2(g) abc\n -nonsense\n -equilibrate none\n Xyz(g) 0.1\n O2(g)\n"
      "GAS_PHASE 2\n -fixed_pressure\n -equilibrate 1\n CO2(g) 0.1\n"
      "GAS_PHASE 3\n -fixed_volume\n CO2(g)\n"
      "GAS_PHASE 4\n -pressure 0\n -temp -300\n CO2(g) 0\nEND\n");
  EXPECT_EQ(o.run.exit_code, 1);
  for (const char* e : {"ERROR: Expected partial pressure of gas in gas phase.\nERROR:  CO2(g) abc\n",
                        "ERROR: Unknown option.\nERROR:  -nonsense\n\t equilibrate none\n",
                        "ERROR: Expected a solution number with which to equilibrate gas phase.\n",
                        "ERROR: Gas not found in PHASES data base, Xyz(g).\n",
                        "ERROR: Gas phase 1: partial pressure of gas component O2(g) not defined.\n",
                        "ERROR: Gas phase 2: can not use '-equilibrium' option with fixed pressure gas phase.\n",
                        "ERROR: Gas phase 3: moles of gas component CO2(g) not defined.\n",
                        "ERROR: Gas phase 4: temperature must be above -273.15 degrees Celsius.\n",
                        "ERROR: Gas phase 4: total pressure must be positive.\n",
                        "ERROR: Calculations terminating due to input errors.\n"})
    EXPECT_NE(o.out.find(e), std::string::npos) << e << "\n" << o.out;
}

class GasPhasePrepare : public RunFixture {};

TEST_F(GasPhasePrepare, PressuresBecomeMolesAndRangesAreCopied) {
  read_database(read_case("test.dat"));
  read_input(
      "GAS_PHASE 1-3 air\n -temp 25\n O2(g) 0.2\n CO2(g) 0.1\n"
      "GAS_PHASE 5-6\n -fixed_volume\n -temperature 40\n -equilibrate 1\n CO2(g)\nEND\n");
  const gas_phase* g1 = run.entities.gas_phases.find(1);
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->kind, PRESSURE);
  EXPECT_DOUBLE_EQ(g1->temperature_k, 298.15);
  ASSERT_EQ(g1->components.size(), 2u);
  EXPECT_EQ(g1->components[0].name, "CO2(g)");  // sorted by name
  const gas_phase* g5 = run.entities.gas_phases.find(5);
  ASSERT_NE(g5, nullptr);
  EXPECT_EQ(g5->kind, VOLUME);
  EXPECT_TRUE(g5->equilibrate);
  EXPECT_EQ(g5->solution_number, 1);
  EXPECT_DOUBLE_EQ(g5->temperature_k, 313.15);
  EXPECT_EQ(g5->components[0].pressure_read, NOT_GIVEN);

  ASSERT_EQ(prepare_simulation(run), OK);
  for (int n : {1, 2, 3}) {
    const gas_phase* g = run.entities.gas_phases.find(n);
    ASSERT_NE(g, nullptr) << n;
    EXPECT_FALSE(g->newly_defined);
    EXPECT_EQ(g->user_number_end, n);
    EXPECT_DOUBLE_EQ(g->components[0].moles, 0.1 * ONE_OVER_R / 298.15) << n;
    EXPECT_DOUBLE_EQ(g->components[1].moles, 0.2 * ONE_OVER_R / 298.15) << n;
    EXPECT_NE(g->components[0].phase, nullptr);
  }
  // To be equilibrated: no moles yet, still new, copies made after its
  // initial calculation.
  g5 = run.entities.gas_phases.find(5);
  EXPECT_TRUE(g5->newly_defined);
  EXPECT_EQ(g5->components[0].moles, 0);
  EXPECT_EQ(run.entities.gas_phases.find(6), nullptr);
}

}  // namespace
}  // namespace velquar::testing
