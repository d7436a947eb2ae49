// Speciation of initial solutions checked against chemistry: mass balance,
// charge balance, the mass-action law of every species, phase constraints.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "chem/log_k.h"
#include "solver/solver.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

class Speciation : public RunFixture {
 protected:
  void SetUp() override {
    read_database(read_case("test.dat"));
    prepare_simulation(run);
    take_output();
  }

  // Speciates the first solution of the input text; the model stays for inspection.
  int speciate(const std::string& text) {
    read_input(text);
    prepare_simulation(run);
    return solve(run.entities.solutions[0]);
  }
  int solve(solution& s) {
    solver.calc_state = STATE_INITIAL_SOLUTION;
    solver.model.solution = &s;
    int converged = solver.solve(true);
    if (report_unconverged(solver) == FALSE) converged = FALSE;
    total_species(solver);
    return converged;
  }

  // Every species of the model obeys the mass-action law of its reaction
  // as read (not the rewritten one the solver uses).
  void expect_mass_action() {
    double tk = model.temp_k;
    for (const species* s : model.species_in_model) {
      if (s->kind == SP_WATER || s->primary != nullptr || s->secondary != nullptr) continue;
      const reaction& r = *s->secondary_reaction;
      double la = log_k_at(r.log_k, tk);
      for (size_t i = 1; i < r.terms.size(); ++i) la += r.terms[i].coef * model.log_activity(*r.terms[i].species);
      EXPECT_NEAR(model.log_molality(*s) + model.log_gamma(*s), la, 1e-9) << s->name;
    }
  }

  Solver& solver = run.solver;
  Model& model = run.solver.model;

  // Every analytical total is met by the sum over the species.
  void expect_mass_balance() {
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_MASS_BALANCE) continue;
      EXPECT_NEAR(u->sum, u->moles, 1e-8 * u->moles) << u->description;
    }
  }
};

TEST_F(Speciation, PureWaterIsNeutralAtTwentyFiveDegrees) {
  ASSERT_EQ(speciate("SOLUTION 1\n pH 4 charge\nEND\n"), TRUE);
  EXPECT_NEAR(model.ph, 7.00, 0.005);
  EXPECT_NEAR(model.cb, 0.0, 1e-15);
  expect_mass_action();
}

TEST_F(Speciation, GroundwaterMeetsEveryTotalAndTheMassActionLaw) {
  ASSERT_EQ(speciate("SOLUTION 1\n units mg/l\n pH 7.3\n temp 12\n Ca 80\n Na 23 charge\n Cl 35.45\n"
                     " Alkalinity 244 as HCO3\n S(6) 96 as SO4\nEND\n"),
            TRUE);
  expect_mass_balance();
  expect_mass_action();
  EXPECT_NEAR(model.cb, 0.0, 1e-8 * model.mu_x);
  EXPECT_LT(model.iterations, 30);
  // Alkalinity 4 meq of HCO3 (61.02 g/mol): the carbonate species carry it.
  EXPECT_NEAR(model.total_alkalinity, 244.0 / 61.0168 * 1e-3, 2e-5);
}

TEST_F(Speciation, PhaseBoundariesMeetTheirTargets) {
  ASSERT_EQ(speciate("SOLUTION 1\n pH 7 charge\n Ca 1 Calcite 0.3\n C 2 CO2(g) -2.0\n Cl 1\nEND\n"), TRUE);
  for (const char* name : {"Calcite", "CO2(g)"}) {
    const phase& p = *std::as_const(run.db).find_phase(name);
    const reaction& r = *model.model_reaction(p);
    double iap = 0;
    for (size_t i = 1; i < r.terms.size(); ++i) iap += r.terms[i].coef * model.log_activity(*r.terms[i].species);
    EXPECT_NEAR(iap - model.log_k_t(p), std::string(name) == "Calcite" ? 0.3 : -2.0, 1e-7) << name;
  }
  expect_mass_action();
  EXPECT_NEAR(model.cb, 0.0, 1e-8 * model.mu_x);
}

TEST_F(Speciation, RedoxCoupleAndValenceStates) {
  ASSERT_EQ(speciate("SOLUTION 1\n pH 6\n redox Fe(2)/Fe(3)\n Fe(2) 0.1\n Fe(3) 0.01\n Cl 0.3 charge\nEND\n"),
            TRUE);
  expect_mass_balance();
  expect_mass_action();
}

TEST_F(Speciation, NegativeAlkalinityOfAnAcidWaterSetsItsPh) {
  // 0.05 meq/kgw more acid than base with 0.1 mmol of carbon: nearly all of
  // the negative alkalinity is free H+, so pH is close to 4.3.
  ASSERT_EQ(speciate("SOLUTION 1\n units mmol/kgw\n pH 7\n Alkalinity -0.05\n C(4) 0.1\n Na 1\n Cl 1\nEND\n"),
            TRUE);
  EXPECT_NEAR(model.total_alkalinity, -5e-5, 1e-12);
  EXPECT_NEAR(model.ph, 4.3, 0.03);
  expect_mass_balance();
  expect_mass_action();
}

TEST_F(Speciation, SolvedAgainFromItsResultConvergesAtOnce) {
  ASSERT_EQ(speciate("SOLUTION 1\n pH 8.22\n pe 8.45\n units mmol/kgw\n Ca 10.66\n Na 485 charge\n"
                     " Cl 565.8\n Alkalinity 2.406\n S(6) 29.26\nEND\n"),
            TRUE);
  int first = model.iterations;
  // The converged activities are the guesses of a second solve.
  fill_jacobian(solver);
  int again = iterate_model(solver);
  EXPECT_EQ(again, TRUE);
  EXPECT_LE(model.iterations, 2) << "first solve took " << first;
  // The solution given its converged state is speciated again on the kept
  // model from the activities held.
  solution& s = run.entities.solutions[0];
  s.ph = -model.log_activity(*run.db.species_h_plus);
  s.mu = model.mu_x;
  s.water_activity = std::pow(10.0, model.log_activity(*run.db.species_water));
  const double ph = model.ph;
  ASSERT_EQ(solver.solve(false), TRUE);
  EXPECT_TRUE(model.same_model);
  EXPECT_LE(model.iterations, 1);
  total_species(solver);
  EXPECT_NEAR(model.ph, ph, 1e-12);
}

// Consecutive initial solutions with the same entries keep the model built
// for the first; the second then gets what a model built for it gives, to
// the last bit.
TEST_F(Speciation, ConsecutiveSolutionsOfOneCompositionKeepTheModel) {
  struct Case {
    const char* second;
    bool kept;
  };
  const Case cases[] = {
      {" pH 8.1\n temp 15\n Ca 1 Calcite -0.4\n Na 1 charge\n Cl 2\n C 1\n", true},
      {" pH 7.5\n units mmol/kgw\n Ca 1.5 Calcite 0.1\n Na 2 charge\n Cl 3\n C 2.5\n", true},
      {" pH 7.5\n Ca 2 Calcite 0.2\n Na 3\n Cl 4 charge\n C 3\n", false},     // another charge balance
      {" pH 7.5\n Ca 2\n Na 3 charge\n Cl 4 Halite -2\n C 3\n", false},      // another phase
      {" pH 7.5\n Ca 2\n Na 3 charge\n Cl 4\n C 3\n", false},                 // no phase boundary
      {" pH 7.5\n Ca 2 Calcite 0.2\n Na 3 charge\n Cl 4\n C 3\n S(6) 0\n", true},  // an empty entry
      {" pH 7.5\n Ca 2 Calcite 0.2\n Na 3 charge\n C 3\n Cl 4\n", true},  // entries are kept in element order
  };
  for (const Case& c : cases) {
    read_input(std::string("SOLUTION 1\n pH 7.5\n Ca 2 Calcite 0.2\n Na 3 charge\n Cl 4\n C 3\nSOLUTION 2\n") +
               c.second + "END\n");
    prepare_simulation(run);
    ASSERT_EQ(solve(run.entities.solutions[0]), TRUE) << c.second;
    take_output();
    const solution as_read = run.entities.solutions[1];
    Solver rebuilt = solver;
    rebuilt.model.built_for_state = -1;  // no model to keep
    solution second = as_read;
    ASSERT_EQ(solve(second), TRUE) << c.second;
    EXPECT_EQ(model.same_model, c.kept) << c.second;
    std::string kept_output = take_output();
    solution again = as_read;
    rebuilt.model.solution = &again;
    ASSERT_EQ(rebuilt.solve(true), TRUE) << c.second;
    total_species(rebuilt);
    EXPECT_EQ(take_output(), kept_output) << c.second;
    EXPECT_EQ(rebuilt.model.iterations, model.iterations) << c.second;
    EXPECT_EQ(rebuilt.model.mu_x, model.mu_x) << c.second;
    EXPECT_EQ(rebuilt.model.ph, model.ph) << c.second;
    ASSERT_EQ(rebuilt.model.species_in_model, model.species_in_model) << c.second;
    for (const species* s : model.species_in_model)
      EXPECT_EQ(rebuilt.model.log_molality(*s), model.log_molality(*s)) << c.second << s->name;
    for (const auto& u : model.unknowns)
      EXPECT_EQ(rebuilt.model.unknowns[static_cast<size_t>(u->number)]->sum, u->sum) << c.second << u->description;
  }
}

// Steps without limits solved as linear systems, and the same problems with
// every step by the L1 solver: one result to the convergence tolerance.
TEST_F(Speciation, DirectAndL1StepsGiveOneResult) {
  const char* inputs[] = {
      "SOLUTION 1\n pH 8.22\n pe 8.45\n units mmol/kgw\n Ca 10.66\n Na 485 charge\n Cl 565.8\n"
      " Alkalinity 2.406\n S(6) 29.26\nEND\n",
      "SOLUTION 1\n pH 7 charge\n Ca 1 Calcite 0.3\n C 2 CO2(g) -2.0\n Cl 1\nEND\n",
      "SOLUTION 1\n pH 6\n redox Fe(2)/Fe(3)\n Fe(2) 0.1\n Fe(3) 0.01\n Cl 0.3 charge\nEND\n",
      "SOLUTION 1\n pH 12\n pe -10\n S(-2) 1\n Na 2 charge\nEND\n",
      "SOLUTION 1\n pH 7 charge\n Na 6000\n Cl 6000\nEND\n",
  };
  for (const char* input : inputs) {
    solver.work.direct_steps = true;
    solver.work.direct_step_count = 0;
    ASSERT_EQ(speciate(input), TRUE) << input;
    EXPECT_GT(solver.work.direct_step_count, 0) << input;
    std::vector<double> direct;
    for (const species* s : model.species_in_model) direct.push_back(model.log_molality(*s));
    const double mu = model.mu_x, ph = model.ph;
    solver.work.direct_steps = false;
    solver.work.direct_step_count = 0;
    ASSERT_EQ(solve(run.entities.solutions[0]), TRUE) << input;
    EXPECT_EQ(solver.work.direct_step_count, 0) << input;
    ASSERT_EQ(direct.size(), model.species_in_model.size()) << input;
    for (size_t i = 0; i < direct.size(); ++i)
      EXPECT_NEAR(direct[i], model.log_molality(*model.species_in_model[i]), 1e-9)
          << input << model.species_in_model[i]->name;
    EXPECT_NEAR(mu, model.mu_x, 1e-12 * mu) << input;
    EXPECT_NEAR(ph, model.ph, 1e-10) << input;
  }
  solver.work.direct_steps = true;
}

// The linear system of a square step: pivoting past a zero diagonal, a
// cleared column, and a singular matrix left to the L1 solver.
TEST_F(Speciation, DirectStepSolvesSquareSystemsOnly) {
  solver_workspace m;
  auto set_rows = [&](std::initializer_list<std::initializer_list<double>> rows) {
    m.l1.reset(0, static_cast<int>(rows.size()), 0, 3);
    int r = 0;
    for (const auto& row : rows) {
      int j = 0;
      for (double v : row) m.l1.row(r)[static_cast<size_t>(j++)] = v;
      ++r;
    }
  };
  // 2 y + z = 7; x + y + z = 6; 2 x + y - z = 1: x 1, y 2, z 3.
  set_rows({{0, 2, 1, 7}, {1, 1, 1, 6}, {2, 1, -1, 1}});
  ASSERT_TRUE(direct_step(m, 3, 3));
  EXPECT_NEAR(m.step.lu_x[0], 1, 1e-14);
  EXPECT_NEAR(m.step.lu_x[1], 2, 1e-14);
  EXPECT_NEAR(m.step.lu_x[2], 3, 1e-14);
  // Column 1 cleared: two rows over x and z.
  m.step.cleared = {1};
  set_rows({{1, 9, 1, 4}, {2, 9, -1, -1}});
  ASSERT_TRUE(direct_step(m, 2, 3));
  EXPECT_NEAR(m.step.lu_x[0], 1, 1e-14);
  EXPECT_EQ(m.step.lu_x[1], 0);
  EXPECT_NEAR(m.step.lu_x[2], 3, 1e-14);
  EXPECT_FALSE(direct_step(m, 3, 3));  // three rows, two free columns
  m.step.cleared.clear();
  set_rows({{1, 2, 3, 1}, {2, 4, 6, 2}, {0, 1, 1, 1}});
  EXPECT_FALSE(direct_step(m, 3, 3));
}

// Every width of the elimination, those with a kernel of their own and the
// larger ones: a known solution through a zero first diagonal, and a
// singular matrix (two equal rows) left to the L1 solver.
TEST_F(Speciation, DirectStepSolvesEveryWidth) {
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    solver_workspace m;
    auto coefficient = [&](int i, int j) {
      if (i == 0 && j == 0 && n > 1) return 0.0;
      return (i == j ? 2.0 * n : 0.0) + ((i * 7 + j * 3) % 11 - 5) * 0.25;
    };
    m.l1.reset(0, n, 0, n);
    for (int i = 0; i < n; ++i) {
      double b = 0;
      for (int j = 0; j < n; ++j) {
        m.l1.row(i)[static_cast<size_t>(j)] = coefficient(i, j);
        b += coefficient(i, j) * (j + 1);
      }
      m.l1.row(i)[static_cast<size_t>(n)] = b;
    }
    ASSERT_TRUE(direct_step(m, n, n));
    for (int j = 0; j < n; ++j) EXPECT_NEAR(m.step.lu_x[static_cast<size_t>(j)], j + 1, 1e-12 * n);
    if (n == 1) continue;
    for (int j = 0; j <= n; ++j) m.l1.row(n - 1)[static_cast<size_t>(j)] = m.l1.row(0)[static_cast<size_t>(j)];
    EXPECT_FALSE(direct_step(m, n, n));
  }
}

TEST_F(Speciation, ImpossibleChargeBalanceIsReportedAsNotConverged) {
  EXPECT_EQ(speciate("SOLUTION 1\n pH 7\n Na 1 charge\n Ca 1\nEND\n"), FALSE);
  std::string out = take_output();
  EXPECT_NE(out.find("WARNING: Error: maximum iterations exceeded, 100\n"), std::string::npos);
  EXPECT_NE(out.find("ERROR: The program has failed to converge to a numerical solution.\n\nThe following "
                     "equations were not satisfied:\n"),
            std::string::npos);
  EXPECT_NE(out.find("Ca has not converged. Total: 1.000000e-03"), std::string::npos) << out;
}

TEST_F(Speciation, ExtremeButValidInputsConverge) {
  struct Case {
    const char* input;
  };
  const Case cases[] = {
      {"SOLUTION 1\n pH 7 charge\n Na 6000\n Cl 6000\nEND\n"},   // ionic strength 6
      {"SOLUTION 1\n pH 7\n Ca 1e-17\n Cl 1e-17\nEND\n"},        // totals of 1e-20 mol
      {"SOLUTION 1\n pH 2\n pe 16\n Fe(3) 1\n Cl 3\nEND\n"},     // oxidising
      {"SOLUTION 1\n pH 12\n pe -10\n S(-2) 1\n Na 2 charge\nEND\n"},  // reducing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speciate(c.input), TRUE) << c.input << take_output();
    for (const species* s : model.species_in_model) {
      EXPECT_TRUE(std::isfinite(model.log_molality(*s))) << s->name;
      EXPECT_TRUE(std::isfinite(model.moles(*s))) << s->name;
    }
    expect_mass_action();
    free_model_arrays(model);
  }
}

}  // namespace
}  // namespace velquar::testing
