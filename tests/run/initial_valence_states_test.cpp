// Initial exchangers and surfaces meet the water as its definition gave it:
// a valence state given as a total of its own (nitrate as N(5)) stays as
// given instead of being redistributed at the water's pe, where nitrate
// would become N2 and leave the water out of charge balance (which stops a
// surface with an explicit diffuse layer).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

struct GivenValenceCase {
  const char* name;
  const char* water;     // SOLUTION 1 lines, mmol/kgw
  const char* reactant;  // the block equilibrated with it
  double n5, n_3;        // N(5) and N(-3) given [mol/kgw]
};

class GivenValenceStates : public ::testing::TestWithParam<GivenValenceCase> {};

TEST_P(GivenValenceStates, StayAsGivenInTheInitialCalculation) {
  const GivenValenceCase& c = GetParam();
  Scratch s;
  s.write("in", std::string("SELECTED_OUTPUT\n -file sel\n -high_precision\n -reset false\n -totals N(5) N(-3)\n -molalities N2 NH4X\n"
                            "USER_PUNCH\n -headings cb\n 10 PUNCH CHARGE_BALANCE\n"
                            "SOLUTION 1\n units mmol/kgw\n") +
                c.water + c.reactant + "END\n");
  RunResult r = s.run({"in", "in.out", std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"});
  const std::string out = s.read("in.out");
  ASSERT_EQ(r.exit_code, 0) << out;
  auto rows = read_selected_output(s.read("sel"));
  // The water, its initial exchanger or surface, and the batch reaction of
  // the two that the simulation runs.
  ASSERT_EQ(rows.size(), 3u) << out;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(rows[i].at("N(5)"), c.n5, 1e-9 * c.n5);
    EXPECT_NEAR(rows[i].at("N(-3)"), c.n_3, 1e-9 * c.n_3 + 1e-20);
    EXPECT_LT(rows[i].at("m_N2"), 1e-15);
    // The water stays charge balanced, as its definition made it.
    EXPECT_NEAR(rows[i].at("cb"), 0, 1e-12);
  }
  // The exchanger takes up ammonium of the water's N(-3).
  if (c.n_3 > 0) {
    EXPECT_GT(rows[1].at("m_NH4X"), 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    InitialCalculations, GivenValenceStates,
    ::testing::Values(
        // Dilute nitric acid on strong Hfo sites, with and without the layer.
        GivenValenceCase{"surface_with_diffuse_layer", " pH 3 charge\n N(5) 0.68\n",
                         "SURFACE 1\n -equilibrate 1\n -diffuse_layer\n Hfo_sOH 1.1e-4 600 1\n", 6.8e-4, 0},
        GivenValenceCase{"surface", " pH 3 charge\n N(5) 0.68\n",
                         "SURFACE 1\n -equilibrate 1\n Hfo_sOH 1.1e-4 600 1\n", 6.8e-4, 0},
        // Nitrate and ammonium both given: each keeps its own total.
        GivenValenceCase{"exchanger_with_two_valence_states", " pH 7\n Na 1\n N(5) 1\n N(-3) 0.5\n Cl 0.5 charge\n",
                         "EXCHANGE 1\n -equilibrate 1\n X 0.001\n", 1e-3, 5e-4}),
    [](const auto& info) { return std::string(info.param.name); });

// An element given as its total is distributed at the water's pe by the
// water's own calculation; the initial surface finds it so.
TEST(GivenValenceStates, AnElementTotalKeepsTheDistributionOfTheWater) {
  Scratch s;
  s.write("in",
          "SELECTED_OUTPUT\n -file sel\n -high_precision\n -reset false\n -molalities NO3- N2\n"
          "SOLUTION 1\n units mmol/kgw\n pH 7\n pe 12\n Na 1\n N 1\n Cl 1 charge\n"
          "SURFACE 1\n -equilibrate 1\n Hfo_wOH 1e-4 600 1\nEND\n");
  RunResult r = s.run({"in", "in.out", std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"});
  ASSERT_EQ(r.exit_code, 0) << s.read("in.out");
  auto rows = read_selected_output(s.read("sel"));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_GT(rows[0].at("m_N2"), 1e-6);
  EXPECT_GT(rows[0].at("m_NO3-"), 1e-6);
  EXPECT_NEAR(rows[1].at("m_NO3-"), rows[0].at("m_NO3-"), 1e-3 * rows[0].at("m_NO3-"));
  EXPECT_NEAR(rows[1].at("m_N2"), rows[0].at("m_N2"), 1e-3 * rows[0].at("m_N2"));
}

}  // namespace
}  // namespace velquar::testing
