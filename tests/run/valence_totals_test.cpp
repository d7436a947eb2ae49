// Totals as reported: valence states whose master species are written with
// water, H+ and e- alone (O2 for O(0), H2 for H(0)) count those species; an
// exchanger's total is its sites.
#include <gtest/gtest.h>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

TEST(ValenceTotals, DissolvedOxygenAndHydrogenAreInTheirTotals) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  // Dissolved oxygen given as O(0); a reducing water whose pe is low enough
  // for H2 to matter; a water whose pe is set by O2(g), so that O(0) is no
  // total of its own.
  s.write("in",
          "SELECTED_OUTPUT\n -file sel.out\n -reset false\n -totals O(0) H(0)\n -molalities O2 H2\n"
          "USER_PUNCH\n -headings tot_o0 tot_h0\n 10 PUNCH TOT(\"O(0)\"), TOT(\"H(0)\")\n"
          "SOLUTION 1\n pH 7\n O(0) 0.25\n Na 1\n Cl 1\n"
          "SOLUTION 2\n pH 9\n pe -9\n Na 1\n Cl 1\n"
          "SOLUTION 3\n pH 7\n pe 12 O2(g) -0.7\n Na 1\n Cl 1\nEND\n");
  RunResult r = s.run({"in"});
  ASSERT_EQ(r.exit_code, 0) << s.read("in.out");
  auto rows = read_selected_output(s.read("sel.out"));
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_GT(row.at("m_O2") + row.at("m_H2"), 1e-12);
    // Moles of the element, two atoms per molecule (to the five digits
    // that the file holds).
    EXPECT_NEAR(row.at("O(0)"), 2 * row.at("m_O2"), 1e-4 * row.at("O(0)"));
    EXPECT_NEAR(row.at("H(0)"), 2 * row.at("m_H2"), 1e-4 * row.at("H(0)"));
    EXPECT_EQ(row.at("tot_o0"), row.at("O(0)"));
    EXPECT_EQ(row.at("tot_h0"), row.at("H(0)"));
  }
  // The oxygen given is the oxygen found (0.25 mmol/kgw of O); the others
  // hold what their pe puts there.
  EXPECT_NEAR(rows[0].at("O(0)"), 2.5e-4, 1e-9);
  EXPECT_GT(rows[1].at("H(0)"), 1e-4);
  EXPECT_GT(rows[2].at("O(0)"), 1e-4);
}

TEST(ValenceTotals, TheTotalOfAnExchangerIsItsSites) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  s.write("in",
          "SOLUTION 1\n pH 7\n Na 1\n Ca 0.5\n Cl 2\nEXCHANGE 1\n X 0.005\n -equilibrate 1\n"
          "SELECTED_OUTPUT\n -file sel.out\n -reset false\n -totals X\n -molalities NaX CaX2\n"
          "USER_PUNCH\n -headings tot_x\n 10 PUNCH TOT(\"X\")\nEND\n");
  RunResult r = s.run({"in"});
  ASSERT_EQ(r.exit_code, 0) << s.read("in.out");
  auto rows = read_selected_output(s.read("sel.out"));
  ASSERT_GE(rows.size(), 2u);
  const auto& row = rows[1];  // the initial exchanger
  EXPECT_NEAR(row.at("X"), 0.005, 1e-8);
  EXPECT_NEAR(row.at("m_NaX") + 2 * row.at("m_CaX2"), 0.005, 1e-7);
  EXPECT_EQ(row.at("tot_x"), row.at("X"));
}

}  // namespace
}  // namespace velquar::testing
