// A BASIC program that never ends is stopped after the statement budget of
// one call, with a fatal error naming the program and the line.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

TEST(BasicLimit, ProgramsThatNeverEndAreStopped) {
  struct Case {
    const char* program;
    const char* line;
  };
  const Case cases[] = {{"10 GOTO 10\n", " in line 10"}, {"10 WHILE 1\n20 WEND\n", " in line 20"}, {"10 RUN\n", " in line 10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Scratch s;
    s.write("velquar.dat", read_case("test.dat"));
    s.write("in", std::string("SOLUTION 1\n pH 7\nUSER_PUNCH\n -headings a\n") + c.program +
                      "SELECTED_OUTPUT\n -file sel.out\nEND\n");
    RunResult r = s.run({"--basic-limit", "100000", "in"});
    EXPECT_EQ(r.exit_code, 1);
    const std::string out = s.read("in.out");
    EXPECT_NE(out.find("ERROR: More than 100000 statements executed; the program does not end\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string("ERROR: ") + c.line + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Fatal Basic error in USER_PUNCH.\nStopping.\n"), std::string::npos) << out;
  }
}

TEST(BasicLimit, TheLimitMustBeAPositiveNumber) {
  Scratch s;
  for (const char* bad : {"0", "-5", "many", "12x"}) {
    RunResult r = s.run({"--basic-limit", bad, "in"});
    EXPECT_EQ(r.exit_code, 1) << bad;
    EXPECT_NE(r.screen.find("--basic-limit needs a positive whole number"), std::string::npos) << bad;
  }
  EXPECT_EQ(s.run({"in", "--basic-limit"}).exit_code, 1);
}

}  // namespace
}  // namespace velquar::testing
