// Ion exchange through the command: the initial composition of an exchanger,
// the Gaines-Thomas mass-action law, and the conservation of every element
// when a water reacts with an exchanger.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Exchange species without activity-coefficient options: their activity is
// their equivalent fraction.
std::string exchange_database() {
  std::string db = read_case("tiny.dat");
  db.replace(db.find("END"), 3,
             "SOLUTION_MASTER_SPECIES\nNa Na+ 0 Na 22.99\nCa Ca+2 0 Ca 40.08\nCl Cl- 0 Cl 35.45\n"
             "SOLUTION_SPECIES\nNa+ = Na+\n -gamma 4.0 0.075\nCa+2 = Ca+2\n -gamma 5.0 0.165\n"
             "Cl- = Cl-\n -gamma 3.5 0.015\n"
             "EXCHANGE_MASTER_SPECIES\nX X-\nEXCHANGE_SPECIES\nX- = X-\n -log_k 0\n"
             "Na+ + X- = NaX\n -log_k 0\nCa+2 + 2X- = CaX2\n -log_k 0.8\nEND\n");
  return db;
}

const char* INPUT =
    "SELECTED_OUTPUT\n -file sel\n -high_precision\n -molalities NaX CaX2\n -activities Na+ Ca+2\n"
    " -totals Na Ca\n"
    "SOLUTION 1\n pH 7\n Na 1\n Ca 1\n Cl 3 charge\n"
    "EXCHANGE 1\n -equilibrate 1\n X 0.01\nEND\n"
    "SOLUTION 2\n pH 7\n Ca 5\n Cl 10 charge\n"
    "USE exchange 1\nUSE solution 2\nEND\n";

TEST(Exchange, InitialCompositionObeysGainesThomasAndReactionsConserveElements) {
  Scratch s;
  s.write("x.dat", exchange_database());
  s.write("in", INPUT);
  RunResult r = s.run({"in", "in.out", "x.dat"});
  std::string out = s.read("in.out");
  ASSERT_EQ(r.exit_code, 0) << out;
  EXPECT_NE(out.find("Beginning of initial exchange-composition calculations."), std::string::npos);
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  auto rows = read_selected_output(s.read("sel"));
  // Solution 1, exchanger 1, the batch reaction of simulation 1 (an exchanger
  // is in use), solution 2, its reaction with the exchanger.
  ASSERT_EQ(rows.size(), 5u);

  // The exchanger equilibrated with solution 1: Gaines-Thomas with log K 0.8.
  const auto& x = rows[1];
  double na_x = x.at("m_NaX"), ca_x = x.at("m_CaX2");
  EXPECT_NEAR(na_x + 2 * ca_x, 0.01, 1e-12);
  double beta_na = na_x / 0.01, beta_ca = 2 * ca_x / 0.01;
  EXPECT_NEAR(std::log10(beta_ca) - 2 * std::log10(beta_na),
              0.8 + x.at("la_Ca+2") - 2 * x.at("la_Na+"), 1e-8);

  // Solution 2 reacts with the exchanger: Na and Ca of water and exchanger
  // together are conserved.
  // The batch reaction of simulation 1 changes nothing: water and exchanger
  // are in equilibrium already.
  EXPECT_NEAR(rows[2].at("m_NaX"), na_x, 1e-12);
  EXPECT_NEAR(rows[2].at("Ca"), rows[0].at("Ca"), 1e-12);
  const auto& before = rows[3];
  const auto& after = rows[4];
  EXPECT_NEAR(after.at("Na") + after.at("m_NaX"), before.at("Na") + na_x, 1e-12);
  EXPECT_NEAR(after.at("Ca") + after.at("m_CaX2"), before.at("Ca") + ca_x, 1e-12);
  EXPECT_NEAR(after.at("m_NaX") + 2 * after.at("m_CaX2"), 0.01, 1e-12);
  EXPECT_GT(after.at("Na"), 0.9 * na_x);  // the Ca water pushes Na off the exchanger
}

TEST(Exchange, SpeciesArePrintedInTheOrderOfTheirOwnCalculation) {
  // An exchanger loaded with Na, then with Ca: each Exchange composition
  // block lists its species by decreasing amount of that calculation, not
  // in the order the model's last calculation left.
  Scratch s;
  s.write("in",
          "SOLUTION 1\n Na 10\n Cl 10\nEXCHANGE 1\n X 0.01\n -equilibrate 1\nEND\n"
          "SOLUTION 2\n Ca 10\n Cl 20\nEND\nUSE solution 2\nUSE exchange 1\nEND\n");
  RunResult r = s.run({"in", "in.out", std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"});
  std::string out = s.read("in.out");
  ASSERT_EQ(r.exit_code, 0) << out;
  int blocks = 0;
  for (size_t at = out.find("\tSpecies             Moles"); at != std::string::npos;
       at = out.find("\tSpecies             Moles", at + 1)) {
    ++blocks;
    size_t line = out.find('\n', out.find('\n', at) + 1) + 1;  // past the heading and its blank line
    double last = INFINITY;
    int rows = 0;
    for (size_t end; (end = out.find('\n', line)) != std::string::npos && end > line + 1; line = end + 1) {
      std::string name;
      double moles = 0;
      std::istringstream(out.substr(line, end - line)) >> name >> moles;
      EXPECT_LE(moles, last) << name << " in block " << blocks << "\n" << out.substr(at, end - at);
      last = moles;
      ++rows;
    }
    EXPECT_GE(rows, 2);
  }
  EXPECT_GE(blocks, 2);
}

TEST(Exchange, FaultyLinesAreInputErrors) {
  Scratch s;
  s.write("x.dat", exchange_database());
  s.write("in",
          "EXCHANGE 1\n x 0.1\n X\n X Calcite equilibrium_phase\n X Calcite other 0.1\n"
          " -equilibrate none\nEND\n");
  RunResult r = s.run({"in", "in.out", "x.dat"});
  std::string out = s.read("in.out");
  EXPECT_EQ(r.exit_code, 1);
  for (const char* e : {"ERROR: Expected exchanger name to begin with a capital letter.\n",
                        "ERROR: Expected concentration of exchanger, mineral name, or kinetic reaction name.\n",
                        "ERROR: Expected a coefficient to relate exchanger to mineral or kinetic reaction.\n",
                        "ERROR: Character string expected to be 'equilibrium_phase' or 'kinetics' to relate "
                        "exchange to mineral or kinetic reaction.\n",
                        "ERROR: Expected a solution number with which to equilibrate exchanger.\n"})
    EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
}

}  // namespace
}  // namespace velquar::testing
