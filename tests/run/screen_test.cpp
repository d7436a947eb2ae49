// The command on a terminal: the prompts for file names, and the progress
// line drawn in place, with its totals, below every message, and not at all
// with --quiet. (A screen that is no terminal: program_test.cpp.)
#include <gtest/gtest.h>

#include "run/launch.h"
#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class OnATerminal : public ::testing::Test {
 protected:
  void SetUp() override { s.write("velquar.dat", read_case("test.dat")); }

  Launched on_terminal(const std::vector<std::string>& args) const {
    Launch how;
    how.args = args;
    how.screen_on_terminal = true;
    how.timeout_seconds = 60;
    Launched r = launch(s.dir(), how);
    EXPECT_FALSE(r.timed_out);
    return r;
  }

  Scratch s;
};

TEST_F(OnATerminal, PromptsTakeAnswersAndDefaults) {
  s.write("q.txt", "");
  Launch how;
  how.input = Launch::Input::terminal;
  // Input name typed; output and database defaults taken with empty answers.
  how.typed = "q.txt\n\n\n";
  how.timeout_seconds = 30;
  Launched r = launch(s.dir(), how);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(r.terminal,
            "Name of input file?\nName of output file?\nDefault: q.out\n"
            "Name of database file?\nDefault: velquar.dat\n");
  EXPECT_TRUE(s.exists("q.out"));

  // A name that cannot be opened is asked for again; when the answers run
  // out, the run stops.
  how.args = {"missing.inp"};
  how.typed = "q.txt\n";
  r = launch(s.dir(), how);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(r.terminal, "Name of input file?\nDefault: missing.inp\n");
  EXPECT_TRUE(contains(r.screen, "ERROR: Can't open file, missing.inp.\n")) << r.screen;
  how.typed = "still-missing.inp\n\x04";  // then end of input (control-D)
  r = launch(s.dir(), how);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.screen;
}

// Redrawn in place at most every tenth of a second, with the total of
// steps; the output file does not depend on the clock.
TEST_F(OnATerminal, TheProgressLineShowsTheTotalAndIsDrawnSeldom) {
  s.write("in", "SOLUTION 1\nREACTION 1\n H2O 1\n 0.1 mol in 2000 steps\nPRINT\n -reset false\nEND\n");
  Launched r = on_terminal({"in", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.terminal;
  const std::string first = s.read("out");
  EXPECT_GE(count(r.terminal, "Simulation 1.  Reaction step "), 1u) << r.terminal;
  EXPECT_TRUE(contains(r.terminal, " of 2000.")) << r.terminal;
  EXPECT_LT(count(r.terminal, "Reaction step"), 200u);
  EXPECT_EQ(r.terminal.find('\b'), std::string::npos);
  EXPECT_TRUE(contains(r.terminal, "\nDone.\n\nEnd of Run.\n0 warnings, 0 errors.\n")) << r.terminal;
  r = on_terminal({"in", "out"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(s.read("out"), first);

  r = on_terminal({"--quiet", "in", "out"});
  ASSERT_EQ(r.exit_code, 0);
  for (const char* part : {"Initializing", "Reaction step", "Done.", "\r"}) EXPECT_FALSE(contains(r.terminal, part)) << part;
  EXPECT_TRUE(r.terminal.ends_with("\nEnd of Run.\n0 warnings, 0 errors.\n")) << r.terminal;
}

// A warning given while the line is shown begins a line of its own, and
// the line is drawn again below it.
TEST_F(OnATerminal, MessagesBeginOnAFreshLineAndTheProgressLineFollows) {
  s.write("in",
          "SOLUTION 1\n pH 7\n Na 1\n Cl 1\nREACTION 1\n NaCl 1\n 0.001 mol in 5 steps\n"
          "USER_PUNCH\n -headings si\n10 PUNCH SI(\"Nothingite\")\nSELECTED_OUTPUT\n -file sel\nEND\n");
  Launched r = on_terminal({"in"});
  ASSERT_EQ(r.exit_code, 0) << r.terminal;
  const std::string warning = "WARNING: Mineral Nothingite, not found.\n";
  ASSERT_GE(count(r.terminal, warning), 5u) << r.terminal;
  for (size_t p = r.terminal.find(warning); p != std::string::npos; p = r.terminal.find(warning, p + 1)) {
    const size_t line = r.terminal.rfind('\n', p);
    ASSERT_NE(line, std::string::npos);
    const std::string before = r.terminal.substr(line + 1, p - line - 1);
    EXPECT_TRUE(before.empty() || before.ends_with(": ")) << "a warning after \"" << before << "\"";
    EXPECT_TRUE(r.terminal.compare(p + warning.size(), 11, "Simulation ") == 0 ||
                r.terminal.compare(p + warning.size(), 10, "Initializi") == 0)
        << r.terminal.substr(p, 200);
  }
  EXPECT_TRUE(r.terminal.ends_with("0 errors.\n")) << r.terminal;
}

TEST_F(OnATerminal, AKineticIntegrationCountsItsStepsAndTheTimeCovered) {
  s.write("in", std::string("RATES\nSteady\n-start\n10 SAVE 1e-6 * TIME\n-end\n") +
                    "SOLUTION 1\n Na 1\n Cl 1\nKINETICS 1\nSteady\n -formula NaCl\n -step_divide 2\n"
                    " -steps 1000\nEND\n");
  Launched r = on_terminal({"in"});
  ASSERT_EQ(r.exit_code, 0) << r.terminal;
  EXPECT_TRUE(contains(r.terminal, "Kinetic step 1 of 1.")) << r.terminal;
  EXPECT_TRUE(contains(r.terminal, std::string(37, '\b') + "RK-steps: Bad   0. OK    1. Time  50%")) << r.terminal;
  EXPECT_TRUE(contains(r.terminal, "RK-steps: Bad   0. OK    2. Time 100%"));
}

// A bound of 1e-300 mol per step would take steps without end: the
// integration stops as an error after its most steps, whose counts were
// drawn only now and then.
TEST_F(OnATerminal, AnEndlessKineticIntegrationStopsAndDrawsItsStepsSeldom) {
  s.write("in", std::string("RATES\nDecay\n-start\n10 SAVE 1e-3 * M * TIME\n-end\n") +
                    "SOLUTION 1\n Na 1\n Cl 1\nKINETICS 1\nDecay\n -formula NaCl\n -m0 0.05\n"
                    " -step_divide 1e-300\n -steps 3600\nEND\n");
  Launched r = on_terminal({"in", "out"});
  EXPECT_EQ(r.exit_code, 1) << r.terminal.substr(0, 2000);
  EXPECT_TRUE(contains(r.terminal, "in:9: ERROR: Kinetics 1: more than 100000 Runge-Kutta steps in one time step, at "))
      << r.terminal.substr(0, 2000);
  EXPECT_TRUE(contains(r.terminal, "RK-steps: Bad   0. OK100000."));
  EXPECT_LT(count(r.terminal, "RK-steps"), 1000u);
  EXPECT_LT(r.terminal.size(), 100000u);
  EXPECT_LT(s.read("out").size(), 100000u);
}

}  // namespace
}  // namespace velquar::testing
