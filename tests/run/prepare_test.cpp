// Preparation of the database: rewriting into master species, derived
// quantities and the checks that stop a faulty run.
#include "program/program.h"

#include <gtest/gtest.h>


#include "chem/log_k.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Reads database text into the fixture's run, prepares it with prepare_simulation, and then checks
// either the derived data in run.db or the messages fetched with take_output. Faulty databases
// have to throw Fatal, and their messages are looked at after the throw. One test reads and
// prepares twice, so that later input changes a phase of the database. Reactions are compared as
// text built by terms, which keeps the first five characters of a coefficient: -1 becomes "-1.00"
// and 1 becomes "1.000".
std::string terms(const reaction& r) {
  std::string out;
  for (const reaction_token& t : r.terms) {
    if (!out.empty()) out += ' ';
    out += (t.species ? t.species->name : std::string("-")) + ":" + std::to_string(t.coef).substr(0, 5);
  }
  return out;
}

class Prepare : public RunFixture {};

TEST_F(Prepare, TestDatabaseLoadsAndPreparesWithoutMessages) {
  read_database(read_case("test.dat"));
  EXPECT_EQ(prepare_simulation(run), OK);
  std::string out = take_output();
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  const ChemDatabase& db = run.db;
  ASSERT_NE(db.species_carbonate, nullptr);
  EXPECT_EQ(db.species_carbonate->name, "CO3-2");
  EXPECT_NEAR(db.water_gfw, 0.018015, 1e-6);

  // A valence state's master species rewritten in the primary one.
  const master* fe3 = db.find_master("Fe(3)");
  ASSERT_NE(fe3, nullptr);
  EXPECT_EQ(terms(*fe3->primary_reaction), "Fe+3:-1.00 Fe+2:1.000 e-:-1.00");
  EXPECT_DOUBLE_EQ(fe3->primary_reaction->log_k[LOGK_25], -13.02);
  EXPECT_EQ(terms(*db.find_species("Fe+3")->secondary_reaction), "Fe+3:-1.00 Fe+3:1.000");

  // A complex of a complex is rewritten through it, and so are its constants.
  const species* cahco3 = db.find_species("CaHCO3+");
  EXPECT_EQ(terms(*cahco3->secondary_reaction), "CaHCO3+:-1.00 CO3-2:1.000 Ca+2:1.000 H+:1.000");
  EXPECT_NEAR(cahco3->secondary_reaction->log_k[LOGK_25], 1.106 + 10.329, 1e-12);
  EXPECT_DOUBLE_EQ(cahco3->co2, 1.0);
  EXPECT_DOUBLE_EQ(cahco3->alk, 2.0 - 1.0);  // CO3-2 counts 2, H+ -1
  EXPECT_DOUBLE_EQ(db.find_species("CaSO4")->co2, 0.0);

  // The analytical expression wins over log K and delta H.
  const reaction& co2 = *db.find_species("CO2")->read_reaction;
  EXPECT_DOUBLE_EQ(co2.log_k[LOGK_25], 0.0);
  EXPECT_DOUBLE_EQ(co2.log_k[LOGK_A1], 464.1965);

  // Every element knows its masters; exchange species count their sites.
  EXPECT_EQ(db.find_element("C")->primary, db.find_master("C"));
  EXPECT_EQ(db.find_element("C(4)")->master, db.find_master("C(4)"));
  EXPECT_DOUBLE_EQ(db.find_species("CaX2")->equiv, 2.0);
  EXPECT_DOUBLE_EQ(db.find_species("Hfo_wOCa+")->equiv, 1.0);
  ASSERT_NE(db.find_master_exact("Hfo_psi"), nullptr);
  EXPECT_EQ(db.find_phase("cax2")->kind, SP_EXCHANGE);
}

TEST_F(Prepare, FaultyDatabaseListsEveryFaultThenStops) {
  std::string db = read_case("tiny.dat");
  db.replace(db.find("END"), 3,
             "SOLUTION_MASTER_SPECIES\n"
             "ca       Ca+2   0.0   Ca   40.08\n"        // lower-case element
             "Ca       Ca+2   x     Ca   40.08\n"        // alkalinity not a number
             "Na       Na+    0.0   Na\n"                // element weight missing
             "FeCl     Fe+2   0.0   Fe   55.8\n"         // two elements in a name
             "Cl       Cl-    0.0   Cl   35.45\n"
             "SOLUTION_SPECIES\n"
             "    -log_k 1\n"                              // option before any equation
             "Ca+2 = Ca+2\n"
             "Na+ = Na+\n"
             "Fe+2 = Fe+2\n"
             "Cl- = Cl-\n"
             "Ca+2 + Cl- = CaCl\n"                     // charge not balanced
             "Na+ + Cl- = NaCl2\n"                     // element not balanced
             "Ca+2 + 2 Cl- == CaCl2\n"                 // two equal signs
             "    -delta_h abc\n"
             "    -bogus\n"
             "PHASES\n"
             "Halite\n"
             "    NaCl = Na+ + Cl- + Cl-\n"             // phase not balanced
             "END\n");
  read_database(db);
  EXPECT_THROW(prepare_simulation(run), Fatal);
  std::string out = take_output();
  const char* expected[] = {
      "ERROR: Reading element for master species.\nERROR: ca       Ca+2   0.0   Ca   40.08\n",
      "ERROR: Expected alkalinity for master species, Ca, in master species input.\n",
      "ERROR: Expected gram formula weight for element, Na.\n",
      "ERROR: No reaction defined before option, log_k.\n",
      "ERROR: Parsing equation.\nERROR: Ca+2 + 2 Cl- == CaCl2\n",
      "ERROR: Unknown option.\nERROR:     -bogus\n\tPHASES\n",  // reported once
      "ERROR: Equation is not charge balanced.\n",
      "ERROR: Equation for species CaCl does not balance.\n",
      "ERROR: Equation does not balance for element, Cl.\n",
      "ERROR: Equation for species NaCl2 does not balance.\n",
      "ERROR: Equation for phase Halite does not balance.\n",
      "ERROR: Element or valence name in SOLUTION_MASTER_SPECIES should include only one element, FeCl.\n",
      "ERROR: Calculations terminating due to input errors.\nStopping.\n",
  };
  for (const char* e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n---\n" << out;
  EXPECT_EQ(scratch.read("log.txt"), "Calculations terminating due to input errors.\n");
}

TEST_F(Prepare, RequiredSpeciesAndRedoxMastersAreChecked) {
  // Fe(2) and Fe(3) both name Fe+3 here, which leaves the primary master Fe+2 without a valence
  // state and brings the long message. O(-2) is given but H(1) is not, and no equation forms H2 or
  // O2.
  read_database(
      "SOLUTION_MASTER_SPECIES\n"
      "H   H+   -1  H  1.008\nE  e-  0  0  0\nO  H2O  0  O  16.0\nO(-2) H2O 0 O\n"
      "Fe  Fe+2  0  Fe  55.8\nFe(2) Fe+3 0 Fe\nFe(3) Fe+3 0 Fe\n"
      "SOLUTION_SPECIES\nH+ = H+\ne- = e-\nH2O = H2O\nFe+2 = Fe+2\nFe+2 = Fe+3 + e-\nEND\n");
  EXPECT_THROW(prepare_simulation(run), Fatal);
  std::string out = take_output();
  for (const char* e : {"H+, secondary master species for H(1), not defined.",
                        "H2(aq) not defined in solution_species.",
                        "O2(aq) not defined in solution_species.",
                        "Every primary master species for a redox element\n\tmust also be a secondary "
                        "master species.\n\tFe+2 is the primary master species for element Fe.\n"
                        "\tAnother entry in SOLUTION_MASTER_SPECIES is needed.\n\tDefine species Fe+2 "
                        "as a secondary master species for a valence state.\n\tFor example: \n\t"
                        "Fe(0)\tFe+2 alk gfw"})
    EXPECT_NE(out.find(e), std::string::npos) << e << "\n---\n" << out;
}

TEST_F(Prepare, UndefinedSpeciesStopsAtOnce) {
  std::string db = read_case("tiny.dat");
  // Bar+ occurs in the phase equation but no equation defines it, so it has neither tabulated
  // elements nor a reaction, and both messages are expected.
  db.replace(db.find("END"), 3, "PHASES\nFoo\n    Foo = Bar+ + OH-\nEND\n");
  read_database(db);
  EXPECT_THROW(prepare_simulation(run), Fatal);
  std::string out = take_output();
  EXPECT_NE(out.find("ERROR: Elements in species have not been tabulated, Bar+.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: Reaction for species has not been defined, Bar+.\n"), std::string::npos);
}

TEST_F(Prepare, InputFileRedefinesTheDatabase) {
  read_database(read_case("test.dat"));
  prepare_simulation(run);
  read_input("PHASES\ncalcite\n  CaCO3 = Ca+2 + CO3-2\n  -log_k -8.3\nEND\n");
  prepare_simulation(run);
  const phase* calcite = run.db.find_phase("Calcite");
  EXPECT_EQ(calcite->name, "calcite");
  EXPECT_DOUBLE_EQ(calcite->secondary_reaction->log_k[LOGK_25], -8.3);
  EXPECT_DOUBLE_EQ(calcite->read_reaction->log_k[LOGK_DELTA_H], 0.0);
}

TEST_F(Prepare, ChainsLongerThanTenRewritesAreReported) {
  std::string db = read_case("tiny.dat");
  std::string chain = "SOLUTION_MASTER_SPECIES\nNa Na+ 0 Na 23.0\nSOLUTION_SPECIES\nNa+ = Na+\n"
                      "Na+ + H2O = NaOH1 + H+\n";
  // NaOH12 is written in terms of NaOH11. Ten replacements lead from there to NaOH1 and an
  // eleventh to Na+, one more than the ten allowed; NaOH11 gets by with exactly ten.
  for (int i = 1; i <= 11; ++i)
    chain += "NaOH" + std::to_string(i) + " = NaOH" + std::to_string(i + 1) + "\n";
  db.replace(db.find("END"), 3, chain + "END\n");
  read_database(db);
  EXPECT_THROW(prepare_simulation(run), Fatal);
  EXPECT_NE(take_output().find("Could not reduce equation to secondary master species, NaOH12."),
            std::string::npos);
}

TEST_F(Prepare, TwentyThousandSpeciesArePrepared) {
  std::string db = read_case("tiny.dat");
  std::string extra =
      "SOLUTION_MASTER_SPECIES\nNa Na+ 0 Na 23.0\nCl Cl- 0 Cl 35.45\nSOLUTION_SPECIES\n"
      "Na+ = Na+\nCl- = Cl-\n";
  for (int n = 1; n <= 200; ++n)
    for (int m = 1; m <= 100; ++m) {
      // The charge follows from n Na+ and m Cl-, so the equations balance: n = 3, m = 1 gives
      // Na3Cl1+2, n = 1, m = 3 gives Na1Cl3-2, and n = m adds no charge to the name.
      int z = n - m;
      std::string charge = z == 0 ? "" : (z > 0 ? "+" : "-") + std::to_string(std::abs(z));
      extra += std::to_string(n) + "Na+ + " + std::to_string(m) + "Cl- = Na" + std::to_string(n) +
               "Cl" + std::to_string(m) + charge + "\n    -log_k -1.5\n";
    }
  db.replace(db.find("END"), 3, extra + "END\n");
  read_database(db);
  // Catching Fatal here puts the start of the messages into the test failure; the cut at 2000
  // characters keeps thousands of faults from flooding it.
  try {
    prepare_simulation(run);
  } catch (const Fatal&) {
    FAIL() << take_output().substr(0, 2000);
  }
  // The loops add 200 * 100 = 20000 species, and Na+ and Cl- make 20002, which leaves six for the
  // rest.
  EXPECT_EQ(run.db.species_array().size(), 20008u);
  EXPECT_EQ(take_output().find("ERROR"), std::string::npos);
}

}  // namespace
}  // namespace velquar::testing
