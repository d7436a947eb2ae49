// The KINETICS block read into a kinetics definition: defaults, time steps,
// formulas, parameters, and the message of every faulty line.
#include "input/kinetics_block.h"

#include <gtest/gtest.h>

#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Tests pass input text to read(), then look at the stored definition through numbered(), at
// run.use, or at the messages that errors_of() picks out of the returned output.
class KineticsBlock : public RunFixture {
 protected:
  std::string read(const std::string& text) {
    read_input(text);
    return take_output();
  }
  // A block that was not stored ends the test with an exception instead of a null dereference.
  // Callers fetch the reference again after another read.
  const kinetics& numbered(int n) {
    const kinetics* k = run.entities.kinetics_list.find(n);
    if (k == nullptr) throw std::runtime_error("kinetics not read");
    return *k;
  }
  // The ERROR lines of an output.
  static std::string errors_of(const std::string& out) {
    std::string written;
    // The quoted input line after a message also begins with "ERROR: ", so it is picked up too.
    // Each piece runs through its newline, which is why the expected strings end in one; echoed
    // lines and warnings are left out.
    for (size_t pos = out.find("ERROR: "); pos != std::string::npos; pos = out.find("ERROR: ", pos + 1))
      written += out.substr(pos, out.find('\n', pos) - pos + 1);
    return written;
  }
};

// The three reactants give m0 alone, m alone, and neither, which covers the ways of filling in a
// missing amount.
TEST_F(KineticsBlock, ReactantsTakeTheirDefaultsAndTheBlockBecomesTheOneInUse) {
  std::string out = read(
      "KINETICS 3 Weathering\n"
      "Calcite\n"
      " -m0 0.5\n"
      "Albite\n"
      " -m 0.2\n"
      " -formula NaAlSi3O8 1 CO2 0.5\n"
      " -tol 1e-6\n"
      " -parms 1 -2 abc .5\n"
      "Pyrite\n");
  EXPECT_EQ(run.driver.input_error_count, 0) << out;
  const kinetics& k = numbered(3);
  EXPECT_EQ(k.description, "Weathering");
  EXPECT_TRUE(run.use.kinetics.in_use);
  EXPECT_EQ(run.use.kinetics.number, 3);
  // This 3 is a default, since the input sets no such option; it only happens to equal the block
  // number.
  EXPECT_EQ(k.rk, 3);
  EXPECT_EQ(k.step_divide, 1.0);
  ASSERT_EQ(k.steps, std::vector<double>{1.0});  // one step of 1 s
  EXPECT_EQ(k.step_count, 1);
  ASSERT_EQ(k.components.size(), 3u);

  const kinetic_reactant& calcite = k.components[0];
  EXPECT_EQ(calcite.m0, 0.5);
  EXPECT_EQ(calcite.m, 0.5);  // m follows m0
  EXPECT_EQ(calcite.tol, 1e-8);
  ASSERT_EQ(calcite.list.size(), 1u);  // its own name, once
  EXPECT_EQ(calcite.list[0].name, "Calcite");
  EXPECT_EQ(calcite.list[0].coef, 1);

  const kinetic_reactant& albite = k.components[1];
  EXPECT_EQ(albite.m, 0.2);
  EXPECT_EQ(albite.m0, 0.2);  // m0 follows m
  EXPECT_EQ(albite.tol, 1e-6);
  ASSERT_EQ(albite.list.size(), 2u);
  EXPECT_EQ(albite.list[1].name, "CO2");
  EXPECT_EQ(albite.list[1].coef, 0.5);
  // The word abc stands between the numbers in the input but goes to its own list, and the numbers
  // close up: .5 is the fourth word yet lands at index 2.
  EXPECT_EQ(albite.parameters, (std::vector<double>{1, -2, 0.5}));
  EXPECT_EQ(albite.text_parameters, std::vector<std::string>{"abc"});

  EXPECT_EQ(k.components[2].m, 1);  // neither given: both 1
  EXPECT_EQ(k.components[2].m0, 1);
}

// The sign of step_count tells the two forms apart. A positive count is the length of the list; a
// negative one means that the single entry is a total to be divided, so "3600 in 5" is stored as
// {3600} and -5, that is 5 steps of 720.
TEST_F(KineticsBlock, TimeStepsAreAListOrEqualIncrementsOfOneTotal) {
  struct Case {
    const char* lines;
    std::vector<double> steps;
    int count;
  };
  const Case cases[] = {
      {" -steps 100 200 300\n", {100, 200, 300}, 3},
      {" -steps 100\n -steps 200\n", {100, 200}, 2},  // several lines add to one list
      {" -steps 3600 in 5\n", {3600}, -5},
      {" -steps 3600 in 10 steps\n", {3600}, -10},
      {" -steps 0\n", {0}, 1},
  };
  for (const Case& c : cases) {
    std::string out = read(std::string("KINETICS 1\nR\n") + c.lines);
    EXPECT_EQ(run.driver.input_error_count, 0) << c.lines << out;
    EXPECT_EQ(numbered(1).steps, c.steps) << c.lines;
    EXPECT_EQ(numbered(1).step_count, c.count) << c.lines;
  }
  // Both options follow a reactant line but belong to the whole block, not to that reactant.
  read("KINETICS 1\nR\n -step_divide 10\n -rk 6\n");
  EXPECT_EQ(numbered(1).step_divide, 10);
  EXPECT_EQ(numbered(1).rk, 6);
}

TEST_F(KineticsBlock, ASecondBlockOfTheSameNumberReplacesTheFirstEntirely) {
  read("KINETICS 1\nA\n -m 2\nB\n -steps 10 20\nEND\nKINETICS 1\nC\n");
  // read() stops at the first END, so the second block is read only here. Reactants A and B and
  // the steps 10 and 20 must then be gone, not merged with the new ones.
  next_simulation();
  const kinetics& k = numbered(1);
  ASSERT_EQ(k.components.size(), 1u);
  EXPECT_EQ(k.components[0].rate_name, "C");
  EXPECT_EQ(k.steps, std::vector<double>{1.0});
}

TEST_F(KineticsBlock, EveryFaultyLineHasItsMessageAndCountsOneInputError) {
  struct Case {
    const char* lines;
    const char* errors;
  };
  const Case cases[] = {
      {" -tol\n", "ERROR: No rate name has been defined.\n"},
      {"R\n -tol abc\n", "ERROR: Expecting numerical value for tolerance.\n"},
      {"R\n -m +1\n", "ERROR: Expecting numerical value for moles of reactant.\n"},
      {"R\n -m0 x\n", "ERROR: Expecting numerical value for initial moles of reactant.\n"},
      {"R\n -m -1\n", "ERROR: Moles of kinetic reactant must be a non-negative finite number.\nERROR:  m -1\n"},
      {"R\n -m0 1e999\n",
       "ERROR: Initial moles of kinetic reactant must be a non-negative finite number.\nERROR:  m0 1e999\n"},
      {"R\n -tol 0\n", "ERROR: Tolerance of kinetic reactant must be a positive finite number.\nERROR:  tol 0\n"},
      {"R\n -formula CaCO3 *2\n", "ERROR: Reading relative coefficient of reactant.\nERROR:  formula CaCO3 *2\n"},
      {"R\n -formula 2 CaCO3\n", "ERROR: Reading relative coefficient of reactant.\nERROR:  formula 2 CaCO3\n"},
      {"R\n -steps 100 200 in 5\n",
       "ERROR: To define equal time increments, only one total time should be defined.\n"},
      {"R\n -steps 3600 in 0\n",
       "ERROR: Expecting positive number for number of equal time increments for kinetics.\n"
       "ERROR:  steps 3600 in 0\n"},
      {"R\n -steps 10 -5\n",
       "ERROR: Time step of kinetics must be a non-negative finite number.\nERROR:  steps 10 -5\n"},
      {"R\n -step_divide x\n", "ERROR: Expecting numerical value for step_divide.\n"},
      {"R\n -step_divide -1\n", "ERROR: Step_divide must be a positive finite number.\nERROR:  step_divide -1\n"},
      {"R\n -rk x\n", "ERROR: Expecting order for Runge-Kutta method.\n"},
  };
  for (const Case& c : cases) {
    std::string out = read(std::string("KINETICS 1\n") + c.lines);
    EXPECT_EQ(errors_of(out), c.errors) << c.lines;
    EXPECT_EQ(run.driver.input_error_count, 1) << c.lines;
  }
  // The line reader reports the unknown option; the block says no more of it.
  std::string out = read("KINETICS 1\nR\n -bogus 1\n");
  EXPECT_EQ(errors_of(out), "ERROR: Unknown option.\nERROR:  -bogus 1\n");
  EXPECT_EQ(run.driver.input_error_count, 1);
}

}  // namespace
}  // namespace velquar::testing
