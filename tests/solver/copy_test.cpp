// A copy of a solver is an independent calculation: copied in the middle of
// a batch reaction, the copy and the original, continued the same way, give
// the same results bit for bit, and neither changes the other.
#include <gtest/gtest.h>

#include <vector>

#include "run/batch.h"
#include "run/initial.h"
#include "run/reaction_run.h"
#include "solver/solver.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Every value a continued calculation produces, in a fixed order.
std::vector<double> state_of(const Solver& solver) {
  const Model& m = solver.model;
  std::vector<double> v = {m.ph, m.pe, m.mu_x, m.mass_water_aq, m.total_alkalinity, m.cb,
                           static_cast<double>(m.iterations)};
  for (const species* s : m.species_in_model) {
    v.push_back(m.log_molality(*s));
    v.push_back(m.moles(*s));
  }
  for (const auto& u : m.unknowns) {
    v.push_back(u->moles);
    v.push_back(u->f);
  }
  return v;
}

class SolverCopy : public RunFixture {
 protected:
  // A water with calcite and gypsum in equilibrium, reacted with CaCl2 in
  // steps; the first step is calculated.
  void SetUp() override {
    read_database(read_case("test.dat"));
    read_input(
        "SOLUTION 1\n pH 7 charge\n Ca 1\n C 2 CO2(g) -2\n Cl 1\n S(6) 1\n"
        "EQUILIBRIUM_PHASES 1\n Calcite 0 1\n Gypsum 0 0.1\n"
        "EXCHANGE 1\n X 0.02\n -equilibrate 1\n"
        "REACTION 1\n CaCl2 1\n 1 2 3 mmol\nEND\n");
    prepare_simulation(run);
    compute_initial_solutions(run, false);
    compute_initial_exchangers(run, false);
    run.driver.calc_state = STATE_REACTION;
    run.solver.model.new_model_requested = true;
    ASSERT_EQ(select_batch_entities(run), TRUE);
    run.reaction_step_total = 3;
    copy_use_entities(run, -2);
    run.reaction_step_number = 1;
    ASSERT_EQ(run_interval(run, -2, 0, MIX_TRUE, 1.0), OK);
    ASSERT_EQ(run.solver.model.stop_program, false);
  }

  // The next calculation of a solver from where it stands: its own
  // solution warmed by 20 degrees, solved from the activities it holds.
  static int continue_warmer(Solver& solver) {
    solver.model.solution->temp_c += 20;
    int converged = solver.solve(false);
    total_species(solver);
    return converged;
  }
};

TEST_F(SolverCopy, CopyAndOriginalContinueAloneToTheSameResults) {
  Solver& original = run.solver;
  const std::vector<double> after_first_step = state_of(original);
  CollectingReporter reporter;
  Solver copy = original;
  copy.report = &reporter;
  EXPECT_EQ(state_of(copy), after_first_step);
  // The copy works on entities of its own.
  EXPECT_NE(copy.model.solution, original.model.solution);
  EXPECT_NE(copy.model.pp_assemblage, original.model.pp_assemblage);
  EXPECT_NE(copy.model.unknown_mu, original.model.unknown_mu);

  ASSERT_EQ(continue_warmer(copy), TRUE) << reporter.errors;
  const std::vector<double> copy_result = state_of(copy);
  EXPECT_NE(copy_result, after_first_step);
  // The original did not move while the copy calculated.
  EXPECT_EQ(state_of(original), after_first_step);

  ASSERT_EQ(continue_warmer(original), TRUE) << take_output();
  EXPECT_EQ(state_of(original), copy_result);

  // And once more on both, now that each has calculated twice.
  ASSERT_EQ(continue_warmer(copy), TRUE);
  ASSERT_EQ(continue_warmer(original), TRUE);
  EXPECT_EQ(state_of(original), state_of(copy));
}

TEST_F(SolverCopy, ACopyAssignedOverAnotherModelTakesItsStateWhole) {
  CollectingReporter reporter;
  Solver other(run.db, run.llnl, reporter);
  other.knob = run.solver.knob;
  other.calc_state = run.solver.calc_state;
  other.model = run.solver.model;  // over an empty model
  ASSERT_EQ(continue_warmer(other), TRUE) << reporter.errors;
  ASSERT_EQ(continue_warmer(run.solver), TRUE);
  EXPECT_EQ(state_of(other), state_of(run.solver));
}

}  // namespace
}  // namespace velquar::testing
