// The Solution composition block through the command.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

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

}  // namespace
}  // namespace velquar::testing
