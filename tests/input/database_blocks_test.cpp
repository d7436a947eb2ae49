// The database blocks' options of log K: the 8-term function of ln K of
// SOLUTION_SPECIES and PHASES.
#include "input/database_blocks.h"

#include <gtest/gtest.h>

#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

class DatabaseBlocks : public RunFixture {
 protected:
  DatabaseBlocks() {
    read_database(read_case("test.dat"));
    take_output();
  }
};

TEST_F(DatabaseBlocks, Gm89OptionFillsTheEightTermsMissingOnesZero) {
  read_input(
      "SOLUTION_SPECIES\n"
      "Na+ + Cl- = NaCl\n"
      "    -log_k 0.5\n"
      "    -gm89  1.5 -2e-3 300 0.25 -1 2e-6 7 -8\n"
      "PHASES\n"
      "Salt\n"
      "    NaCl = Na+ + Cl-\n"
      "    -gm89  3.6 0 -100\n"
      "END\n");
  EXPECT_EQ(run.driver.input_error_count, 0) << take_output();
  const species* pair = run.db.find_species("NaCl");
  const phase* salt = run.db.find_phase("Salt");
  ASSERT_NE(pair, nullptr);
  ASSERT_NE(salt, nullptr);
  const double pair_terms[8] = {1.5, -2e-3, 300, 0.25, -1, 2e-6, 7, -8};
  const double salt_terms[8] = {3.6, 0, -100, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pair->log_k_data[LOGK_G1 + i], pair_terms[i]) << i;
    EXPECT_EQ(salt->log_k_data[LOGK_G1 + i], salt_terms[i]) << i;
  }
  EXPECT_EQ(pair->log_k_data[LOGK_25], 0.5);  // kept for reference, as with -analytical_expression
}

// Each text in a fresh run.
class Gm89WithoutNumbers : public DatabaseBlocks, public ::testing::WithParamInterface<const char*> {};

TEST_P(Gm89WithoutNumbers, IsAnInputError) {
  read_input(GetParam());
  EXPECT_EQ(run.driver.input_error_count, 1);
  EXPECT_NE(take_output().find("ERROR: Expecting numeric values for the 8-term function of ln K."),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DatabaseBlocks, Gm89WithoutNumbers,
                         ::testing::Values("SOLUTION_SPECIES\nNa+ + Cl- = NaCl\n    -gm89\nEND\n",
                                           "PHASES\nSalt\n    NaCl = Na+ + Cl-\n    -gm89 ln_K\nEND\n"));

}  // namespace
}  // namespace velquar::testing
