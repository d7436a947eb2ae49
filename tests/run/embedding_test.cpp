// The BASIC inside a run: chemistry functions against the speciated model,
// rate programs and their inputs, the saved-values table, and the readers of
// RATES, USER_PRINT and USER_PUNCH.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "run/embedding.h"
#include "chem/log_k.h"
#include "base/cformat.h"
#include "solver/solver.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Each test builds a small model from input text and then looks at it from inside a BASIC program.
// SetUp loads the test database, speciate solves one solution, and eval wraps an expression in a
// one-line rate program whose saved value comes back as the result. Tests of the run's state set
// fields of run directly instead of performing a full reaction. Messages gather in the output
// until take_output removes them, so an exact comparison covers what was written since the
// previous call.
class Embedding : public RunFixture {
 protected:
  // The output of loading the database is dropped here, so that later exact comparisons of
  // warnings see only what the test itself caused.
  void SetUp() override {
    read_database(read_case("test.dat"));
    prepare_simulation(run);
    take_output();
  }

  // Reads and speciates the first solution of the input text.
  void speciate(const std::string& text) {
    // The helper has to return void because ASSERT_EQ leaves it with a plain return. The driver
    // and the solver each hold their own calc_state, so both are set before the solve.
    read_input(text);
    prepare_simulation(run);
    solution& s = run.entities.solutions[0];
    run.driver.calc_state = STATE_INITIAL_SOLUTION;
    run.solver.calc_state = STATE_INITIAL_SOLUTION;
    run.solver.model.solution = &s;
    ASSERT_EQ(run.solver.solve(true), TRUE);
    total_species(run.solver);
    take_output();
  }

  // The value of a BASIC expression, SAVE'd by a rate program.
  double eval(const std::string& expression) {
    // The probe is a new rate on each call, flagged as newly defined, so its text is compiled
    // every time. Without the flag a program kept from an earlier run would be used.
    rate probe{"probe", ";10 SAVE " + expression, true};
    return run_rate_program(run, probe);
  }

  // Runs a rate whose program is expected to end the run; returns the output.
  std::string fatal_rate(const std::string& commands) {
    // The name Quartz shows up in the expected error messages. The output is taken after the
    // throw, so it holds all that was reported before the run ended.
    rate r{"Quartz", commands, true};
    EXPECT_THROW(run_rate_program(run, r), Fatal);
    return take_output();
  }

  // The result of the lookup is dereferenced unchecked, so the name must be a species of the test
  // database.
  const species& sp(const char* name) { return *std::as_const(run.db).find_species(name); }
  const Model& model = run.solver.model;

  // The tests rely on what this water contains and lacks. There is no sulfur, which keeps sulfate
  // and gypsum out of the model, and iron is given in two valence states so that their sum can be
  // checked.
  static constexpr const char* WATER =
      "SOLUTION 1\n pH 7.5\n temp 15\n Ca 2\n Na 1\n Cl 1\n Fe(+2) 0.1\n Fe(+3) 0.01\n Alkalinity 4\nEND\n";
};

TEST_F(Embedding, SpeciesFunctionsReadTheModel) {
  speciate(WATER);
  const species& ca = sp("Ca+2");
  EXPECT_DOUBLE_EQ(eval("LM(\"Ca+2\")"), model.log_molality(ca));
  EXPECT_DOUBLE_EQ(eval("LA(\"Ca+2\")"), model.log_molality(ca) + model.log_gamma(ca));
  // Logarithms are compared as doubles, but values raised from them get a small tolerance, since
  // the power may round differently in the two computations.
  EXPECT_NEAR(eval("MOL(\"Ca+2\")"), std::pow(10.0, model.log_molality(ca)), 1e-15);
  EXPECT_NEAR(eval("ACT(\"Ca+2\")"), std::pow(10.0, model.log_molality(ca) + model.log_gamma(ca)), 1e-15);
  EXPECT_NEAR(eval("-LA(\"H+\")"), 7.5, 1e-9);
  // Water and the electron have an activity but no molality.
  EXPECT_NEAR(eval("ACT(\"H2O\")"), std::pow(10.0, model.log_activity(*run.db.species_water)), 1e-15);
  EXPECT_NEAR(eval("LA(\"H2O\")"), std::log10(eval("ACT(\"H2O\")")), 1e-12);
  EXPECT_LT(eval("ACT(\"H2O\")"), 1.0);
  EXPECT_DOUBLE_EQ(eval("LA(\"e-\")"), model.log_activity(*run.db.species_electron));
  // The electron has no molality to report, so it gives the same placeholders as the absent
  // species below: -99.99 for the logarithm and 1e-99 for the value.
  EXPECT_DOUBLE_EQ(eval("LM(\"e-\")"), -99.99);
  EXPECT_DOUBLE_EQ(eval("MOL(\"e-\")"), 1e-99);
  // No sulfur in the solution: its species are not in the model; an unknown
  // name is absent the same way.
  for (const char* name : {"SO4-2", "Xyz+"}) {
    std::string quoted = std::string("(\"") + name + "\")";
    EXPECT_DOUBLE_EQ(eval("ACT" + quoted), 1e-99) << name;
    EXPECT_DOUBLE_EQ(eval("MOL" + quoted), 1e-99) << name;
    EXPECT_DOUBLE_EQ(eval("LA" + quoted), -99.99) << name;
    EXPECT_DOUBLE_EQ(eval("LM" + quoted), -99.99) << name;
  }
  EXPECT_EQ(take_output(), "");  // absent species are not warned about
}

TEST_F(Embedding, SaturationIndexIsTheIonActivityProductOverK) {
  speciate(WATER);
  // Calcite: CaCO3 = CO3-2 + Ca+2.
  double log_k = model.log_k_t(*std::as_const(run.db).find_phase("Calcite"));
  double si = model.log_activity(sp("Ca+2")) + model.log_activity(sp("CO3-2")) - log_k;
  EXPECT_NEAR(eval("SI(\"Calcite\")"), si, 1e-12);
  // The lower-case name must find the same phase. The tolerance is relative because the ratio is a
  // power of ten of the index and its size varies with it.
  EXPECT_NEAR(eval("SR(\"calcite\")"), std::pow(10.0, si), 1e-12 * std::pow(10.0, si));
  // A phase whose elements are absent is not in the model.
  EXPECT_DOUBLE_EQ(eval("SI(\"Gypsum\")"), -99.99);
  // A known phase outside the model and an unknown name give different results: -99.99 and 0
  // without a message for the first, -99 and 1e-99 with a warning for the second.
  EXPECT_DOUBLE_EQ(eval("SR(\"Gypsum\")"), 0);
  EXPECT_EQ(take_output(), "");
  EXPECT_DOUBLE_EQ(eval("SI(\"Unobtainium\")"), -99);
  EXPECT_EQ(take_output(), "WARNING: Mineral Unobtainium, not found.\n");
  EXPECT_DOUBLE_EQ(eval("SR(\"Unobtainium\")"), 1e-99);
  EXPECT_EQ(take_output(), "WARNING: Mineral Unobtainium, not found.\n");
}

TEST_F(Embedding, TotalsArePerKilogramOfWaterAndSumValenceStates) {
  speciate(WATER);
  EXPECT_NEAR(eval("TOT(\"Fe(2)\")"), 1e-4, 1e-12);
  EXPECT_NEAR(eval("TOT(\"Fe(3)\")"), 1e-5, 1e-12);
  // The input is in millimoles, so 0.1 of Fe(2) and 0.01 of Fe(3) become 1e-4 and 1e-5, and the
  // element without a valence gives their sum, 1.1e-4.
  EXPECT_NEAR(eval("TOT(\"Fe\")"), 1.1e-4, 1e-12);
  EXPECT_NEAR(eval("TOT(\"Ca\")"), 2e-3, 1e-12);
  EXPECT_DOUBLE_EQ(eval("TOT(\"water\")"), run.solver.model.mass_water_aq);
  EXPECT_EQ(take_output(), "");
  EXPECT_DOUBLE_EQ(eval("TOT(\"Water\")"), 0);  // only the exact word names the water
  EXPECT_EQ(take_output(), "WARNING: Can not find definition for master species, Water.\n");
  EXPECT_DOUBLE_EQ(eval("TOT(\"Zz\")"), 0);
  EXPECT_EQ(take_output(), "WARNING: Can not find definition for master species, Zz.\n");
}

TEST_F(Embedding, SolutionPropertiesAndRunState) {
  speciate(WATER);
  const Model& m = run.solver.model;
  EXPECT_DOUBLE_EQ(eval("TC"), 15);
  EXPECT_DOUBLE_EQ(eval("TK"), 15 + 273.16);
  EXPECT_DOUBLE_EQ(eval("MU"), m.mu_x);
  EXPECT_NEAR(eval("ALK"), 4e-3, 1e-9);
  EXPECT_DOUBLE_EQ(eval("CHARGE_BALANCE"), m.cb);
  EXPECT_DOUBLE_EQ(eval("PERCENT_ERROR"), 100 * m.cb / m.total_ions);
  EXPECT_DOUBLE_EQ(eval("SIM_NO"), run.driver.simulation_number);
  // Only batch reactions have a reaction amount and a step; only columns
  // have a cell.
  for (const char* name : {"RXN", "STEP_NO", "CELL_NO", "DIST", "SIM_TIME", "TOTAL_TIME"})
    EXPECT_DOUBLE_EQ(eval(name), 0) << name;
  // Only the driver's state is changed, without any new solve. The cell number is set already but
  // stays hidden during a reaction; it appears once the state is advection, where DIST gives the
  // same 4.
  run.driver.calc_state = STATE_REACTION;
  run.step_amount = 0.25;
  run.reaction_step_number = 3;
  run.cell_number = 4;
  EXPECT_DOUBLE_EQ(eval("RXN"), 0.25);
  EXPECT_DOUBLE_EQ(eval("STEP_NO"), 3);
  EXPECT_DOUBLE_EQ(eval("CELL_NO"), 0);
  run.driver.calc_state = STATE_ADVECTION;
  EXPECT_DOUBLE_EQ(eval("CELL_NO"), 4);
  EXPECT_DOUBLE_EQ(eval("DIST"), 4);
  // No assemblage, kinetics, gas phase, solid solution or surface in use.
  for (const char* call : {"EQUI(\"Calcite\")", "KIN(\"Quartz\")", "GAS(\"CO2(g)\")", "S_S(\"Calcite\")",
                           "MISC1(\"ss\")", "MISC2(\"ss\")", "SURF(\"Ca\", \"Hfo\")", "EDL(\"psi\")"})
    EXPECT_DOUBLE_EQ(eval(call), 0) << call;
  EXPECT_EQ(take_output(), "");
}

// With no matching unknown in the model, the moles come from the assemblage, here 3. Once a
// pure-phase unknown for calcite exists, it takes precedence over that 3.
TEST_F(Embedding, EquilibriumPhaseMolesComeFromTheModelOrTheAssemblage) {
  speciate(WATER);
  pp_assemblage pp;
  pp.pure_phases.push_back(pure_phase{});
  pp.pure_phases[0].name = "Calcite";
  pp.pure_phases[0].moles = 3;
  run.use.pp_assemblage.entity = &pp;
  EXPECT_DOUBLE_EQ(eval("EQUI(\"calcite\")"), 3);
  auto u = std::make_unique<unknown>();
  u->kind = UNKNOWN_PURE_PHASE;
  u->phase = run.db.find_phase("Calcite");
  u->moles = -1e-20;  // a phase that dissolved completely
  run.solver.model.unknowns.push_back(std::move(u));
  EXPECT_DOUBLE_EQ(eval("EQUI(\"Calcite\")"), 0);
  // Reading the negative amount also writes the zero back into the unknown, so EQUI can change the
  // model.
  EXPECT_DOUBLE_EQ(run.solver.model.unknowns.back()->moles, 0);
  run.solver.model.unknowns.pop_back();
  // The assemblage is a local of this test, so the pointer to it is cleared before it goes out of
  // scope.
  run.use.pp_assemblage.entity = nullptr;
}

TEST_F(Embedding, KineticReactantsAreFoundByRateName) {
  speciate(WATER);
  kinetics k;
  k.components.push_back(kinetic_reactant{});
  k.components[0].rate_name = "Quartz";
  k.components[0].m = 0.5;
  run.use.kinetics.entity = &k;
  EXPECT_DOUBLE_EQ(eval("KIN(\"quartz\")"), 0.5);
  // With kinetics attached, a missing rate name draws a warning. With none in use the same
  // function returns 0 silently.
  EXPECT_DOUBLE_EQ(eval("KIN(\"Pyrite\")"), 0);
  EXPECT_EQ(take_output(), "WARNING: No data for rate Pyrite in KINETICS keyword.\n");
  run.use.kinetics.entity = nullptr;
}

TEST_F(Embedding, RateProgramReadsItsInputsAndReturnsWhatItSaves) {
  speciate(WATER);
  rate_inputs& in = run.basic.rate;
  in.m = 2;
  in.m0 = 4;
  in.parameters = {10, 0.5};
  in.time_step = 100;
  rate r{"Quartz", ";10 x = x + 1;20 SAVE (M / M0) * PARM(1) * PARM(2) * TIME * x", true};
  // x starts at 0 and becomes 1, so the result is 2 / 4 * 10 * 0.5 * 100 * 1 = 250.
  EXPECT_DOUBLE_EQ(run_rate_program(run, r), 250);
  EXPECT_FALSE(r.newly_defined);
  // A second run starts with cleared variables and uses the kept program.
  in.m = 1;
  // Halving M gives 125 only if x starts at 0 again. Had x kept its 1, it would now be 2 and the
  // result would be 250 once more.
  EXPECT_DOUBLE_EQ(run_rate_program(run, r), 125);
  EXPECT_DOUBLE_EQ(in.rate_moles, 125);
  // The text is compiled again only when the rate is newly defined.
  r.commands = ";10 SAVE 7";
  EXPECT_DOUBLE_EQ(run_rate_program(run, r), 125);
  r.newly_defined = true;
  EXPECT_DOUBLE_EQ(run_rate_program(run, r), 7);
  // With kinetics in use, SIM_TIME and TOTAL_TIME are the time of the rate.
  in.sim_time = 3600;
  run.use.kinetics.in_use = true;
  EXPECT_DOUBLE_EQ(eval("SIM_TIME + TOTAL_TIME"), 7200);
  run.use.kinetics.in_use = false;
}

TEST_F(Embedding, FailingRateProgramsEndTheRun) {
  speciate(WATER);
  run.basic.rate.parameters = {1, 2};
  EXPECT_EQ(fatal_rate(";10 x = 1"), "ERROR: Moles of reaction not SAVE'd for Quartz.\nStopping.\n");
  EXPECT_EQ(fatal_rate(";10 GOTO 50"),
            "ERROR: Undefined line\nERROR:  in line 10\nERROR: Fatal Basic error in rate Quartz.\nStopping.\n");
  // Two parameters are set, so 0 and 3 are the nearest subscripts outside the valid range of 1 to
  // 2.
  for (const char* index : {"0", "3"})
    EXPECT_EQ(fatal_rate(std::string(";10 SAVE PARM(") + index + ")"),
              "ERROR: Parameter subscript out of range.\nERROR:  in line 10\nERROR: Fatal Basic error in rate Quartz.\nStopping.\n")
        << index;
  // A line that cannot be stored fails the compile.
  std::string out = fatal_rate(";10 SAVE 1;" + std::string(300, '9'));
  EXPECT_NE(out.find("ERROR: Fatal Basic error in rate Quartz.\nStopping.\n"), std::string::npos) << out;
}

TEST_F(Embedding, SavedValuesAreKeyedBySubscriptLists) {
  speciate(WATER);
  EXPECT_DOUBLE_EQ(eval("GET(1, 2) + EXISTS(1, 2)"), 0);
  rate put{"put", ";10 PUT(5, 1, 2);20 PUT(6, 1);30 PUT(8, 2, 1);40 PUT(9, 2, 1);50 SAVE 0", true};
  run_rate_program(run, put);
  EXPECT_DOUBLE_EQ(eval("GET(1, 2)"), 5);
  EXPECT_DOUBLE_EQ(eval("EXISTS(1, 2)"), 1);
  EXPECT_DOUBLE_EQ(eval("GET(1)"), 6);
  EXPECT_DOUBLE_EQ(eval("GET(2, 1)"), 9);  // replaced
  // Subscript lists match only in full: a trailing 0, a shorter list or an empty one is a
  // different key.
  EXPECT_DOUBLE_EQ(eval("GET(1, 2, 0) + EXISTS(1, 2, 0) + GET() + EXISTS() + GET(2)"), 0);
  // Four PUTs leave three entries because the last replaced the value of (2, 1). The lookups of
  // absent keys above have added none.
  EXPECT_EQ(run.basic.saved.size(), 3u);
  // The table outlives the simulation.
  read_input("END\n");
  EXPECT_DOUBLE_EQ(eval("GET(1, 2)"), 5);
}

TEST(EmbeddingSavedValues, EveryKeyIsFoundWhateverTheOrderOfPuts) {
  saved_values table;
  std::vector<std::vector<int>> keys;
  for (int n = 1; n <= 3; ++n)
    for (int a = -2; a <= 2; ++a) {
      std::vector<int> k(static_cast<std::size_t>(n), a);
      // The remainder can be negative, and the five one-element keys become -3, -1, 1, 3 and 0.
      // Longer keys differ in their later elements, so all 15 are distinct, as the size check
      // needs.
      k[0] = (a * 7 + n) % 5;
      keys.push_back(k);
    }
  // Since 11 and 15 have no common factor, this visits every key once in a scattered order: 0, 11,
  // 7, 3 and so on. A number of keys divisible by 11 would break that.
  for (std::size_t i = 0; i < keys.size(); ++i) table.put(static_cast<double>(i), keys[(i * 11) % keys.size()]);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const double* v = table.find(keys[(i * 11) % keys.size()]);
    ASSERT_NE(v, nullptr) << i;
    EXPECT_DOUBLE_EQ(*v, static_cast<double>(i));
  }
  EXPECT_EQ(table.size(), keys.size());
  EXPECT_EQ(table.find(std::vector<int>{9, 9, 9, 9}), nullptr);
}

// ---------------------------------------------------------------- readers

TEST_F(Embedding, RatesBlockDefinesAndRedefinesRatesByName) {
  read_input(
      "RATES 1 two rates\n"
      "Quartz\n-start\n10 SAVE 1\n20 REM x\n-end\n"
      "Calcite\n-start\n10 SAVE 2\n-end\n"
      "END\n"
      "RATES\nquartz\n-start\n10 SAVE 3\n-end\nEND\n");
  ASSERT_EQ(run.entities.rates.size(), 2u);
  EXPECT_EQ(run.entities.rates[0].commands, ";10 SAVE 1;20 REM x");
  EXPECT_EQ(run.entities.rates[1].commands, ";10 SAVE 2");
  EXPECT_EQ(run.driver.input_error_count, 0);
  rate& quartz = run.entities.rates[0];
  // This run compiles the first program and clears its flag, so the 3 expected after the
  // redefinition shows that the new text was really compiled.
  EXPECT_DOUBLE_EQ(run_rate_program(run, quartz), 1);
  next_simulation();
  ASSERT_EQ(run.entities.rates.size(), 2u);
  // The redefinition as quartz replaces the program in place and keeps the spelling first given.
  // The rate is indexed afresh, as reading may have moved the vector's elements.
  EXPECT_EQ(run.entities.rates[0].name, "Quartz");
  EXPECT_EQ(run.entities.rates[0].commands, ";10 SAVE 3");
  EXPECT_TRUE(run.entities.rates[0].newly_defined);
  EXPECT_DOUBLE_EQ(run_rate_program(run, run.entities.rates[0]), 3);
}

TEST_F(Embedding, RatesBlockErrors) {
  read_input("RATES\n-start\n10 SAVE 1\n-end\nQuartz\n-stop\n-start\n10 SAVE 1\nEND\n");
  std::string out = take_output();
  EXPECT_NE(out.find("ERROR: No rate name has been defined before this line in RATES keyword.\n"
                     "ERROR: 10 SAVE 1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: Unknown option.\nERROR: -stop\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Unknown input in RATES keyword."), std::string::npos) << out;
  EXPECT_EQ(run.driver.input_error_count, 2);
  ASSERT_EQ(run.entities.rates.size(), 1u);
  EXPECT_EQ(run.entities.rates[0].commands, ";10 SAVE 1");
}

TEST_F(Embedding, UserPrintBlockStartsOverAtEveryStartOrEnd) {
  read_input("USER_PRINT\n10 PRINT 1\n20 PRINT 2\n-start\n10 PRINT 3\n-end\nEND\n");
  EXPECT_EQ(run.basic.user_print.commands, ";10 PRINT 3");
  EXPECT_TRUE(run.basic.user_print.newly_defined);
  EXPECT_EQ(run.basic.user_print.name, "user defined Basic print routine");
  read_input("USER_PRINT\n-headings a b\nEND\n");
  EXPECT_EQ(run.driver.input_error_count, 1);
  EXPECT_NE(take_output().find("ERROR: Unknown option.\nERROR: -headings a b\n"), std::string::npos);
}

TEST_F(Embedding, UserPunchHeadingsAloneKeepTheProgram) {
  read_input("USER_PUNCH\n-headings pH_x, Ca\n10 PUNCH 1\n-heading more\nEND\n");
  EXPECT_EQ(run.basic.user_punch.commands, ";10 PUNCH 1");
  // Both spellings of the option are accepted, the comma is dropped, and a second heading line in
  // the same block appends. A new block, as below, replaces the list.
  EXPECT_EQ(run.basic.user_punch_headings, (std::vector<std::string>{"pH_x", "Ca", "more"}));
  // Clearing the flag by hand stands for a program that has already run, so the later check can
  // tell whether a block of headings alone would force a recompile.
  run.basic.user_punch.newly_defined = false;
  read_input("USER_PUNCH\n-headings one two\nEND\n");
  EXPECT_EQ(run.basic.user_punch.commands, ";10 PUNCH 1");
  EXPECT_FALSE(run.basic.user_punch.newly_defined);
  EXPECT_EQ(run.basic.user_punch_headings, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(run.driver.input_error_count, 0);
}

}  // namespace
}  // namespace velquar::testing
