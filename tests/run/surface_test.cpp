// Surface complexation through the command: the site balances and the
// charge-potential relation of an initial surface, proton sorption in a batch
// reaction, the surface without electrostatics, and the SURFACE reader.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

constexpr double LN10 = 2.302585092994046;

const char* SELECTED =
    "SELECTED_OUTPUT\n -file sel\n -high_precision\n -ionic_strength true\n -water true\n"
    " -molalities Hfo_wOH Hfo_wOH2+ Hfo_wO- H+ OH-\n -activities H+\n";

// A value printed in the Surface composition block: the number before the label.
double block_value(const std::string& out, const std::string& label, size_t from) {
  size_t at = out.find(label, from);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return NAN;
  size_t start = out.rfind('\t', at);
  return std::stod(out.substr(start + 1, at - start - 1));
}

struct SurfaceRun {
  RunResult result;
  std::string out;
  std::vector<std::map<std::string, double>> rows;
};

SurfaceRun run_surface(const std::string& input) {
  Scratch s;
  s.write("t.dat", read_case("test.dat"));
  s.write("in", input);
  SurfaceRun r;
  r.result = s.run({"in", "in.out", "t.dat"});
  r.out = s.read("in.out");
  if (s.exists("sel")) r.rows = read_selected_output(s.read("sel"));
  return r;
}

// Sites of Hfo_w in an initial surface and the species that hold them.
double site_sum(const std::map<std::string, double>& row) {
  return row.at("m_Hfo_wOH") + row.at("m_Hfo_wOH2+") + row.at("m_Hfo_wO-");
}

TEST(SurfaceChemistry, InitialSurfaceBalancesSitesAndChargeFollowsGouyChapman) {
  SurfaceRun r = run_surface(std::string(SELECTED) +
                             "SOLUTION 1\n pH 7\n Na 10\n Cl 10 charge\n"
                             "SURFACE 1\n -equilibrate 1\n Hfo_wOH 2e-4 600 0.09\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Beginning of initial surface-composition calculations."), std::string::npos);
  // Solution 1, surface 1, the batch reaction of solution 1 with surface 1.
  ASSERT_EQ(r.rows.size(), 3u);
  const auto& x = r.rows[1];
  EXPECT_NEAR(site_sum(x), 2e-4, 1e-15);

  // sigma from the species equals k sqrt(mu) sinh(F psi / 2RT), with
  // F psi / 2RT = -(-F psi / RT) / 2 as printed.
  size_t block = r.out.find("Hfo           \n");
  ASSERT_NE(block, std::string::npos) << r.out;
  double charge = x.at("m_Hfo_wOH2+") - x.at("m_Hfo_wO-");
  double sigma = charge * 96493.5 / (600 * 0.09);
  double half_f_psi = -block_value(r.out, "  -F*psi/RT", block) / 2;
  double k = std::sqrt(4.6232326186399994e-5 * 298.15);
  EXPECT_NEAR(sigma, k * std::sqrt(x.at("mu")) * std::sinh(half_f_psi), 2e-3 * std::fabs(sigma));
  EXPECT_NEAR(block_value(r.out, "  Surface charge, eq", block), charge, 1e-3 * std::fabs(charge));
  // The mass action of a surface species carries the Boltzmann factor of its
  // charge: log(OH2+/OH) = log K + log a(H+) - F psi / (RT ln 10).
  EXPECT_NEAR(std::log10(x.at("m_Hfo_wOH2+") / x.at("m_Hfo_wOH")),
              7.29 + x.at("la_H+") - 2 * half_f_psi / LN10, 2e-3);

  // The surface equilibrated with solution 1 leaves it unchanged.
  const auto& s1 = r.rows[0];
  const auto& react = r.rows[2];
  EXPECT_NEAR(react.at("pH"), s1.at("pH"), 1e-8);
  EXPECT_NEAR(react.at("m_Hfo_wOH2+"), x.at("m_Hfo_wOH2+"), 1e-12);
  EXPECT_NEAR(site_sum(react), 2e-4, 1e-15);
}

TEST(SurfaceChemistry, AcidWaterLosesProtonsToSurfaceAndHydrogenIsConserved) {
  SurfaceRun r = run_surface(std::string(SELECTED) +
                             "SOLUTION 1\n pH 7\n Na 10\n Cl 10 charge\n"
                             "SURFACE 1\n -equilibrate 1\n Hfo_wOH 2e-4 600 0.09\nEND\n"
                             "SOLUTION 2\n pH 4\n Na 10\n Cl 10 charge\nUSE solution 2\nUSE surface 1\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  ASSERT_EQ(r.rows.size(), 5u);
  const auto& surface = r.rows[1];
  const auto& water = r.rows[3];
  const auto& after = r.rows[4];
  EXPECT_GT(after.at("pH"), water.at("pH") + 0.3);
  // Protons in excess of hydroxide, in solution and on the surface.
  auto solution_excess = [](const std::map<std::string, double>& row) {
    return (row.at("m_H+") - row.at("m_OH-")) * row.at("mass_H2O");
  };
  auto surface_excess = [](const std::map<std::string, double>& row) {
    return row.at("m_Hfo_wOH2+") - row.at("m_Hfo_wO-");
  };
  double before = solution_excess(water) + surface_excess(surface);
  double now = solution_excess(after) + surface_excess(after);
  EXPECT_NEAR(now, before, 1e-10);
  EXPECT_GT(surface_excess(after), surface_excess(surface) + 1e-5);
  EXPECT_NEAR(site_sum(after), 2e-4, 1e-15);
}

TEST(SurfaceChemistry, WithoutElectrostaticsMassActionHasNoPotentialTerm) {
  SurfaceRun r = run_surface(std::string(SELECTED) +
                             "SOLUTION 1\n pH 6\n Na 10\n Cl 10 charge\n"
                             "SURFACE 1\n -equilibrate 1\n -no_edl\n Hfo_wOH 2e-4\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.out;
  ASSERT_EQ(r.rows.size(), 3u);
  const auto& x = r.rows[1];
  EXPECT_NEAR(site_sum(x), 2e-4, 1e-15);
  EXPECT_NEAR(std::log10(x.at("m_Hfo_wOH2+") / x.at("m_Hfo_wOH")), 7.29 + x.at("la_H+"), 1e-8);
  EXPECT_NEAR(std::log10(x.at("m_Hfo_wO-") / x.at("m_Hfo_wOH")), -8.93 - x.at("la_H+"), 1e-8);
  // No charge-potential unknown: no potential is printed or solved for.
  EXPECT_EQ(r.out.find("psi, V"), std::string::npos);
  EXPECT_EQ(r.out.find("Hfo_CB"), std::string::npos);
  EXPECT_NE(r.out.find("Surface charge, eq"), std::string::npos);
}

struct ReaderCase {
  const char* lines;
  const char* message;
};

class SurfaceReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SurfaceReader, ReportsInputErrorAndStops) {
  SurfaceRun r = run_surface(std::string("SOLUTION 1\nSURFACE 1\n") + GetParam().lines + "END\n");
  EXPECT_EQ(r.result.exit_code, 1);
  EXPECT_NE(r.out.find(std::string("ERROR: ") + GetParam().message), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Calculations terminating due to input errors."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SurfaceReader,
    ::testing::Values(
        ReaderCase{" hfo_wOH 1e-3 600 1\n", "Expected surface name to begin with a capital letter."},
        ReaderCase{" Hfo_wOH\n", "Expected concentration of surface, mineral name, or kinetic reaction name."},
        ReaderCase{" Hfo_wOH 1.2.3\n", "Expected number of surface sites in moles."},
        ReaderCase{" Hfo_wOH Goethite eq\n", "Expected a coefficient to relate surface to mineral or kinetic reaction.\n"},
        ReaderCase{" Hfo_wOH Goethite other 0.1\n",
                   "Character string expected to be 'equilibrium_phase' or 'kinetics' to relate surface to "
                   "mineral or kinetic reaction.\n"},
        ReaderCase{" -equilibrate with\n Hfo_wOH 1e-3 600 1\n",
                   "Expected a solution number with which to equilibrate surface."},
        ReaderCase{" -bogus\n Hfo_wOH 1e-3 600 1\n", "Unknown option."},
        // Area and grams of a charge record may come from any of its sites.
        ReaderCase{" Hfo_wOH 1e-3\n", "Surface area not defined for Hfo.\n"},
        ReaderCase{" Hfo_wOH 1e-3 600\n", "Surface area not defined for Hfo.\n"},
        ReaderCase{" -no_edl\n -diffuse_layer\n Hfo_wOH 1e-3\n",
                   "Diffuse_layer and no_edl are mutually exclusive options.\n"},
        ReaderCase{" -diffuse_layer -2e-9\n Hfo_wOH 1e-3 600 1\n",
                   "Expected a diffuse-layer thickness in meters, greater than 0 and at most 1."},
        ReaderCase{" Hfo_wOH Calcite 0.1 600\n",
                   "Equilibrium_phases 1 must be defined to use surface related to mineral phase, Hfo_wOH"}));

}  // namespace
}  // namespace velquar::testing
