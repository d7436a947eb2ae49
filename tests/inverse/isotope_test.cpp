// Isotope balances in inverse models through the command. Two CO2 sources
// with the same mole balance and different 13C: only the isotope balance
// tells them apart. The isotope input of waters and phases is checked with
// the messages a user sees.
#include <gtest/gtest.h>

#include <string>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// A water with 1.5 mmol carbon at -10 permil gains 1 mmol CO2 at -25
// permil: 2.5 mmol at (1.5 * -10 + 1 * -25) / 2.5 = -16 permil.
const char* WATERS = R"(PHASES
CO2_soil
    CO2 = CO2
    -log_k -1.468
CO2_atm
    CO2 = CO2
    -log_k -1.468
SOLUTION 1
    pH 7.0 charge
    Na 1.0
    C 1.5
    13C -10 1
SOLUTION 2
    pH 7.0 charge
    Na 1.0
    C 2.5
    13C -16 1
END
)";

struct Outcome {
  RunResult run;
  std::string out;
};

Outcome run_input(const std::string& input) {
  Scratch s;
  s.write("in", input);
  s.write("test.dat", read_case("test.dat"));
  Outcome o;
  o.run = s.run({"in", "out", "test.dat"});
  o.out = s.read("out");
  // From the inverse calculations on, without the echo of the input.
  size_t start = o.out.find("Beginning of inverse modeling calculations.");
  if (start != std::string::npos) o.out = o.out.substr(start);
  return o;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

std::string problem(const std::string& isotopes, const std::string& soil = "CO2_soil dissolve 13C -25 2",
                    const std::string& atm = "CO2_atm dissolve 13C -8 2") {
  return "INVERSE_MODELING\n    -solutions 1 2\n    -balances\n        Na\n        Alkalinity\n" + isotopes +
         "    -phases\n        " + soil + "\n        " + atm + "\nEND\n";
}

TEST(InverseIsotopes, CarbonIsotopeSelectsTheCo2Source) {
  Outcome moles_only = run_input(std::string(WATERS) + problem(""));
  ASSERT_EQ(moles_only.run.exit_code, 0) << moles_only.run.screen;
  EXPECT_NE(moles_only.out.find("\tNumber of models found: 2\n"), std::string::npos) << moles_only.out;

  Outcome with_13c = run_input(std::string(WATERS) + problem("    -isotopes\n        13C\n"));
  ASSERT_EQ(with_13c.run.exit_code, 0) << with_13c.run.screen;
  EXPECT_NE(with_13c.out.find("\tNumber of models found: 1\n"), std::string::npos) << with_13c.out;
  EXPECT_NE(with_13c.out.find("       CO2_soil      1.000e-03"), std::string::npos) << with_13c.out;
  EXPECT_EQ(with_13c.out.find("       CO2_atm "), std::string::npos) << with_13c.out;
  // Carbon has two valence states: one ratio per state and water.
  EXPECT_EQ(count_of(with_13c.out, "         13C(4)            -10  +"), 1) << with_13c.out;
  EXPECT_EQ(count_of(with_13c.out, "        13C(-4)            -16  +"), 1) << with_13c.out;
  EXPECT_NE(with_13c.out.find("\nIsotopic composition of phases:\n   13C CO2_soil            -25  +"),
            std::string::npos)
      << with_13c.out;
}

TEST(InverseIsotopes, WaterRatioUncertaintyBoundsTheBalance) {
  // With a tight ratio of the final water and tight phase ratios, the
  // atmospheric source cannot make -16 permil either way.
  std::string waters = WATERS;
  waters.replace(waters.find("13C -16 1"), 9, "13C -16 0.1");
  Outcome o = run_input(waters + problem("    -isotopes\n        13C\n", "CO2_soil dissolve 13C -25 0.1",
                                         "CO2_atm dissolve 13C -8 0.1"));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_NE(o.out.find("\tNumber of models found: 1\n"), std::string::npos) << o.out;
}

TEST(InverseIsotopes, DefaultRatioUncertaintyWithWarning) {
  std::string waters = WATERS;
  waters.replace(waters.find("13C -10 1"), 9, "13C -10");
  Outcome o = run_input(waters + problem("    -isotopes\n        13C\n"));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_NE(o.out.find("WARNING: Solution 1,  element 13C(4): default isotope ratio uncertainty is used, 1.\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("WARNING: Solution 1,  element 13C(-4): default isotope ratio uncertainty is used, 5.\n"),
            std::string::npos)
      << o.out;
}

TEST(InverseIsotopes, InputErrors) {
  struct Case {
    std::string input;
    const char* message;
  };
  std::string no_ratio = WATERS;
  no_ratio.replace(no_ratio.find("    13C -16 1\n"), 14, "");
  std::string valence_only = WATERS;
  valence_only.replace(valence_only.find("13C -10 1"), 9, "13C(4) -10 1");
  const Case cases[] = {
      {no_ratio + problem("    -isotopes\n        13C\n"),
       "ERROR: In solution 2, isotope ratio(s) are needed for element: 13C.\n"},
      {std::string(WATERS) + problem("    -isotopes\n        13C\n", "CO2_soil", "CO2_atm dissolve 13C -8 2"),
       "ERROR: In phase CO2_soil, isotope ratio(s) are needed for element: 13C.\n"},
      {std::string(WATERS) + problem("    -isotopes\n        13C\n", "CO2_soil 13C -25 2"),
       "ERROR: In isotope calculations, all phases containing isotopes must be constrained.\n"
       "Phase CO2_soil is not constrained.\n"},
      {valence_only, "ERROR: Isotopic ratio not defined for element or valence state 13C(-4).\n"},
      {std::string(WATERS) + problem("", "CO2_soil dissolve 34S 2 1"),
       "ERROR: Element, S,for which isotope ratio was defined is not found in phase, CO2_soil\n"},
      {std::string(WATERS) + problem("", "CO2_soil dissolve 13C(4) 2 1"),
       "ERROR: Isotope ratio may only be used for total element in phase.\nSecondary species not allowed: C(4).\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run_input(c.input);
    EXPECT_NE(o.run.exit_code, 0) << c.message;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.message << "\n" << o.out;
  }
}

}  // namespace
}  // namespace velquar::testing
