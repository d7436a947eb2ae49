// Surfaces with an explicit diffuse layer through the command: the layer
// balances the surface charge, the charge follows the Gouy-Chapman relation,
// co-ions are kept out with only counter-ions, and the elements of solution,
// layer and surface are conserved from the initial surface through a batch
// reaction.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

constexpr double F = 96493.5;

using Row = std::map<std::string, double>;

struct LayerRun {
  RunResult result;
  std::string out;
  std::vector<Row> rows;
};

// The solution's totals [mol], the layer's ions [mol] and water [kg], the
// surface's charge [eq], sigma [C/m2] and psi [V], and the sorbed calcium.
const char* PUNCH =
    "SELECTED_OUTPUT\n -file sel\n -high_precision\n -reset false\n"
    "USER_PUNCH\n -headings Na Cl Ca S Na_dl Cl_dl Ca_dl S_dl water_dl charge sigma psi mu Ca_surf water \\\n"
    " m_Na m_Cl m_H m_OH\n"
    " 10 w = TOT(\"water\")\n"
    " 20 PUNCH TOT(\"Na\")*w, TOT(\"Cl\")*w, TOT(\"Ca\")*w, TOT(\"S\")*w\n"
    " 30 PUNCH EDL(\"Na\"), EDL(\"Cl\"), EDL(\"Ca\"), EDL(\"S\"), EDL(\"water\")\n"
    " 40 PUNCH EDL(\"charge\"), EDL(\"sigma\"), EDL(\"psi\"), MU, SURF(\"Ca\", \"Hfo\"), w\n"
    " 50 PUNCH MOL(\"Na+\"), MOL(\"Cl-\"), MOL(\"H+\"), MOL(\"OH-\")\n";

LayerRun run_layer(const std::string& input) {
  Scratch s;
  s.write("t.dat", read_case("test.dat"));
  s.write("in", std::string(PUNCH) + input);
  LayerRun r;
  r.result = s.run({"in", "in.out", "t.dat"});
  r.out = s.read("in.out");
  if (s.exists("sel")) r.rows = read_selected_output(s.read("sel"));
  return r;
}

// Charge of the ions of a NaCl solution in the layer [eq]: H+ shares the
// layer's factor (aqueous water g + layer water) of Na+, OH- that of Cl-.
double layer_charge(const Row& r) {
  const double cation = r.at("Na_dl") / r.at("m_Na"), anion = r.at("Cl_dl") / r.at("m_Cl");
  return cation * (r.at("m_Na") + r.at("m_H")) - anion * (r.at("m_Cl") + r.at("m_OH"));
}

struct PotentialCase {
  const char* name;
  double ph;
};

class GouyChapmanLayer : public ::testing::TestWithParam<PotentialCase> {};

// A 1:1 electrolyte: the layer's excess charge equals the surface charge and
// sigma = sqrt(8 eps RT c) sinh(F psi / 2RT) holds for the computed psi.
TEST_P(GouyChapmanLayer, LayerBalancesSurfaceChargeAndChargeFollowsPotential) {
  LayerRun r = run_layer(std::string("SOLUTION 1\n pH ") + std::to_string(GetParam().ph) +
                         "\n Na 10\n Cl 10 charge\n"
                         "SURFACE 1\n -equilibrate 1\n -diffuse_layer\n Hfo_wOH 2e-4 600 0.09\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  ASSERT_GE(r.rows.size(), 2u);
  const Row& x = r.rows[1];
  EXPECT_NEAR(x.at("charge") + layer_charge(x), 0, 1e-6 * std::fabs(x.at("charge")) + 1e-12);
  const double k = std::sqrt(4.6232326186399994e-5 * 298.15);
  const double half_f_psi = x.at("psi") / (0.00017233699679253004 * 298.15);  // F psi / 2RT
  EXPECT_NEAR(x.at("sigma"), k * std::sqrt(x.at("mu")) * std::sinh(half_f_psi), 1e-6 * std::fabs(x.at("sigma")));
  EXPECT_NEAR(x.at("sigma"), x.at("charge") * F / (600 * 0.09), 1e-9 * std::fabs(x.at("sigma")));
  EXPECT_NEAR(x.at("water_dl"), 600 * 0.09 * 1e-8 * 1000, 1e-15);
  // The block of the output file shows the layer and both charges.
  EXPECT_NE(r.out.find("Surface + diffuse layer charge, eq"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tKg water in diffuse layer: 5.400000e-04\n"), std::string::npos);
  EXPECT_NE(r.out.find("\tTotal moles in diffuse layer (excluding water)\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Potentials, GouyChapmanLayer,
                         ::testing::Values(PotentialCase{"positive", 4.5}, PotentialCase{"small", 7.8},
                                           PotentialCase{"negative", 10.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiffuseLayerRun, OnlyCounterIonsKeepsCoIonsAtTheirBulkConcentration) {
  LayerRun r = run_layer(
      "SOLUTION 1\n pH 4.5\n Na 10\n Cl 10 charge\n"
      "SURFACE 1\n -equilibrate 1\n -diffuse_layer 2e-9\n -only_counter_ions\n Hfo_wOH 2e-4 600 0.09\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  const Row& x = r.rows[1];
  ASSERT_GT(x.at("psi"), 0.05);  // a positive surface: anions are the counter-ions
  const double water = 600 * 0.09 * 2e-9 * 1000;
  EXPECT_NEAR(x.at("water_dl"), water, 1e-15);
  // Na+ in the layer only with the layer's water: no depletion.
  EXPECT_NEAR(x.at("Na_dl"), x.at("Na") / x.at("water") * water, 1e-9 * x.at("Na_dl"));
  EXPECT_GT(x.at("Cl_dl"), 5 * x.at("Cl") / x.at("water") * water);
  EXPECT_NEAR(x.at("charge") + layer_charge(x), 0, 1e-8 * x.at("charge"));
}

// Solution + layer + surface, before and after each step: the sums of the
// batch reaction equal those of the initial solution and surface plus what
// the reaction added.
TEST(DiffuseLayerRun, ElementsOfSolutionLayerAndSurfaceAreConservedInABatchReaction) {
  LayerRun r = run_layer(
      "SOLUTION 1\n pH 8.5\n Na 2\n Ca 1\n S(6) 1\n Cl 2 charge\n"
      "SURFACE 1\n -equilibrate 1\n -diffuse_layer\n Hfo_wOH 2e-3 600 1\nEND\n"
      "USE solution 1\nUSE surface 1\nREACTION 1\n HCl 1\n 1.5 mmol in 3 steps\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  // Solution 1, surface 1, the batch of simulation 1, three steps.
  ASSERT_EQ(r.rows.size(), 6u);
  const Row& surface = r.rows[1];
  auto total = [](const Row& x, const char* e) {
    const std::string name = e;
    double t = x.at(name) + x.at(name + "_dl");
    if (name == "Ca") t += x.at("Ca_surf");
    return t;
  };
  // The batch of simulation 1 (solution 1 with its surface) changes nothing.
  for (const char* e : {"Na", "Cl", "Ca", "S"}) {
    EXPECT_NEAR(total(r.rows[2], e), total(surface, e), 1e-12) << e;
    const std::string layer = std::string(e) + "_dl";
    EXPECT_NEAR(r.rows[2].at(layer), surface.at(layer), 1e-9 * surface.at(layer)) << e;
  }
  for (int step = 1; step <= 3; ++step) {
    const Row& x = r.rows[static_cast<size_t>(2 + step)];
    SCOPED_TRACE(step);
    for (const char* e : {"Na", "Ca", "S"}) EXPECT_NEAR(total(x, e), total(surface, e), 1e-12) << e;
    EXPECT_NEAR(total(x, "Cl"), total(surface, "Cl") + 0.5e-3 * step, 1e-12);
  }
  // The acid charges the surface positively and draws sulfate into the layer.
  EXPECT_GT(r.rows[5].at("psi"), surface.at("psi"));
  EXPECT_GT(r.rows[5].at("S_dl"), 10 * surface.at("S_dl"));
}

// Sites tied to a phase: as acid dissolves the phase, its layer water
// follows the area the phase has left, and iron is conserved over water,
// layer and phase.
TEST(DiffuseLayerRun, TheLayerOfSitesTiedToAPhaseShrinksWithThePhase) {
  Scratch s;
  s.write("t.dat", read_case("test.dat"));
  s.write("in",
          "SOLUTION 1\n pH 3\n Na 10\n Cl 10 charge\n"
          "EQUILIBRIUM_PHASES 1\n Fe(OH)3(a) 0 0.01\n"
          "SURFACE 1\n -equilibrate 1\n -diffuse_layer\n Hfo_wOH Fe(OH)3(a) equilibrium_phase 0.2 53300\n"
          "END\n"
          "SELECTED_OUTPUT\n -file sel\n -high_precision\n -reset false\n"
          "USER_PUNCH\n -headings Fe water_dl Fe_dl Fe_surf phase\n"
          " 10 PUNCH TOT(\"Fe\")*TOT(\"water\"), EDL(\"water\"), EDL(\"Fe\"), SURF(\"Fe\", \"Hfo\"), "
          "EQUI(\"Fe(OH)3(a)\")\n"
          "USE solution 1\nUSE surface 1\nUSE equilibrium_phases 1\nREACTION 1\n HCl 1\n 5 mmol in 2 steps\nEND\n");
  RunResult result = s.run({"in", "in.out", "t.dat"});
  ASSERT_EQ(result.exit_code, 0) << s.read("in.out");
  const std::vector<Row> rows = read_selected_output(s.read("sel"));
  ASSERT_EQ(rows.size(), 2u);
  double last_phase = 0.01;
  for (const Row& x : rows) {
    EXPECT_LT(x.at("phase"), last_phase);
    last_phase = x.at("phase");
    EXPECT_NEAR(x.at("water_dl"), x.at("phase") * 53300 * 1e-8 * 1000, 1e-9 * x.at("water_dl"));
    EXPECT_NEAR(x.at("Fe") + x.at("Fe_dl") + x.at("Fe_surf") + x.at("phase"), 0.01, 1e-12);
  }
}

// A surface defined with its sites, not equilibrated first: its layer
// forms from the solution in the batch reaction.
TEST(DiffuseLayerRun, ANewSurfaceTakesItsLayerFromTheSolution) {
  LayerRun r = run_layer(
      "SOLUTION 1\n pH 5\n Na 10\n Cl 10 charge\n"
      "SURFACE 1\n -diffuse_layer\n Hfo_wOH 2e-4 600 0.09\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  ASSERT_EQ(r.rows.size(), 2u);
  const Row& s = r.rows[0];
  const Row& x = r.rows[1];
  EXPECT_NEAR(x.at("Na") + x.at("Na_dl"), s.at("Na"), 1e-13);
  EXPECT_NEAR(x.at("Cl") + x.at("Cl_dl"), s.at("Cl"), 1e-13);
  // The layer's water comes out of the solution's.
  EXPECT_NEAR(x.at("water") + x.at("water_dl"), s.at("water"), 1e-5 * x.at("water_dl"));
  EXPECT_NEAR(x.at("charge") + layer_charge(x), 0, 1e-8 * std::fabs(x.at("charge")));
}

// Two surfaces, each with its own layer, potential and water.
TEST(DiffuseLayerRun, TwoSurfacesKeepTheirOwnLayers) {
  Scratch s;
  s.write("t.dat", read_case("test.dat"));
  s.write("in",
          "SURFACE_MASTER_SPECIES\n Gth_w Gth_wOH\nSURFACE_SPECIES\n Gth_wOH = Gth_wOH\n  log_k 0\n"
          " Gth_wOH + H+ = Gth_wOH2+\n  log_k 8.0\n Gth_wOH = Gth_wO- + H+\n  log_k -10\n"
          "SELECTED_OUTPUT\n -file sel\n -high_precision\n -reset false\n"
          "USER_PUNCH\n -headings Na Cl Na_h Cl_h Na_g Cl_g w_h w_g\n 10 w = TOT(\"water\")\n"
          " 20 PUNCH TOT(\"Na\")*w, TOT(\"Cl\")*w, EDL(\"Na\",\"Hfo\"), EDL(\"Cl\",\"Hfo\"), EDL(\"Na\",\"Gth\")\n"
          " 30 PUNCH EDL(\"Cl\",\"Gth\"), EDL(\"water\",\"Hfo\"), EDL(\"water\",\"Gth\")\n"
          "SOLUTION 1\n pH 6\n Na 10\n Cl 10 charge\n"
          "SURFACE 1\n -equilibrate 1\n -diffuse_layer\n Hfo_wOH 2e-4 600 0.09\n Gth_wOH 1e-4 50 1\nEND\n"
          "USE solution 1\nUSE surface 1\nREACTION 1\n HCl 1\n 0.2 mmol in 2 steps\nEND\n");
  RunResult result = s.run({"in", "in.out", "t.dat"});
  ASSERT_EQ(result.exit_code, 0) << s.read("in.out");
  const std::vector<Row> rows = read_selected_output(s.read("sel"));
  ASSERT_EQ(rows.size(), 5u);
  auto total = [](const Row& x, const std::string& e) { return x.at(e) + x.at(e + "_h") + x.at(e + "_g"); };
  const Row& surface = rows[1];
  EXPECT_NEAR(surface.at("w_h"), 600 * 0.09 * 1e-8 * 1000, 1e-15);
  EXPECT_NEAR(surface.at("w_g"), 50 * 1 * 1e-8 * 1000, 1e-15);
  EXPECT_NE(surface.at("Cl_h"), surface.at("Cl_g"));
  for (int step = 1; step <= 2; ++step) {
    const Row& x = rows[static_cast<size_t>(2 + step)];
    EXPECT_NEAR(total(x, "Na"), total(surface, "Na"), 1e-12) << step;
    EXPECT_NEAR(total(x, "Cl"), total(surface, "Cl") + 1e-4 * step, 1e-12) << step;
  }
}

// A saved solution and surface solved again: the model starts from the g
// values of its potential and the iteration has nothing left to do.
TEST(DiffuseLayerRun, ASavedSurfaceSolvedAgainIsAlreadyConverged) {
  LayerRun r = run_layer(
      "SOLUTION 1\n pH 5\n Na 10\n Cl 10 charge\n"
      "SURFACE 1\n -equilibrate 1\n -diffuse_layer\n Hfo_wOH 2e-4 600 0.09\nEND\n"
      "USE solution 1\nUSE surface 1\nREACTION 1\n NaOH 1\n 0.1 mmol\nSAVE solution 2\nSAVE surface 2\nEND\n"
      "USE solution 2\nUSE surface 2\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  ASSERT_EQ(r.rows.size(), 5u);
  const Row& saved = r.rows[3];
  const Row& again = r.rows[4];
  for (const char* column : {"Na", "Cl", "Na_dl", "Cl_dl", "water"})
    EXPECT_NEAR(again.at(column), saved.at(column), 1e-9 * std::fabs(saved.at(column))) << column;
  EXPECT_NEAR(again.at("psi"), saved.at("psi"), 1e-8);
  const size_t last = r.out.rfind("Beginning of batch-reaction calculations.");
  ASSERT_NE(last, std::string::npos);
  const std::string tail = r.out.substr(last);
  EXPECT_NE(tail.find("Surface_model iteration: 1,\t0 iterations\n"), std::string::npos) << tail;
  EXPECT_EQ(tail.find("Surface_model iteration: 2,"), std::string::npos) << tail;
}

// A 51 degC sodium bicarbonate water with silica and a little sulfide at
// pe -2.45, whose analysis is 1.6e-5 eq out of balance (within the 0.1 % of
// its ions' charge that the layer forgives), on a strongly negative Hfo:
// the initial surface and the batch reaction finish, each with a layer
// that balances its surface.
TEST(DiffuseLayerRun, AWaterALittleOutOfBalanceIsCalculatedAndBalancesItsSurface) {
  Scratch s;
  s.write("in",
          "SOLUTION 1\n temp 51\n units mmol/kgw\n pH 8.3\n pe -2.45\n Na 12\n Cl 4\n C(4) 7.78\n Si 0.9\n"
          " S(-2) 0.02\n"
          "SURFACE 1\n -equilibrate 1\n -diffuse_layer\n Hfo_sOH 5e-5 600 1\n Hfo_wOH 2e-3\nEND\n");
  RunResult r = s.run({"in", "in.out", std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"});
  const std::string out = s.read("in.out");
  ASSERT_EQ(r.exit_code, 0) << out;
  int blocks = 0;
  for (size_t at = out.find("Surface + diffuse layer charge, eq"); at != std::string::npos;
       at = out.find("Surface + diffuse layer charge, eq", at + 1), ++blocks) {
    const size_t line = out.rfind('\n', at) + 1;
    const double both = std::stod(out.substr(line, at - line));
    const double surface = std::stod(out.substr(out.find('\n', at) + 1));
    EXPECT_LT(surface, -1e-4);
    EXPECT_LT(std::fabs(both), 1e-9 * std::fabs(surface)) << out.substr(line, 200);
  }
  EXPECT_EQ(blocks, 2);
}

}  // namespace
}  // namespace velquar::testing
