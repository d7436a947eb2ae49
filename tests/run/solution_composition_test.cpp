// The Solution composition block through the command.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Runs small inputs through the command and searches the text of in.out for exact rows and
// warnings. Each test writes the test database as velquar.dat into its scratch folder and passes
// only the input name, so the database and output names come from the command's defaults. The exit
// code is asserted before the text is read.
TEST(SolutionComposition, AlkalinityRowShowsTheAlkalinityNotTheCarbon) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  // At pH 6.4 the carbon (about 4.6 mmol) is much more than the alkalinity.
  s.write("in", "SOLUTION 1\n units mmol/kgw\n pH 6.4\n Na 3 charge\n Alkalinity 2.5\nEND\n");
  RunResult r = s.run({"in"});
  ASSERT_EQ(r.exit_code, 0);
  const std::string out = s.read("in.out");
  EXPECT_NE(out.find("\tAlkalinity        2.500e-03   2.500e-03\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Total alkalinity (eq/kg)"), std::string::npos);  // given, so not repeated
}

TEST(SolutionComposition, ABrineBeyondTheActivityModelIsWarnedOfOnce) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  s.write("in",
          "SOLUTION 1\n pH 7\n Na 1 Halite 0\n Cl 1 charge\n"  // halite-saturated brine
          "SOLUTION 2\n pH 7\n Na 10\n Cl 10\nEND\n");
  RunResult r = s.run({"in"});
  ASSERT_EQ(r.exit_code, 0);
  const std::string out = s.read("in.out");
  const std::string warning = "WARNING: Ionic strength ";
  const size_t first = out.find(warning);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("where the Davies and extended Debye-Hueckel activity coefficients lose their accuracy.", first),
            std::string::npos);
  // Searching from one character past the first match finds a repeat anywhere later in the output.
  EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << "once, and not for the dilute water";
  // Solution 1 is calculated first, so a warning ahead of this heading belongs to the brine.
  EXPECT_LT(first, out.find("Initial solution 2."));
}

}  // namespace
}  // namespace velquar::testing
