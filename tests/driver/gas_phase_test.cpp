// The GAS_PHASE block and its preparation: options, components, messages,
// pressures converted to moles and number ranges.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Reciprocal gas constant: the moles in one litre are pressure * ONE_OVER_R / temperature in
// kelvin.
constexpr double ONE_OVER_R = 12.186249766937973;  // [mol K / (L atm)]

std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

// What is kept of a run after its scratch directory object is gone; rows stays empty if the run
// wrote no "sel" file.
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

// One run has to report every fault, so reading must go on after a bad line. A missing amount is
// worded by the kind of gas phase: partial pressure in block 1, moles in the fixed-volume block 3.
// Messages are searched for one by one, so their order is not checked.
TEST(GasPhaseBlock, FaultyInputIsReportedLineByLine) {
  Outcome o = run_input(
      "SOLUTION 1\nGAS_PHASE 1\n -pressure 1\n CO2(g) abc\n -nonsense\n -equilibrate none\n Xyz(g) 0.1\n O2(g)\n"
      "GAS_PHASE 2\n -fixed_pressure\n -equilibrate 1\n CO2(g) 0.1\n"
      "GAS_PHASE 3\n -fixed_volume\n CO2(g)\nEND\n");
  EXPECT_EQ(o.run.exit_code, 1);
  for (const char* e : {"ERROR: Expected partial pressure of gas in gas phase.\nERROR:  CO2(g) abc\n",
                        "ERROR: Unknown input in GAS_PHASE keyword.\nERROR:  -nonsense\n",
                        "ERROR: Expected a solution number with which to equilibrate gas phase.\n",
                        "ERROR: Gas not found in PHASES data base, Xyz(g).\n",
                        "ERROR: Gas phase 1: partial pressure of gas component O2(g) not defined.\n",
                        "ERROR: Gas phase 2: can not use '-equilibrium' option with fixed pressure gas phase.\n",
                        "ERROR: Gas phase 3: moles of gas component CO2(g) not defined.\n",
                        "ERROR: Calculations terminating due to input errors.\n"})
    EXPECT_NE(o.out.find(e), std::string::npos) << e << "\n" << o.out;
}

// Works on the run's data inside the test process, so the stored gas phases can be examined
// between reading and preparation; the test above sees only the program's output.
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
  // A fixed-volume phase that is to be equilibrated may leave out the pressure; the marker records
  // that until the solution supplies it.
  EXPECT_EQ(g5->components[0].pressure_read, NOT_GIVEN);

  ASSERT_EQ(prepare_simulation(run), OK);
  // Numbers 2 and 3 are copies of 1, and each entry, the original included, ends up covering just
  // its own number.
  for (int n : {1, 2, 3}) {
    const gas_phase* g = run.entities.gas_phases.find(n);
    ASSERT_NE(g, nullptr) << n;
    EXPECT_FALSE(g->newly_defined);
    EXPECT_EQ(g->user_number_end, n);
    // Index 0 is CO2(g) because of the sorting, though the input names O2(g) first: 0.1 * 12.18625
    // / 298.15 is about 0.004087 mol, and O2(g) gets twice that.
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
