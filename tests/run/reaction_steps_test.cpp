// The steps of a batch reaction that is not incremental: each reacts the
// first water with more of the reaction, starting from the state the step
// before converged to. The last step must give what the whole reaction
// gives in one step, and the steps after the first need few iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

std::vector<int> logged_iterations(const std::string& log) {
  std::vector<int> counts;
  const std::string key = "Number of iterations: ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    counts.push_back(std::atoi(log.c_str() + at + key.size()));
  return counts;
}

struct Reacted {
  std::map<std::string, double> last;  // the last row of the selected output
  std::vector<int> iterations;        // of every calculation, from the log
};

Reacted react(const std::string& water_and_phases, const std::string& reaction, int steps, bool incremental) {
  Scratch s;
  s.write("in", "KNOBS\n -logfile true\nPRINT\n -reset false\n"
                "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Ca Na Cl C\n -si Calcite CO2(g)\n" +
                    water_and_phases + "REACTION 1\n " + reaction + "\n 1 mol in " + std::to_string(steps) +
                    " steps\nINCREMENTAL_REACTIONS " + (incremental ? "true" : "false") + "\nEND\n");
  RunResult r = s.run({"in", "in.out", database_path()});
  Reacted x;
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  std::vector<std::map<std::string, double>> rows = read_selected_output(s.read("sel"));
  if (!rows.empty()) x.last = rows.back();
  x.iterations = logged_iterations(s.read("in.log"));
  return x;
}

TEST(ReactionSteps, NonIncrementalStepsStartFromTheLastStepAndEndAsOneStep) {
  struct Case {
    const char* name;
    std::string water_and_phases, reaction;
  };
  const Case cases[] = {
      {"calcite and CO2 with salt", "SOLUTION 1\n pH 7 charge\n Ca 1\n C 2 CO2(g) -2\nEQUILIBRIUM_PHASES 1\n Calcite 0 10\n",
       "NaCl 0.5"},
      {"an exchanger flushed with CaCl2",
       "SOLUTION 1\n units mmol/kgw\n pH 7 charge\n Na 2\n Cl 2\n C 1\nEXCHANGE 1\n -equilibrate 1\n X 0.01\n",
       "CaCl2 0.004"},
  };
  constexpr int STEPS = 40;
  for (const Case& c : cases) {
    const Reacted stepped = react(c.water_and_phases, c.reaction, STEPS, false);
    const Reacted whole = react(c.water_and_phases, c.reaction, 1, false);
    const Reacted incremental = react(c.water_and_phases, c.reaction, STEPS, true);
    ASSERT_FALSE(stepped.last.empty()) << c.name;
    ASSERT_FALSE(whole.last.empty()) << c.name;
    // Both converged to the tolerance of the calculation (1e-8 of each
    // balance): the same water within a little more than that.
    for (const char* total : {"Ca", "Na", "Cl", "C"})
      EXPECT_NEAR(stepped.last.at(total), whole.last.at(total), 1e-7 * std::fabs(whole.last.at(total)) + 1e-18)
          << c.name << ": " << total;
    for (const char* value : {"pH", "si_Calcite", "si_CO2(g)"})
      EXPECT_NEAR(stepped.last.at(value), whole.last.at(value), 1e-6) << c.name << ": " << value;
    // The steps after the first, each one step of reaction from the last,
    // need about the iterations of an incremental reaction's steps, which
    // start from the last step's result (from the first water, some three
    // times as many).
    auto steps_after_first = [&](const Reacted& x) {
      int sum = 0;
      for (size_t i = x.iterations.size() - (STEPS - 1); i < x.iterations.size(); ++i) sum += x.iterations[i];
      return sum;
    };
    ASSERT_GE(stepped.iterations.size(), static_cast<size_t>(STEPS)) << c.name;
    ASSERT_GE(incremental.iterations.size(), static_cast<size_t>(STEPS)) << c.name;
    EXPECT_LE(steps_after_first(stepped), 1.25 * steps_after_first(incremental))
        << c.name << ": " << steps_after_first(stepped) << " iterations against " << steps_after_first(incremental);
  }
}

// Calcite dissolves more each step than the water's own Ca: a step that
// starts from the last one's state has the water's totals there too (the
// calcite the last step dissolved dissolves in advance), so the guesses are
// not revised away from it, and the steps need no more iterations than
// those of an incremental reaction (before: a tenth more).
TEST(ReactionSteps, NonIncrementalStepsOfCalciteDissolvingNeedTheIterationsOfIncrementalOnes) {
  constexpr int STEPS = 1000;
  const std::string water = "SOLUTION 1\n pH 7 charge\n Ca 1\n C 2 CO2(g) -2\nEQUILIBRIUM_PHASES 1\n Calcite 0 10\n";
  auto steps_after_first = [&](const Reacted& x) {
    long sum = 0;
    for (size_t i = x.iterations.size() - (STEPS - 1); i < x.iterations.size(); ++i) sum += x.iterations[i];
    return sum;
  };
  const Reacted stepped = react(water, "NaCl 1", STEPS, false);
  const Reacted incremental = react(water, "NaCl 1", STEPS, true);
  ASSERT_GE(stepped.iterations.size(), static_cast<size_t>(STEPS));
  ASSERT_GE(incremental.iterations.size(), static_cast<size_t>(STEPS));
  EXPECT_LE(steps_after_first(stepped), steps_after_first(incremental));
}

}  // namespace
}  // namespace velquar::testing
