// Ranges of numbers that would make millions of copies are input errors
// that stop the run before anything is copied.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Runs the program once for each input whose number range is too long and checks that it exits
// with code 1, leaving the message for that range and the closing line about input errors in the
// output file.
TEST(NumberRange, RangesOfMoreThanAMillionNumbersStopTheRun) {
  struct Case {
    const char* input;
    const char* message;
  };
  // The last range is the tight one: 5-1000005 holds 1000005 - 5 + 1 = 1000001 numbers, one over
  // the limit, so a count that forgot the + 1 would let it through.
  const Case cases[] = {
      {"SOLUTION 1-2000000000\n pH 7\nEND\n", "Number range for solution, 1-2000000000, holds more than 1000000 numbers."},
      {"SOLUTION 1\n pH 7\nSAVE solution 2-2000000000\nEND\n", "Number range 2-2000000000 holds more than 1000000 numbers."},
      {"EQUILIBRIUM_PHASES 5-1000005\n Calcite 0 1\nEND\n",
       "Number range for equilibrium_phases, 5-1000005, holds more than 1000000 numbers."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Scratch s;
    s.write("velquar.dat", read_case("test.dat"));
    s.write("in", c.input);
    RunResult r = s.run({"in"});
    EXPECT_EQ(r.exit_code, 1);
    const std::string out = s.read("in.out");
    EXPECT_NE(out.find(std::string("ERROR: ") + c.message), std::string::npos) << out;
    EXPECT_NE(out.find("Calculations terminating due to input errors."), std::string::npos);
  }
}

// Each range below a million, but their copies together past a million of
// one kind: refused before a copy is made, at the line of the range.
TEST(NumberRange, CopiesOverRangesPastAMillionOfOneKindStopTheRun) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"SOLUTION_SPREAD\nnumber\tNa\tCl\n1-999999\t1\t1\n1000000-1999998\t1\t1\n2000000-2999998\t1\t1\nEND\n",
       "in:3: ERROR: Solution 1-999999: the copies over its number range would make more than 1000000 entities of "
       "its kind."},
      {"SOLUTION 1-999999\nSOLUTION 1000000\nSOLUTION 1000001\nEND\n",
       "in:1: ERROR: Solution 1-999999: the copies over its number range"},
      {"SOLUTION 1\n Na 1\n Cl 1\nEXCHANGE 1-999999\n X 0.001\n -equilibrate 1\nEXCHANGE 1000000\n X 0.001\n -equilibrate 1\n"
       "EXCHANGE 1000001\n X 0.001\n -equilibrate 1\nEND\n",
       "in:4: ERROR: Exchange 1-999999: the copies over its number range"},
      {"SOLUTION 1\nEQUILIBRIUM_PHASES 1-999999\n Calcite\nEQUILIBRIUM_PHASES 1000000\n Calcite\n"
       "EQUILIBRIUM_PHASES 1000001\n Calcite\nEND\n",
       "ERROR: Pp_Assemblage 1-999999: the copies over its number range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Scratch s;
    s.write("velquar.dat", read_case("test.dat"));
    s.write("in", c.input);
    RunResult r = s.run({"in"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
    EXPECT_LT(s.read("in.out").size(), 100000u);
  }
}

}  // namespace
}  // namespace velquar::testing
