// A formula that does not parse, wherever the input gives one, is an input
// error: the run stops before anything is calculated with a part of it.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

TEST(FormulaInput, FormulasThatDoNotParseStopTheRun) {
  struct Case {
    const char* input;
    const char* message;
  };
  const char* water = "SOLUTION 1\n pH 7\n Na 1\n Cl 1\n";
  const Case cases[] = {
      {"EXCHANGE 1\n X(Na 0.1\n -equilibrate 1\nEND\n", "ERROR: Unbalanced parentheses.\n"},
      {"SURFACE 1\n Hfo_wOH) 1e-3 600 1\n -equilibrate 1\nEND\n", "ERROR: Too many right parentheses.\n"},
      {"EQUILIBRIUM_PHASES 1\n Calcite 0 Ca(CO3 1\nEND\n", "ERROR: Unbalanced parentheses.\n"},
      {"EQUILIBRIUM_PHASES 1\n Calcite 0 Na)Cl 1\nEND\n", "ERROR: Too many right parentheses.\n"},
      {"REACTION 1\n Ca(CO3 1\n 1 mmol\nEND\n", "ERROR: Unbalanced parentheses.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Scratch s;
    s.write("velquar.dat", read_case("test.dat"));
    s.write("in", std::string(water) + c.input);
    RunResult r = s.run({"in"});
    EXPECT_EQ(r.exit_code, 1);
    const std::string out = s.read("in.out");
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("Calculations terminating due to input errors."), std::string::npos) << out;
    EXPECT_EQ(out.find("Initial solution 1."), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace velquar::testing
