// Conversion of solution input into moles per solution's mass of water.
#include "model/build.h"

#include <gtest/gtest.h>

#include <cmath>

#include "run/new_solutions.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Gram formula weights of the test database [g/mol].
constexpr double CA = 40.078, NA = 22.990, CL = 35.45;
constexpr double SO4 = 32.06 + 4 * 15.999;
constexpr double CACO3 = 40.078 + 12.011 + 3 * 15.999;
constexpr double ALKALINITY = 0.5 * CACO3;  // Ca0.5(CO3)0.5 [g/eq]
constexpr double H_PLUS_GRAMS = 1e-7;       // 10^-pH g of H+ at pH 7

// Amount per kg of solution -> per kg of water, for `grams` of solutes
// per kg of solution besides H+.
double per_kgw(double per_kgs, double grams) {
  return per_kgs / (1 - (grams + H_PLUS_GRAMS) * 1e-3);
}

struct Conversion {
  const char* name;
  const char* solution_units;
  double density;     // [kg/L]
  double mass_water;  // [kg]
  const char* description;
  double value;
  const char* units;
  const char* as;
  double gfw;
  double expected;  // [mol] or [eq]
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class UnitsConversion : public RunFixture, public ::testing::WithParamInterface<Conversion> {
 protected:
  UnitsConversion() {
    read_database(read_case("test.dat"));
    prepare_simulation(run);
    take_output();
  }
};

TEST_P(UnitsConversion, GivesMolesInTheMassOfWater) {
  const Conversion& c = GetParam();
  solution s = new_solution(run.db);
  s.units = c.solution_units;
  s.density = c.density;
  s.mass_water = c.mass_water;
  concentration entry;
  entry.description = c.description;
  entry.input_value = c.value;
  entry.units = c.units;
  entry.as = c.as;
  entry.gfw = c.gfw;
  s.totals.push_back(entry);
  double mass_water_aq = -1;
  EXPECT_EQ(convert_solution_units(run.db, run.parse, run.driver, s, mass_water_aq), OK) << take_output();
  EXPECT_DOUBLE_EQ(mass_water_aq, c.mass_water);
  EXPECT_NEAR(s.totals[0].moles, c.expected, 1e-12 * std::abs(c.expected)) << c.name;
  EXPECT_EQ(run.driver.input_error_count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Units, UnitsConversion,
    ::testing::Values(
        // Per kilogram of water: scaled, then times the mass of water.
        Conversion{"MolPerKgw", "mMol/kgw", 1, 0.5, "Na", 0.1, "Mol/kgw", "", 0, 0.05},
        Conversion{"MilliMolPerKgw", "mMol/kgw", 1, 0.5, "Ca", 2, "mMol/kgw", "", 0, 1e-3},
        Conversion{"MicroMolPerKgw", "mMol/kgw", 1, 1, "Cl", 5, "uMol/kgw", "", 0, 5e-6},
        Conversion{"GramPerKgw", "mMol/kgw", 1, 2, "Ca", CA, "g/kgw", "", 0, 2},
        Conversion{"MilliGramPerKgwAsSulfate", "mMol/kgw", 1, 1, "S(6)", SO4, "mg/kgw", "SO4", 0,
                   1e-3},
        Conversion{"MicroGramPerKgwGivenGfw", "mMol/kgw", 1, 1, "Ca", 50, "ug/kgw", "", 50, 1e-6},
        Conversion{"GfwWinsOverAs", "mMol/kgw", 1, 1, "Ca", 1, "g/kgw", "CaCO3", 20, 0.05},
        Conversion{"AlkalinityMilliEqPerKgw", "mMol/kgw", 1, 3, "Alkalinity", 2, "meq/kgw", "", 0,
                   6e-3},
        // Per kilogram of solution: the solutes take their share of the kilogram.
        Conversion{"MolPerKgs", "mMol/kgs", 1, 1, "Na", 1, "Mol/kgs", "", 0, per_kgw(1, NA)},
        Conversion{"PpmOfChloride", "mg/kgs", 1, 1, "Cl", CL, "mg/kgs", "", 0,
                   per_kgw(1e-3, CL * 1e-3)},
        Conversion{"MicroGramPerKgs", "mg/kgs", 1, 1, "Ca", 5, "ug/kgs", "", 0,
                   per_kgw(5e-6 / CA, 5e-6)},
        Conversion{"AlkalinityEqPerKgs", "mMol/kgs", 1, 1, "Alkalinity", 0.5, "eq/kgs", "", 0,
                   per_kgw(0.5, 0.5 * ALKALINITY)},
        Conversion{"AlkalinityMilliEqPerKgs", "mMol/kgs", 1, 2, "Alkalinity", 2, "meq/kgs", "", 0,
                   2 * per_kgw(2e-3, 2e-3 * ALKALINITY)},
        // Per litre: divided by the density first.
        Conversion{"MilliGramPerLitreDense", "mg/l", 1.02, 1, "Ca", 100, "mg/l", "", 0,
                   per_kgw(0.1 / 1.02 / CA, 0.1 / 1.02)},
        Conversion{"MilliMolPerLitre", "mMol/l", 1, 1, "Na", 10, "mMol/l", "", 0,
                   per_kgw(0.01, 0.01 * NA)},
        Conversion{"MolPerLitreDense", "Mol/l", 1.1, 0.25, "Na", 1, "Mol/l", "", 0,
                   0.25 * per_kgw(1 / 1.1, NA / 1.1)},
        Conversion{"AlkalinityMilliEqPerLitre", "mg/l", 1, 1, "Alkalinity", 2, "meq/l", "", 0,
                   per_kgw(2e-3, 2e-3 * ALKALINITY)},
        Conversion{"AlkalinityAsCaCO3", "mg/l", 1, 1, "Alkalinity", 100, "mg/l", "CaCO3", 0,
                   per_kgw(0.1 / (CACO3 / 2), 0.1)},
        Conversion{"AlkalinityAsHCO3", "mg/l", 1, 1, "Alkalinity", 61.016, "mg/l", "HCO3", 0,
                   per_kgw(61.016e-3 / (1.008 + 12.011 + 3 * 15.999), 61.016e-3)},
        Conversion{"TwoNamesUseTheFirst", "mMol/kgw", 1, 1, "Fe(2) Fe(3)", 1, "mMol/kgw", "", 0,
                   1e-3}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

class UnitsOfWholeSolutions : public UnitsConversion {};

TEST_F(UnitsOfWholeSolutions, AllSolutesShareOneWaterFraction) {
  solution s = new_solution(run.db);
  s.units = "mg/l";
  s.density = 1.05;
  s.ph = 6;
  s.mass_water = 2;
  for (auto [name, value] : {std::pair{"Ca", 200.0},
                             {"Na", 100.0},
                             {"H(1)", 6.0},
                             {"E", 4.0},
                             {"Cl", 0.0},
                             {"Cl", -3.0}}) {
    concentration c;
    c.description = name;
    c.input_value = value;
    c.units = "mg/l";
    c.moles = 99;  // left over from an earlier calculation
    s.totals.push_back(c);
  }
  double mass_water_aq = 0;
  ASSERT_EQ(convert_solution_units(run.db, run.parse, run.driver, s, mass_water_aq), OK);
  double grams = (0.2 + 0.1) / 1.05 + 1e-6;  // with H+ at pH 6
  double water = 1 - grams * 1e-3;
  EXPECT_NEAR(s.totals[0].moles, 0.2 / 1.05 / CA / water * 2, 1e-15);
  EXPECT_NEAR(s.totals[1].moles, 0.1 / 1.05 / NA / water * 2, 1e-15);
  for (size_t i = 2; i < s.totals.size(); ++i) EXPECT_EQ(s.totals[i].moles, 0) << i;
  EXPECT_DOUBLE_EQ(mass_water_aq, 2);
}

TEST_F(UnitsOfWholeSolutions, ASecondConversionGivesTheSameMolesAndNoSecondWarning) {
  solution s = new_solution(run.db);
  s.units = "mg/l";
  concentration c;
  c.description = "Alkalinity";
  c.input_value = 100;
  c.units = "mg/l";
  c.as = "CaCO3";
  s.totals.push_back(c);
  double mass_water_aq = 0;
  convert_solution_units(run.db, run.parse, run.driver, s, mass_water_aq);
  double first = s.totals[0].moles;
  EXPECT_EQ(take_output(),
            "WARNING: Equivalent wt for alkalinity should be Ca.5(CO3).5. Using 50.043 g/eq.\n");
  convert_solution_units(run.db, run.parse, run.driver, s, mass_water_aq);
  EXPECT_DOUBLE_EQ(s.totals[0].moles, first);
  EXPECT_DOUBLE_EQ(s.totals[0].gfw, CACO3 / 2);
  EXPECT_EQ(take_output(), "");
}

TEST_F(UnitsOfWholeSolutions, MissingWeightsAreInputErrorsAndLeaveZero) {
  solution s = new_solution(run.db);
  s.units = "mMol/kgw";
  for (auto [name, as] : {std::pair{"Xx", ""}, {"Ca", "Qq"}, {"Na", ""}}) {
    concentration c;
    c.description = name;
    c.input_value = 1;
    c.units = "mMol/kgw";
    c.as = as;
    s.totals.push_back(c);
  }
  double mass_water_aq = 0;
  EXPECT_EQ(convert_solution_units(run.db, run.parse, run.driver, s, mass_water_aq), ERROR);
  std::string out = take_output();
  EXPECT_NE(out.find("ERROR: Could not find gfw, Xx.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: Could not compute gfw, Qq.\n"), std::string::npos) << out;
  EXPECT_EQ(run.driver.input_error_count, 2);
  EXPECT_EQ(s.totals[0].moles, 0);
  EXPECT_EQ(s.totals[1].moles, 0);
  EXPECT_NEAR(s.totals[2].moles, 1e-3, 1e-18);
}

TEST_F(UnitsOfWholeSolutions, SolutesHeavierThanTheSolutionAreAnError) {
  solution s = new_solution(run.db);
  s.units = "g/l";
  concentration c;
  c.description = "Na";
  c.input_value = 2000;
  c.units = "g/l";
  s.totals.push_back(c);
  double mass_water_aq = 0;
  EXPECT_EQ(convert_solution_units(run.db, run.parse, run.driver, s, mass_water_aq), ERROR);
  EXPECT_EQ(run.driver.input_error_count, 1);
  EXPECT_EQ(s.totals[0].moles, 0);
  EXPECT_FALSE(std::isnan(s.totals[0].moles));
}

// From the block as a user writes it to moles.
TEST_F(UnitsOfWholeSolutions, ReadSolutionsConvertAsWritten) {
  read_input(
      "SOLUTION 1\n"
      "  units ppm\n"
      "  Ca 40.078\n"
      "  Alkalinity 100 as CaCO3\n"
      "  S(6) 96.056 as SO4\n"
      "  Na 1 mmol/kg solution\n");
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  prepare_simulation(run);
  solution& s = *run.entities.solutions.find(1);
  double mass_water_aq = 0;
  ASSERT_EQ(convert_solution_units(run.db, run.parse, run.driver, s, mass_water_aq), OK) << take_output();
  // Sorted by name: Alkalinity, Ca, Na, S(6).
  double grams = 40.078e-3 + 0.1 + 96.056e-3 + 1e-3 * NA;
  EXPECT_NEAR(s.totals[0].moles, per_kgw(0.1 / ALKALINITY, grams), 1e-15);
  EXPECT_NEAR(s.totals[1].moles, per_kgw(1e-3, grams), 1e-15);
  EXPECT_NEAR(s.totals[2].moles, per_kgw(1e-3, grams), 1e-15);
  EXPECT_NEAR(s.totals[3].moles, per_kgw(1e-3, grams), 1e-15);
}

}  // namespace
}  // namespace velquar::testing
