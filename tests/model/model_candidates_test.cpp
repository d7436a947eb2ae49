// The species and phases a model is built from: those of its masters, also
// when a later simulation adds species, phases and master species to the
// database.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

using rows_t = std::vector<std::map<std::string, double>>;

// The selected output (file "sel") of input `name` with the text given, run
// with the bundled database; a run that fails fails the test.
rows_t selected_rows(Scratch& s, const std::string& name, const std::string& text) {
  s.write(name, text);
  RunResult r = s.run({name, name + ".out", std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"});
  EXPECT_EQ(r.exit_code, 0) << s.read(name + ".out");
  return read_selected_output(s.read("sel"));
}

TEST(ModelCandidates, SpeciesAndPhasesDefinedBetweenSimulationsEnterTheModel) {
  Scratch s;
  auto rows = selected_rows(
      s, "in",
      "SOLUTION 1\n Na 10\n Cl 10\nEND\n"
      "SOLUTION_MASTER_SPECIES\n Xx Xx+ 0 Xx 50.0\n"
      "SOLUTION_SPECIES\n Xx+ = Xx+\n  log_k 0\n Na+ + Cl- = NaCl\n  log_k 0.5\n Xx+ + Cl- = XxCl\n  log_k 1.0\n"
      "PHASES\n XxCl(s)\n  XxCl = Xx+ + Cl-\n  log_k -2.0\n"
      "SELECTED_OUTPUT\n -file sel\n -molalities NaCl XxCl Xx+\n -activities Xx+ Cl-\n -si XxCl(s)\n"
      "SOLUTION 2\n Na 10\n Cl 11\n Xx 1\nEND\n"
      "SOLUTION 3\n Na 10\n Cl 10\nEND\n");
  // The first simulation's model was built before the new records existed.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_GT(rows[0]["m_NaCl"], 1e-4);
  EXPECT_GT(rows[0]["m_XxCl"], 1e-5);
  EXPECT_GT(rows[0]["m_Xx+"], 1e-4);
  EXPECT_NEAR(rows[0]["si_XxCl(s)"], rows[0]["la_Xx+"] + rows[0]["la_Cl-"] + 2.0, 1e-3);
  // Without Xx the new species of Xx stay out of the model, NaCl is in.
  EXPECT_GT(rows[1]["m_NaCl"], 1e-4);
  EXPECT_EQ(rows[1]["m_XxCl"], 0);
}

// A later simulation that redefines records (no new ones) calculates with
// the new definitions, and the simulations after it keep them.
TEST(ModelCandidates, RedefinitionsBetweenSimulationsAreCalculatedWith) {
  Scratch s;
  const std::string water = "SOLUTION 1\n Na 10\n Cl 10\nEND\n";
  auto rows = selected_rows(
      s, "in",
      "SOLUTION_SPECIES\n Na+ + Cl- = NaCl\n  log_k 0.5\n"
      "SELECTED_OUTPUT\n -file sel\n -molalities NaCl\n -activities Na+ Cl-\n -si Halite\n" +
          water + "SOLUTION_SPECIES\n Na+ + Cl- = NaCl\n  log_k 1.5\nPHASES\n Halite\n  NaCl = Na+ + Cl-\n  log_k 0\n" +
          water + water);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_GT(rows[1]["m_NaCl"], 5 * rows[0]["m_NaCl"]);
  EXPECT_NEAR(rows[1]["si_Halite"], rows[1]["la_Na+"] + rows[1]["la_Cl-"], 1e-3);
  EXPECT_GT(std::fabs(rows[0]["si_Halite"] - rows[0]["la_Na+"] - rows[0]["la_Cl-"]), 0.5);
  EXPECT_EQ(rows[2]["m_NaCl"], rows[1]["m_NaCl"]);
  EXPECT_EQ(rows[2]["si_Halite"], rows[1]["si_Halite"]);
}

// The activity-coefficient parameters of a species redefined between two
// batch reactions of the same composition are those the second one uses.
TEST(ModelCandidates, ActivityParametersRedefinedBetweenReactionsAreCalculatedWith) {
  Scratch s;
  auto rows = selected_rows(s, "in",
                            "SELECTED_OUTPUT\n -file sel\n -ionic_strength true\n -molalities Na+\n -activities Na+\n"
                            "SOLUTION 1\n Na 10\n Cl 10\nREACTION 1\n NaCl 1\n 0.01 mol\nSAVE solution 2\nEND\n"
                            "SOLUTION_SPECIES\n Na+ = Na+\n  -log_k 0\n  -gamma 9.0 0.3\n"
                            "USE solution 2\nREACTION 2\n NaCl 1\n 0.01 mol\nEND\n");
  ASSERT_EQ(rows.size(), 3u);
  // Extended Debye-Hueckel at 25 degC (A 0.5114, B 0.3288) with the ion size
  // and b of the definition in force.
  auto log_gamma = [](double mu, double a, double b) {
    return -0.5114 * std::sqrt(mu) / (1 + 0.3288 * a * std::sqrt(mu)) + b * mu;
  };
  const double mu = rows[2]["mu"];
  const double calculated = rows[2]["la_Na+"] - std::log10(rows[2]["m_Na+"]);
  EXPECT_NEAR(calculated, log_gamma(mu, 9.0, 0.3), 1e-3);
  EXPECT_GT(std::fabs(calculated - log_gamma(mu, 4.0, 0.075)), 0.01);
}

// O2, H2 and their gases are written through the model's masters and its
// redox couple; a model of another couple writes them anew, so that a
// solution calculated after another is calculated as on its own.
TEST(ModelCandidates, RewrittenReactionsFollowTheRedoxCouple) {
  Scratch s;
  const std::string output = "SELECTED_OUTPUT\n -file sel\n -molalities H2\n -si O2(g) H2(g)\n";
  const std::string iron = " pH 7\n pe 4\n Fe(2) 0.1\n Fe(3) 0.01\n Cl 1 charge\n";
  const std::string by_iron = "SOLUTION 2\n redox Fe(2)/Fe(3)\n" + iron;
  auto both = selected_rows(s, "both", output + "SOLUTION 1\n" + iron + by_iron + "END\n");
  auto alone = selected_rows(s, "alone", output + by_iron + "END\n");
  ASSERT_EQ(both.size(), 2u);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_GT(std::fabs(both[0]["si_O2(g)"] - both[1]["si_O2(g)"]), 1.0);
  for (const char* column : {"m_H2", "si_O2(g)", "si_H2(g)"}) EXPECT_EQ(both[1][column], alone[0][column]) << column;
}

}  // namespace
}  // namespace velquar::testing
