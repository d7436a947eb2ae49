// EQUILIBRIUM_PHASES, REACTION, MIX, REACTION_TEMPERATURE, USE, SAVE,
// INCREMENTAL_REACTIONS and TITLE read into the entities, the use and save
// records and the run.
#include "input/reactant_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  // The search moves on by one character, so overlapping matches would be counted separately; the
  // text counted here, "WARNING: ", cannot overlap itself.
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// The entity of that number, which the test has just defined.
template <class T>
const T& numbered(const entity_list<T>& list, int number) {
  // Throwing ends the test with a readable failure, where a null pointer would crash the whole
  // test program.
  const T* entity = list.find(number);
  if (entity == nullptr) throw std::runtime_error("entity not read");
  return *entity;
}

// A faulty input and the errors it draws (the quoted line included where
// the message comes with it).
struct BadLine {
  // The input is a complete text from the keyword line on. The errors are the expected ERROR lines
  // in order, each with its newline; warnings do not belong here.
  const char* input;
  const char* errors;
};

// Shared by the tests that read text into run and inspect its entities, use and save records. The
// program test near the end does without it and works in a Scratch folder of its own.
class Reactant : public RunFixture {
 protected:
  // Reads the first simulation of the text; returns the output it wrote.
  std::string read(const std::string& text) {
    // Only the text up to the first END is read here. Tests with several simulations fetch the
    // others with next_simulation().
    read_input(text);
    return take_output();
  }
  // The count speaks for the simulation last read: the loops below read many texts in turn and
  // expect it to start again at zero.
  int errors() const { return run.driver.input_error_count; }

  // Every case, read alone, writes exactly these errors and counts one.
  void expect_one_error_each(std::initializer_list<BadLine> cases) {
    for (const BadLine& c : cases) {
      std::string out = read(c.input);
      std::string written;
      // Echoed lines and warnings do not begin with "ERROR: " and are passed over. The quoted
      // input line does, so it is compared along with its message, and an extra error makes the
      // case fail.
      for (size_t pos = out.find("ERROR: "); pos != std::string::npos;
           pos = out.find("ERROR: ", pos + 1))
        written += out.substr(pos, out.find('\n', pos) - pos + 1);
      EXPECT_EQ(written, c.errors) << c.input;
      EXPECT_EQ(errors(), 1) << c.input;
    }
  }
};

// ------------------------------------------------------------ EQUILIBRIUM_PHASES

TEST_F(Reactant, PurePhaseLinesKeepTheirDefaultsForMissingWords) {
  // The words of a line are the name, the saturation index, an optional formula, the amount and an
  // optional dissolve-only mark, which may be cut to d. Missing ones take 0 for the index and 10
  // for the moles. The last line gives a formula but no amount, so it keeps the 10.
  std::string out = read(
      "EQUILIBRIUM_PHASES 2 Minerals\n"
      "  Calcite 0.0 0.001\n"
      "  Gypsum\n"
      "  halite -1.5 1 d\n"
      "  CO2(g) -3.5 CO2 2.5 Dissolve_only\n"
      "  Fe(OH)3(a) 1 FeOOH\n");
  EXPECT_EQ(errors(), 0) << out;
  EXPECT_TRUE(contains(out, "\t  Gypsum\n"));  // lines are echoed
  pp_assemblage* a = run.entities.pp_assemblages.find(2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->description, "Minerals");
  EXPECT_TRUE(a->newly_defined);
  struct Expected {
    const char* name;
    double si, moles;
    const char* alternative;
    bool dissolve_only;
  } expected[] = {
      // sorted by name ignoring case
      {"Calcite", 0, 0.001, "", false},
      {"CO2(g)", -3.5, 2.5, "CO2", true},
      {"Fe(OH)3(a)", 1, 10, "FeOOH", false},
      {"Gypsum", 0, 10, "", false},
      {"halite", -1.5, 1, "", true},
  };
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(a->pure_phases.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const pure_phase& pp = a->pure_phases[i];
    EXPECT_EQ(pp.name, expected[i].name);
    EXPECT_DOUBLE_EQ(pp.si, expected[i].si) << pp.name;
    EXPECT_DOUBLE_EQ(pp.moles, expected[i].moles) << pp.name;
    EXPECT_EQ(pp.alternative_formula, expected[i].alternative) << pp.name;
    EXPECT_EQ(pp.dissolve_only, expected[i].dissolve_only) << pp.name;
    EXPECT_EQ(pp.phase, nullptr);  // looked up when the simulation is prepared
  }
}

TEST_F(Reactant, FaultyPurePhaseLines) {
  // Numbers must fill their whole word and be finite, so 1mol, nan and 1e999 are refused. In "0
  // CaCO3 y" the first word after the index passes as the formula, which leaves y in the place of
  // the amount. Trailing words get a message without the quoted line.
  expect_one_error_each({
      {"PURE\n Calcite x\n", "ERROR: Expected saturation index.\nERROR:  Calcite x\n"},
      {"PURE\n Calcite nan 1\n", "ERROR: Expected saturation index.\nERROR:  Calcite nan 1\n"},
      {"PURE\n Calcite 0 1e999\n",
       "ERROR: Expected amount of mineral.\nERROR:  Calcite 0 1e999\n"},
      {"PURE\n Calcite 0 CaCO3 y\n",
       "ERROR: Expected amount of mineral.\nERROR:  Calcite 0 CaCO3 y\n"},
      {"PURE\n Calcite 0 1mol\n",
       "ERROR: Expected amount of mineral.\nERROR:  Calcite 0 1mol\n"},
      {"PURE\n Calcite 0 1 extra\n",
       "ERROR: Unexpected data at end of equilibrium-phase definition.\n"},
  });
}

TEST_F(Reactant, NumberedBlocksReplaceTheirNumberAndTheFirstOneIsUsed) {
  // Five spellings start the same kind of block. Their numbers are 5, 3, 5, 3 and 1 in the order
  // read, which must leave three entities.
  read("EQUILIBRIUM_PHASES 5\n Calcite\n"
       "PURE_PHASES 3\n Gypsum\n"
       "EQUILIBRIA 5\n Halite\n"
       "REACTION 4\n NaCl\nREACTION 2\n KCl\n"
       "MIX 7\n 1 1\nMIX 6\n 1 1\n"
       "REACTION_TEMPERATURE 9\n 30\nREACTION_TEMPERATURE 8\n 40\n"
       "EQUILIBRIUM 3\n Calcite\nPURE 1\n Calcite\n");
  EXPECT_EQ(errors(), 0);
  const auto& pp = run.entities.pp_assemblages;
  ASSERT_EQ(pp.size(), 3u);
  // The list is ordered by number and not by the order of reading, which the search in find()
  // depends on.
  EXPECT_EQ(pp[0].user_number, 1);
  EXPECT_EQ(pp[1].user_number, 3);
  EXPECT_EQ(pp[2].user_number, 5);
  EXPECT_EQ(pp[1].pure_phases.at(0).name, "Calcite");  // the second 3 replaced the first
  EXPECT_EQ(pp[2].pure_phases.at(0).name, "Halite");
  EXPECT_EQ(pp.find(3), &pp[1]);  // sorted: found by bisection
  EXPECT_TRUE(run.use.pp_assemblage.in_use);
  // Block 5 was read first, so it stays in use although a later block replaced its content and
  // lower numbers followed.
  EXPECT_EQ(run.use.pp_assemblage.number, 5);
  EXPECT_EQ(run.use.irrev.number, 4);
  EXPECT_EQ(run.use.mix.number, 7);
  EXPECT_EQ(run.use.temperature.number, 9);
  EXPECT_TRUE(run.use.irrev.in_use && run.use.mix.in_use && run.use.temperature.in_use);
  // The other lists are sorted as well: the number read second is the lower one and comes first.
  EXPECT_EQ(run.entities.irrevs[0].user_number, 2);
  EXPECT_EQ(run.entities.mixes[0].user_number, 6);
  EXPECT_EQ(run.entities.temperatures[0].user_number, 8);

  // The next simulation starts with an empty use record and takes its own first.
  next_simulation();
  EXPECT_FALSE(run.use.pp_assemblage.in_use);
}

TEST_F(Reactant, NumberRangeIsKeptForPreparation) {
  read("MIX 3-6 Blend\n 1 0.5\n 2 0.5\n");
  const mix* m = run.entities.mixes.find(3);
  // The range is kept as a pair of numbers, so the mix is found under 3 and carries the 6 beside
  // it.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->user_number_end, 6);
  EXPECT_EQ(m->description, "Blend");
  ASSERT_EQ(m->components.size(), 2u);
  EXPECT_EQ(m->components[1].solution_number, 2);
  EXPECT_DOUBLE_EQ(m->components[1].fraction, 0.5);
}

// ------------------------------------------------------------ REACTION

TEST_F(Reactant, ReactionReactantsAmountsAndUnits) {
  // A number behind a formula is its coefficient, and a formula followed directly by another one
  // gets 1: (CH2O) takes 1 and the -2 belongs to NaCl. A line that starts with a number holds
  // amounts.
  read("REACTION 1\n"
       "  CaCO3 1.0 CO2 0.5 (CH2O) NaCl -2\n"
       "  0.01 0.02 0.05 mmol\n");
  EXPECT_EQ(errors(), 0);
  const irreversible_reaction& r = numbered(run.entities.irrevs, 1);
  ASSERT_EQ(r.list.size(), 4u);
  EXPECT_EQ(r.list[0].name, "CaCO3");
  EXPECT_DOUBLE_EQ(r.list[1].coef, 0.5);
  EXPECT_EQ(r.list[2].name, "(CH2O)");
  EXPECT_DOUBLE_EQ(r.list[2].coef, 1);
  EXPECT_DOUBLE_EQ(r.list[3].coef, -2);
  // The amounts stay as typed and are not converted to moles; the unit is kept beside them, in one
  // fixed spelling.
  EXPECT_EQ(r.steps, (std::vector<double>{0.01, 0.02, 0.05}));
  EXPECT_EQ(r.step_count, 3);
  EXPECT_EQ(r.units, "mMol");
}

TEST_F(Reactant, ReactionAmountsAsListOrAsTotalInSteps) {
  // As with the time steps of kinetics, a negative step_count marks one total to be divided: "1.0
  // mmol in 10 steps" is stored as {1.0} and -10. A positive count equals the length of the list,
  // which may run over several lines and use commas. The unit word is accepted in long and short
  // forms. The huge count is kept as a number and no list of that length is built.
  struct Case {
    const char* amounts;
    std::vector<double> steps;
    int step_count;
    const char* units;
  } cases[] = {
      {"", {1.0}, 1, "Mol"},  // reactants only: one mole in one step
      {"  1.0 mmol in 10 steps\n", {1.0}, -10, "mMol"},
      {"  2.5 in 4 steps\n", {2.5}, -4, "Mol"},
      {"  0.5 micromoles\n", {0.5}, 1, "uMol"},
      {"  1 Moles in 1000000000 steps\n", {1.0}, -1000000000, "Mol"},
      {"  -1e-3, 2e-3,3e-3\n", {-1e-3, 2e-3, 3e-3}, 3, "Mol"},
      {"  1 2\n  3\n", {1, 2, 3}, 3, "Mol"},
  };
  for (const Case& c : cases) {
    // The keyword line gives no number, so the block is stored as number 1.
    read(std::string("REACTION\n  NaCl\n") + c.amounts);
    EXPECT_EQ(errors(), 0) << c.amounts;
    const irreversible_reaction& r = numbered(run.entities.irrevs, 1);
    EXPECT_EQ(r.steps, c.steps) << c.amounts;
    EXPECT_EQ(r.step_count, c.step_count) << c.amounts;
    EXPECT_EQ(r.units, c.units) << c.amounts;
  }
}

TEST_F(Reactant, FaultyReactionLines) {
  // An amount run together with its unit, as in 0.01mmol, draws the message about equal increments
  // and not one about units. Units other than moles are refused with or without a step count. The
  // count itself must be positive and fit an int, so 99999999999 fails where the 1000000000 of the
  // test above is accepted.
  expect_one_error_each({
      {"REACTION\n NaCl 0.5x\n",
       "ERROR: Reading relative coefficient of reactant.\nERROR:  NaCl 0.5x\n"},
      {"REACTION\n NaCl\n 1.0 2.0 in 10 steps\n",
       "ERROR: To define equal increments, only one reaction increment should be "
       "defined.\n"},
      {"REACTION\n NaCl\n 0.01mmol\n",
       "ERROR: To define equal increments, only one reaction increment should be "
       "defined.\n"},
      {"REACTION\n NaCl\n 1 mg\n", "ERROR: Units of steps not in moles, mg.\n"},
      {"REACTION\n NaCl\n 1 meq in 5 steps\n", "ERROR: Units of steps not in moles, meq.\n"},
      {"REACTION\n NaCl\n 1 mmol in 0 steps\n",
       "ERROR: Expecting positive number for number of equal increments to add.\n"
       "ERROR:  1 mmol in 0 steps\n"},
      {"REACTION\n NaCl\n 1 in many steps\n",
       "ERROR: Expecting positive number for number of equal increments to add.\n"
       "ERROR:  1 in many steps\n"},
      {"REACTION\n NaCl\n 1 in 99999999999 steps\n",
       "ERROR: Expecting positive number for number of equal increments to add.\n"
       "ERROR:  1 in 99999999999 steps\n"},
  });
}

// ------------------------------------------------------------ MIX

TEST_F(Reactant, FaultyMixLines) {
  // The good line "1 0.5" in the first cases keeps the mix from being empty. Without it the faulty
  // line would draw a second error, the one about defining at least one solution, and the count
  // would be two.
  expect_one_error_each({
      {"MIX\n 1 0.5\n a 0.5\n",
       "ERROR: Expected a solution number in mix input.\nERROR:  a 0.5\n"},
      {"MIX\n 1 0.5\n 2 x\n", "ERROR: Expected a mixing fraction.\nERROR:  2 x\n"},
      {"MIX\n 1 0.5\n 2\n", "ERROR: Expected a mixing fraction.\nERROR:  2\n"},
      {"MIX\n", "ERROR: Must define at least one solution number and mixing fraction for "
                "MIX input.\n"},
      {"MIX\nEND\n", "ERROR: Must define at least one solution number and mixing fraction "
                     "for MIX input.\n"},
  });
  // The faulty line adds nothing; the good one stays.
  read("MIX\n 1 0.5\n 2 x\n");
  EXPECT_EQ(numbered(run.entities.mixes, 1).components.size(), 1u);
}

// ------------------------------------------------------------ REACTION_TEMPERATURE

TEST_F(Reactant, TemperaturesAsListOrRange) {
  // A range keeps just its two ends and a negative count: "25 75 in 5 steps" is stored as {25, 75}
  // and -5, with no temperatures worked out between them. The ends may stand on different lines.
  // An empty block is no error and has a count of 0.
  struct Case {
    const char* lines;
    std::vector<double> temps;
    int count;
  } cases[] = {
      {"", {}, 0},  // none: 25 degC is used by the reaction step
      {" 10 20 30\n 40\n", {10, 20, 30, 40}, 4},
      {" 25 75 in 5 steps\n", {25, 75}, -5},
      {" 25\n 75 in 1000000000 steps\n", {25, 75}, -1000000000},
  };
  for (const Case& c : cases) {
    read(std::string("REACTION_TEMPERATURE 2\n") + c.lines);
    EXPECT_EQ(errors(), 0) << c.lines;
    const temperature& t = numbered(run.entities.temperatures, 2);
    EXPECT_EQ(t.temps, c.temps) << c.lines;
    EXPECT_EQ(t.count_temps, c.count) << c.lines;
  }
}

TEST_F(Reactant, FaultyTemperatureLines) {
  // A range needs exactly two temperatures, so both one and three are refused. A word that is no
  // finite number, such as inf, gets the same message as a wrong number of temperatures, while a
  // bad step count has its own.
  expect_one_error_each({
      {"REACTION_TEMPERATURE\n 25 in 5 steps\n",
       "ERROR: To define equal increments, exactly two temperatures should be defined.\n"
       "ERROR:  25 in 5 steps\n"},
      {"REACTION_TEMPERATURE\n 25 50 75 in 5 steps\n",
       "ERROR: To define equal increments, exactly two temperatures should be defined.\n"
       "ERROR:  25 50 75 in 5 steps\n"},
      {"REACTION_TEMPERATURE\n 25 75 in -5 steps\n",
       "ERROR: Expecting positive number for calculation of temperature increments.\n"
       "ERROR:  25 75 in -5 steps\n"},
      {"REACTION_TEMPERATURE\n 25 inf\n",
       "ERROR: To define equal increments, exactly two temperatures should be defined.\n"
       "ERROR:  25 inf\n"},
  });
}

// ------------------------------------------------------------ USE

TEST_F(Reactant, UseSelectsNumbersAndNoneRemoves) {
  // The two blocks at the top put solution 1 and phase assemblage 1 in use, and the USE lines
  // after them change that: the solution becomes 3 and the assemblage is taken out. Kinds are
  // matched in any case, and the singular Solid_Solution is accepted.
  std::string out = read(
      "SOLUTION 1\nEQUILIBRIUM_PHASES 1\n Calcite\n"
      "USE solution 3\n"
      "USE equilibrium_phases none\n"
      "USE mix 99\n"  // a mix not defined: found missing when the batch reaction starts
      "USE reaction_temperature 0\n"
      "USE Solid_Solution 4\n"
      "USE kinetics\n"
      "USE gas_phase number 2\n");  // words before the number are skipped; "number" is none
  EXPECT_EQ(errors(), 0) << out;
  const use_record& u = run.use;
  EXPECT_TRUE(u.solution.in_use);
  EXPECT_EQ(u.solution.number, 3);
  EXPECT_FALSE(u.pp_assemblage.in_use);
  // The word none is stored as -2. Zero could not serve for this, as it is a valid number, which
  // the temperature case shows.
  EXPECT_EQ(u.pp_assemblage.number, -2);
  EXPECT_TRUE(u.mix.in_use);
  EXPECT_EQ(u.mix.number, 99);
  EXPECT_TRUE(u.temperature.in_use);
  EXPECT_EQ(u.temperature.number, 0);
  EXPECT_TRUE(u.s_s_assemblage.in_use);
  EXPECT_EQ(u.s_s_assemblage.number, 4);
  EXPECT_TRUE(u.kinetics.in_use);
  EXPECT_EQ(u.kinetics.number, 1);
  EXPECT_FALSE(u.gas_phase.in_use);
  // The single warning comes from the kinetics line without a number. The undefined mix 99 draws
  // nothing at this stage.
  EXPECT_EQ(count_of(out, "WARNING: "), 1);
  EXPECT_TRUE(contains(out, "\tUSE kinetics\nWARNING: No number given, 1 assumed.\n"));
}

TEST_F(Reactant, UseOfARangeUsesItsFirstNumberWithThreeWarnings) {
  std::string out = read("USE Solution 2-4\nUSE exchange 5\n");
  EXPECT_EQ(errors(), 0);
  // A range is not an error: the first number is used, and the kind is quoted as it was typed. The
  // USE line that follows is read as usual.
  EXPECT_TRUE(contains(out,
                       "WARNING: USE does not accept a range of numbers, 2-4.\n"
                       "WARNING: Only Solution 2 will be used in the batch-reaction calculation.\n"
                       "WARNING: NOTE--USE is not needed for ADVECTION and TRANSPORT "
                       "calculations.\n"))
      << out;
  EXPECT_EQ(run.use.solution.number, 2);
  EXPECT_EQ(run.use.exchange.number, 5);
}

TEST_F(Reactant, FaultyUseAndSaveLines) {
  const char* use_kinds =
      "ERROR: Expecting keyword solution, mix, kinetics, reaction, reaction_temperature, "
      "equilibrium_phases, exchange, surface, gas_phase, or solid_solutions.\n";
  const char* save_kinds =
      "ERROR: Expecting keyword solution, equilibrium_phases, exchange, surface, kinetics, "
      "gas_phase, or solid_solutions.\n";
  // The word none is accepted by USE but is a bad number for SAVE, which has nothing to remove. A
  // lone dot and a negative number fail for the same reason: neither is a whole number from 0 up.
  expect_one_error_each({
      {"USE solution -3\n", "ERROR: Number must be a positive integer.\nERROR: USE solution -3\n"},
      {"USE solution .\n", "ERROR: Number must be a positive integer.\nERROR: USE solution .\n"},
      {"SAVE solution -1\n",
       "ERROR: Number must be a positive integer.\nERROR: SAVE solution -1\n"},
      {"SAVE solution none\n",
       "ERROR: Number must be a positive integer.\nERROR: SAVE solution none\n"},
  });
  // The words solution_species and solution_spread begin like an accepted kind but are refused, so
  // a matching start is not enough. A missing kind gets the same message as a wrong one.
  for (const char* line : {"USE water 1", "USE", "USE solution_species 1", "USE rates 1",
                           "USE solution_spread 1", "USE phases 1"}) {
    std::string out = read(std::string(line) + "\n");
    // The complete output is compared: the echoed line, the message and the quoted line. A warning
    // added to these would fail the case.
    EXPECT_EQ(out, std::string("\t") + line + "\n" + use_kinds + "ERROR: " + line + "\n") << line;
    EXPECT_EQ(errors(), 1) << line;
  }
  // A mix or a reaction can be chosen with USE but not stored with SAVE, so the two lists of kinds
  // differ.
  for (const char* line : {"SAVE mix 1", "SAVE reaction 2", "SAVE transport 1",
                           "SAVE"}) {
    std::string out = read(std::string(line) + "\n");
    EXPECT_EQ(out, std::string("\t") + line + "\n" + save_kinds + "ERROR: " + line + "\n") << line;
    EXPECT_EQ(errors(), 1) << line;
  }
}

TEST_F(Reactant, UseAndSaveReadOneMoreLine) {
  // A keyword there starts its block; data draws the no-keyword warning.
  std::string out = read("USE solution 2\nMIX\n 1 1\nSAVE solution 3\n stray\nUSE bogus\n 5 0.5\n");
  EXPECT_EQ(errors(), 1);  // the bogus kind only
  EXPECT_TRUE(run.use.mix.in_use);
  EXPECT_EQ(numbered(run.entities.mixes, 1).components.size(), 1u);
  // One warning comes from the line after SAVE and one from the line after the faulty USE, which
  // shows that a refused USE still reads its extra line.
  EXPECT_EQ(count_of(out, "WARNING: "), 2) << out;
  EXPECT_TRUE(contains(out, "\t stray\nWARNING: Unknown input, no keyword has been specified.\n"));
  EXPECT_TRUE(contains(out, "\t 5 0.5\nWARNING: Unknown input, no keyword has been specified.\n"));
}

// ------------------------------------------------------------ SAVE

TEST_F(Reactant, SaveSetsTheSlotsOfItsKinds) {
  // A single number stands for a range of one, a missing number becomes 1 with a warning, and 0 is
  // accepted. Kinetics takes a range just as a solution does.
  std::string out = read(
      "SAVE solution 3-5\n"
      "SAVE pure 2\n"
      "SAVE exchange 7-x\n"  // one number: m = n
      "SAVE surface\n"
      "SAVE gas_phase 0\n"
      "SAVE solid_solutions 6\n"
      "SAVE kinetics 4-5\n");
  EXPECT_EQ(errors(), 0) << out;
  // n and m are the first and last number of the range; the kind only labels a failure, since the
  // same checks run for seven slots.
  auto expect = [](const save_slot& s, int n, int m, const char* kind) {
    EXPECT_TRUE(s.save) << kind;
    EXPECT_EQ(s.n_user, n) << kind;
    EXPECT_EQ(s.n_user_end, m) << kind;
  };
  const save_request& s = run.save;
  expect(s.solution, 3, 5, "solution");
  expect(s.pp_assemblage, 2, 2, "pure");
  expect(s.exchange, 7, 7, "exchange");
  expect(s.surface, 1, 1, "surface");
  expect(s.gas_phase, 0, 0, "gas_phase");
  expect(s.s_s_assemblage, 6, 6, "solid_solutions");
  expect(s.kinetics, 4, 5, "kinetics");
  EXPECT_TRUE(contains(out, "\tSAVE surface\nWARNING: No number given, 1 assumed.\n"));
}

// ------------------------------------------------------------ INCREMENTAL_REACTIONS, TITLE

TEST_F(Reactant, IncrementalReactionsSwitchLastsIntoLaterSimulations) {
  // The keyword alone switches on, false switches off, and True is read in any case. The second
  // simulation has no such block and must keep the value of the first, so the four simulations end
  // with true, true, false, true. A line below the keyword is an error, since the block has no
  // content of its own.
  std::string out = read("INCREMENTAL_REACTIONS\n stray line\nEND\n"
                         "TITLE unrelated\nEND\n"
                         "INCREMENTAL false\nEND\n"
                         "incremental_reactions True\nEND\n");
  EXPECT_TRUE(run.incremental_reactions);
  EXPECT_EQ(errors(), 1);
  EXPECT_TRUE(contains(out, "ERROR: Unknown input:  stray line\n"));
  EXPECT_FALSE(contains(out, "\t stray line"));  // not echoed
  next_simulation();
  EXPECT_TRUE(run.incremental_reactions);
  next_simulation();
  EXPECT_FALSE(run.incremental_reactions);
  next_simulation();
  EXPECT_TRUE(run.incremental_reactions);
}

TEST_F(Reactant, TitleCollectsItsLines) {
  // Lines are joined with a newline between them and none at the end, and their leading blanks are
  // kept. A semicolon starts a new title line. The comment is cut off but the blank before it
  // stays, hence "Example 1 " with a space. Text on the keyword line is the first line if there is
  // any. A second TITLE replaces the first.
  struct Case {
    const char* input;
    const char* title;
  } cases[] = {
      {"TITLE Example 1 # a comment\n  Calcite; and gypsum\n",
       "Example 1 \n  Calcite\n and gypsum"},
      {"COMMENT\n first\n second\nSOLUTION\n", " first\n second"},
      {"TITLE\n", ""},
      {"TITLE old\nTITLE new\n", "new"},
  };
  for (const Case& c : cases) {
    read(c.input);
    // The flag, not the text, tells whether a title was given: the bare TITLE has one that is
    // empty.
    EXPECT_TRUE(run.has_title) << c.input;
    EXPECT_EQ(run.title_text, c.title) << c.input;
    EXPECT_EQ(errors(), 0);
  }
  read("SOLUTION\n");
  EXPECT_FALSE(run.has_title);  // each simulation starts without one
}

// ------------------------------------------------------------ the program

// Every faulty line of a simulation is listed before the run stops; no batch
// reaction is started.
TEST(ReactantProgram, AllInputErrorsAreListedThenTheRunStops) {
  Scratch s;
  // The run names this file on its command line next to the input and the output, so it must lie
  // in the same folder.
  s.write("test.dat", read_case("test.dat"));
  // The faults are spread over all the blocks, and reading has to go on after each one. The line
  // "1 half" gives two errors, as the mix is then left without a component.
  s.write("in",
          "SOLUTION 1\n"
          "EQUILIBRIUM_PHASES\n Calcite zero\n"
          "REACTION\n NaCl\n 1 2 in 3 steps\n"
          "MIX\n 1 half\n"
          "REACTION_TEMPERATURE\n 25 in 2 steps\n"
          "USE surfaces 1\n"
          "SAVE solution -4\n"
          "INCREMENTAL_REACTIONS\n more\n"
          "END\n");
  RunResult r = s.run({"in", "out", "test.dat"});
  EXPECT_EQ(r.exit_code, 1) << r.screen;
  std::string out = s.read("out");
  // The messages are looked for in the output file, not on the screen. The last one ends the run
  // and the others belong to the blocks above, so a reader that stopped at the first fault would
  // fail here.
  for (const char* message :
       {"ERROR: Expected saturation index.\nERROR:  Calcite zero\n",
        "ERROR: To define equal increments, only one reaction increment should be defined.\n",
        "ERROR: Expected a mixing fraction.\nERROR:  1 half\n",
        "ERROR: Must define at least one solution number and mixing fraction for MIX input.\n",
        "ERROR: To define equal increments, exactly two temperatures should be defined.\n",
        "ERROR: Expecting keyword solution, mix, kinetics, reaction, reaction_temperature, "
        "equilibrium_phases, exchange, surface, gas_phase, or solid_solutions.\n",
        "ERROR: Number must be a positive integer.\nERROR: SAVE solution -4\n",
        "ERROR: Unknown input:  more\n",
        "ERROR: Calculations terminating due to input errors.\n"})
    EXPECT_TRUE(contains(out, message)) << message << "\n" << out;
  EXPECT_FALSE(contains(out, "Beginning of batch-reaction calculations."));
}

// ------------------------------------------------------------ hostile input

// Random lines made of words that readers treat specially; reading must end
// (no loop on a "," or a huge count), stay in bounds and leave sane records.
TEST_F(Reactant, RandomLinesNeitherHangNorCorruptTheRecords) {
  const char* keywords[] = {"EQUILIBRIUM_PHASES", "REACTION", "MIX", "REACTION_TEMPERATURE",
                            "USE", "SAVE", "INCREMENTAL", "TITLE"};
  // The numbers include 2147483648, one more than the largest 32-bit int, and 1000000000, which
  // fits but would exhaust memory if a list were filled from it. The backslash can join lines or
  // stand before another character.
  const char* words[] = {"Calcite", "1", "-1", "0", "2-4", "-", ".", ",", ",,", "nan", "inf",
                         "1e999", "in", "steps", "mmol", "mg", "d", "none", "(CH2O)",
                         "2147483648", "1000000000", "solution", "x", "\\", "\"", "+"};
  // The fixed seed gives the same 300 texts on each run, because the sequence of this generator is
  // laid down by the C++ standard. A failure can therefore be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int block = 0; block < 3; ++block) {
      text += keywords[random() % std::size(keywords)];
      for (int line = 0; line < 4; ++line) {
        // The first of the four lines continues the keyword line, so the place of the number, the
        // description or the kind is filled at random as well.
        text += line == 0 ? " " : "\n ";
        // Between 0 and 5 words are drawn, so blank lines and bare keywords occur too.
        for (int w = random() % 6; w > 0; --w) {
          text += words[random() % std::size(words)];
          text += random() % 4 == 0 ? "," : " ";
        }
      }
      text += "\n";
    }
    read(text);
    // Errors are expected and not counted here; what was stored must still be consistent. A
    // reaction has at least one amount even when none was read, since the default of one mole
    // fills in. A negative count goes with exactly one total, and otherwise the count is the
    // length of the list.
    for (const auto& r : run.entities.irrevs) {
      ASSERT_FALSE(r->steps.empty()) << text;
      if (r->step_count < 0) ASSERT_EQ(r->steps.size(), 1u) << text;
      else ASSERT_EQ(static_cast<size_t>(r->step_count), r->steps.size()) << text;
    }
    // A faulty phase line may draw an error, but it must not leave an entry without a name.
    for (const auto& a : run.entities.pp_assemblages)
      for (const pure_phase& pp : a->pure_phases) ASSERT_FALSE(pp.name.empty()) << text;
    // A negative count needs the two ends of a range. Unlike the amounts of a reaction, the list
    // may be empty, in which case the count must be 0.
    for (const auto& t : run.entities.temperatures)
      if (t->count_temps < 0) ASSERT_EQ(t->temps.size(), 2u) << text;
      else ASSERT_EQ(static_cast<size_t>(t->count_temps), t->temps.size()) << text;
  }
}

}  // namespace
}  // namespace velquar::testing
