// Temperatures a water cannot have are input errors that stop the run.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Each test runs the real command in a fresh Scratch that holds a database and one input, then
// judges it by the exit code and the text of in.out. Bad values enter through a solution's own
// temperature and through REACTION_TEMPERATURE.
TEST(TemperatureInput, TemperaturesOutOfTheLiquidRangeStopTheRun) {
  const char* cases[] = {
      "SOLUTION 1\n -temp -300\n pH 7\nEND\n",
      "SOLUTION 1\n -temp 1e300\n pH 7\nEND\n",
      "SOLUTION 1\n -temp nan\n pH 7\nEND\n",
      "SOLUTION 1\n temp -273.15\n pH 7\nEND\n",
      "SOLUTION 1\n pH 7\nREACTION_TEMPERATURE 1\n 25 400\nEND\n",
      "SOLUTION 1\n pH 7\nREACTION_TEMPERATURE 1\n -300 25 in 3 steps\nEND\n",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    Scratch s;
    s.write("velquar.dat", read_case("test.dat"));
    s.write("in", input);
    RunResult r = s.run({"in"});
    EXPECT_EQ(r.exit_code, 1);
    const std::string out = s.read("in.out");
    EXPECT_NE(out.find("Calculations terminating due to input errors."), std::string::npos) << out;
    // In the REACTION_TEMPERATURE cases solution 1 itself is valid, so the missing heading shows
    // that the whole input is checked before any calculation.
    EXPECT_EQ(out.find("Initial solution 1."), std::string::npos) << "nothing is calculated";
  }
}

TEST(TemperatureInput, TemperaturesOfLiquidWaterAreAccepted) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  // 350 must pass while 400 is refused above.
  s.write("in", "SOLUTION 1\n -temp 0.01\n pH 7\nSOLUTION 2\n -temp 350\n pH 7\nEND\n");
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 0) << s.read("in.out");
}

}  // namespace
}  // namespace velquar::testing
