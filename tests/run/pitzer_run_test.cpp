// The Pitzer activity model as a user meets it: the PITZER block's errors,
// the model chosen by the database, the osmotic coefficient in the output,
// the selected output and BASIC, its convergence, and its warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

const std::string CASES = std::string(VELQUAR_TEST_DIR) + "/cases/";
const std::string BUNDLED = std::string(VELQUAR_TEST_DIR) + "/../database/";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

RunResult run_input(Scratch& s, const std::string& input, const std::string& database) {
  s.write("in", input);
  return s.run({"in", "in.out", database});
}

// The iterations printed in the description of each solution.
std::vector<int> iterations(const std::string& out) {
  std::vector<int> list;
  const std::string key = "Iterations  = ";
  for (size_t p = out.find(key); p != std::string::npos; p = out.find(key, p + 1))
    list.push_back(std::stoi(out.substr(p + key.size())));
  return list;
}

TEST(PitzerBlock, ErrorsNameTheLineAndStopTheRun) {
  struct Case {
    const char* name;
    const char* block;   // lines after "PITZER" on line 1
    const char* screen;  // the message, whole
  };
  const Case cases[] = {
      {"unknown option", "-B9\n Na+ Cl- 0.1\n", "in:2: ERROR: Unknown option. (did you mean -b0?)"},
      {"data before an option", " Na+ Cl- 0.1\n", "in:2: ERROR: Unknown input in PITZER keyword."},
      {"no number", "-B0\n Na+ Cl-\n", "in:3: ERROR: PITZER -B0: expected 1 to 5 numbers."},
      {"too many numbers", "-B1\n Na+ Cl- 1 2 3 4 5 6\n", "in:3: ERROR: PITZER -B1: expected 1 to 5 numbers."},
      {"too many after gm89", "-B0\n Na+ Cl- gm89 1 2 3 4 5 6 7 8 9\n",
       "in:3: ERROR: PITZER -B0: expected 1 to 8 numbers after gm89."},
      {"not a number", "-C0\n Na+ Cl- 0.1x\n", "in:3: ERROR: PITZER -C0: expected a number, 0.1x."},
      {"too few species", "-PSI\n Na+ Cl- 0.1\n", "in:3: ERROR: PITZER -PSI: expected 3 species, then the value."},
      {"given twice", "-B0\n Na+ Cl- 0.1\n Cl- Na+ 0.2\n",
       "in:4: ERROR: PITZER -B0: parameter given twice, Cl- Na+ (first at line 3)."},
      {"unknown species", "-THETA\n Na+ Xx+ 0.1\n",
       "in:3: ERROR: PITZER -THETA: Xx+ is not an aqueous species of SOLUTION_SPECIES."},
      {"charges that do not fit", "-B0\n Na+ Ca+2 0.1\n",
       "in:3: ERROR: PITZER -B0: Na+ Ca+2: expected a cation and an anion."},
      {"neutral species missing", "-LAMBDA\n Na+ Cl- 0.1\n",
       "in:3: ERROR: PITZER -LAMBDA: Na+ Cl-: expected a neutral species and an ion or another neutral species."},
      {"alphas of the 8-term form", "-ALPHAS\n Ca+2 SO4-2 gm89 1\n",
       "in:3: ERROR: PITZER -ALPHAS: alphas are constants, the 8-term form does not apply."},
      {"bound without its number", "-B2\n Ca+2 SO4-2 gm89 -129 0.4 at_most\n",
       "in:3: ERROR: PITZER -B2: at_most needs a number after it."},
      {"bound that is no number", "-B0\n Na+ Cl- 0.1 at_least nan\n",
       "in:3: ERROR: PITZER -B0: at_least needs a number after it."},
      {"bound given twice", "-B0\n Na+ Cl- 0.1 at_most 1 at_most 2\n",
       "in:3: ERROR: PITZER -B0: at_most given twice."},
      {"bounds crossed", "-B0\n Na+ Cl- 0.1 at_most 0 at_least 0.5\n",
       "in:3: ERROR: PITZER -B0: at_least 0.5 is above at_most 0."},
      {"number after a bound", "-B0\n Na+ Cl- 0.1 at_most 1 2\n",
       "in:3: ERROR: PITZER -B0: expected at_most or at_least after the numbers, 2."},
      {"bounded alphas", "-ALPHAS\n Ca+2 SO4-2 1.4 12 at_most 2\n",
       "in:3: ERROR: PITZER -ALPHAS: alphas are constants, at_most does not apply."},
      {"bad range", "-temperature_range 50 25\n",
       "in:2: ERROR: PITZER -TEMPERATURE_RANGE: expected two temperatures in degrees Celsius, the lower first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    RunResult r = run_input(s, std::string("PITZER\n") + c.block + "SOLUTION 1\nEND\n", CASES + "pitzer_test.dat");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.screen.find(std::string(c.screen) + "\n"), std::string::npos) << r.screen;
    EXPECT_EQ(s.read("in.out").find("Description of solution"), std::string::npos);
  }
}

TEST(PitzerBlock, SpeciesInEitherOrderAndALaterBlockReplacesAParameter) {
  // Cl- Na+ is the pair Na+ Cl-; the input's block replaces the database's
  // NaCl beta0, which changes the activity coefficients.
  Scratch s;
  const std::string solution = "SOLUTION 1\n units mol/kgw\n Na 1\n Cl 1\nSELECTED_OUTPUT\n -file s.sel\n"
                               " -activities Na+\n -osmotic\nEND\n";
  ASSERT_EQ(run_input(s, solution, CASES + "pitzer_test.dat").exit_code, 0);
  const double before = read_selected_output(s.read("s.sel")).at(0).at("la_Na+");
  RunResult r = run_input(s, "PITZER\n-B0\n Cl- Na+ 0.2\n" + solution, CASES + "pitzer_test.dat");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  const double after = read_selected_output(s.read("s.sel")).at(0).at("la_Na+");
  EXPECT_GT(after, before + 0.02);
}

TEST(PitzerBlock, BoundsHoldAParameterToThemAtEveryTemperature) {
  // NaCl beta0 of 0.2 at 25 degC rising by 0.01 per degree, bounded: the
  // water is the same as with the constant the bound or the function gives.
  Scratch s;
  const auto la_na = [&](const std::string& numbers, int temp) {
    const std::string input = "PITZER\n-B0\n Na+ Cl- " + numbers + "\nSOLUTION 1\n temp " + std::to_string(temp) +
                              "\n units mol/kgw\n Na 1\n Cl 1\nSELECTED_OUTPUT\n -file s.sel\n -activities Na+\nEND\n";
    RunResult r = run_input(s, input, CASES + "pitzer_test.dat");
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    return read_selected_output(s.read("s.sel")).at(0).at("la_Na+");
  };
  const std::string rising = "0.2 0 0 0.01";
  EXPECT_NEAR(la_na(rising + " at_most 0.2", 25), la_na(rising, 25), 1e-12);
  EXPECT_NEAR(la_na(rising + " at_most 0.2", 50), la_na("0.2", 50), 1e-12);
  EXPECT_GT(la_na(rising, 50), la_na("0.2", 50) + 0.05);
  EXPECT_NEAR(la_na(rising + " AT_LEAST 0.3 at_most 1", 25), la_na("0.3", 25), 1e-12);
}

// What the model gives a 1 mol/kgw NaCl water, against the ion-association
// model of the same water: at 25 degC the mean activity coefficient of NaCl
// is 0.657 and its osmotic coefficient 0.936 (Robinson and Stokes); the
// water activity follows from the osmotic coefficient.
TEST(PitzerModel, DatabaseWithTheBlockUsesItForEveryAqueousSpecies) {
  const std::string input =
      "SOLUTION 1\n units mol/kgw\n Na 1\n Cl 1\nSELECTED_OUTPUT\n -file s.sel\n -molalities Na+ Cl-\n"
      " -activities Na+ Cl-\n -osmotic\nUSER_PUNCH\n -headings osm\n 10 PUNCH OSMOTIC\nEND\n";
  Scratch s;
  RunResult r = run_input(s, input, CASES + "pitzer_test.dat");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  auto row = read_selected_output(s.read("s.sel")).at(0);
  const double ln_gamma_mean =
      0.5 * ((row["la_Na+"] - std::log10(row["m_Na+"])) + (row["la_Cl-"] - std::log10(row["m_Cl-"]))) * M_LN10;
  EXPECT_NEAR(std::exp(ln_gamma_mean), 0.657, 0.005);
  EXPECT_NEAR(row["osmotic"], 0.936, 0.005);
  EXPECT_DOUBLE_EQ(row["osm"], row["osmotic"]);
  // ln a_w = -phi M_w sum(m)
  const std::string out = s.read("in.out");
  const std::string aw_key = "Activity of water  = ";
  const size_t aw_at = out.find(aw_key);
  ASSERT_NE(aw_at, std::string::npos);
  EXPECT_NEAR(std::stod(out.substr(aw_at + aw_key.size())),
              std::exp(-row["osmotic"] * 0.01801528 * (row["m_Na+"] + row["m_Cl-"])), 6e-4);
  EXPECT_NE(out.find("Osmotic coefficient  =   0.93"), std::string::npos);
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << "no Davies warning beyond mu 1";

  // The same water with the ion-association database: no osmotic
  // coefficient printed, 0 in the column and from OSMOTIC.
  Scratch t;
  ASSERT_EQ(run_input(t, input, BUNDLED + "velquar.dat").exit_code, 0);
  auto plain = read_selected_output(t.read("s.sel")).at(0);
  EXPECT_EQ(plain["osmotic"], 0);
  EXPECT_EQ(plain["osm"], 0);
  EXPECT_EQ(t.read("in.out").find("Osmotic coefficient"), std::string::npos);
}

// Seawater evaporated step by step, each step in about as many iterations
// as the ion-association model takes and without retries: the brine
// precipitates gypsum, then halite, each at equilibrium.
TEST(PitzerModel, BrinesConvergeAndPhasesReachEquilibrium) {
  Scratch s;
  const std::string input =
      "SOLUTION 2\n units ppm\n pH 8.22\n Ca 412.3\n Mg 1291.8\n Na 10768.0\n K 399.1\n Cl 19353.0\n"
      " S(6) 2712.0 as SO4\n Alkalinity 141.682 as HCO3\nEND\n"
      "USE solution 2\nEQUILIBRIUM_PHASES 1\n Halite 0 0\n Gypsum 0 0\nREACTION 1\n H2O -1\n 52 moles in 13 steps\n"
      "SELECTED_OUTPUT\n -file s.sel\n -si Halite Gypsum\n -equilibrium_phases Halite Gypsum\n -osmotic\nEND\n";
  RunResult r = run_input(s, input, BUNDLED + "pitzer.dat");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(r.screen.find("WARNING"), std::string::npos) << r.screen;
  for (int n : iterations(s.read("in.out"))) EXPECT_LE(n, 15);
  auto rows = read_selected_output(s.read("s.sel"));
  ASSERT_EQ(rows.size(), 13u);
  const auto& last = rows.back();
  EXPECT_GT(last.at("Gypsum"), 0);
  EXPECT_GT(last.at("Halite"), 0);
  EXPECT_NEAR(last.at("si_Halite"), 0, 1e-6);
  EXPECT_NEAR(last.at("si_Gypsum"), 0, 1e-6);
  EXPECT_GT(last.at("osmotic"), rows[0].at("osmotic"));
}

TEST(PitzerModel, SeawaterSpeciatesInAFewIterations) {
  const std::string input =
      "SOLUTION 1\n units ppm\n pH 8.22\n Ca 412.3\n Mg 1291.8\n Na 10768.0\n K 399.1\n Cl 19353.0\n"
      " S(6) 2712.0 as SO4\n Alkalinity 141.682 as HCO3\nSELECTED_OUTPUT\n -file s.sel\n -osmotic\n"
      " -charge_balance\nEND\n";
  Scratch s;
  RunResult r = run_input(s, input, BUNDLED + "pitzer.dat");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  std::vector<int> pitzer = iterations(s.read("in.out"));
  Scratch t;
  ASSERT_EQ(run_input(t, input, BUNDLED + "velquar.dat").exit_code, 0);
  std::vector<int> plain = iterations(t.read("in.out"));
  ASSERT_EQ(pitzer.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_LE(pitzer[0], 4 * plain[0] + 5);
  // The osmotic coefficient of seawater is about 0.90.
  EXPECT_NEAR(read_selected_output(s.read("s.sel")).at(0).at("osmotic"), 0.90, 0.02);
}

// A brine solved again from its own result (a mix of it alone) starts from
// activities that hold already: it needs only a few iterations, with the
// same composition; more would show a start that loses them, or broken
// derivatives.
TEST(PitzerModel, BrineSolvedAgainFromItsResultTakesFewIterations) {
  const std::string input =
      "SOLUTION 1\n units mol/kgw\n Na 5.0\n Mg 1.5\n K 0.3\n Ca 0.02\n Cl 7.5\n S(6) 0.6\n pH 7 charge\n"
      "SAVE solution 1\nSELECTED_OUTPUT\n -file s.sel\n -activities Mg+2 SO4-2 H2O\nEND\n"
      "MIX 1\n 1 1.0\nSAVE solution 2\nEND\nMIX 2\n 2 1.0\nEND\n";
  Scratch s;
  RunResult r = run_input(s, input, BUNDLED + "pitzer.dat");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<int> counts = iterations(s.read("in.out"));
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_LE(counts[1], 4);
  EXPECT_LE(counts[2], 4);
  const auto rows = read_selected_output(s.read("s.sel"));
  ASSERT_EQ(rows.size(), 3u);
  for (const char* a : {"la_Mg+2", "la_SO4-2", "la_H2O"})
    for (size_t k = 1; k < rows.size(); ++k) EXPECT_NEAR(rows[k].at(a), rows[0].at(a), 1e-6) << a;
}

TEST(PitzerModel, TemperatureOutsideTheRangeIsWarnedOncePerRun) {
  const std::string warning = "is outside the range of the Pitzer parameters of the database, 25 to 25 degC";
  Scratch s;
  RunResult r = run_input(s, "SOLUTION 1\n temp 25\n Na 10\n Cl 10\nEND\n", CASES + "pitzer_test.dat");
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(count(r.screen, warning), 0u) << r.screen;
  r = run_input(s,
                "SOLUTION 1\n temp 60\n Na 10\n Cl 10\nEND\nSOLUTION 2\n temp 80\n Na 10\n Cl 10\nEND\n"
                "USE solution 1\nREACTION_TEMPERATURE\n 30 50 in 3\nEND\n",
                CASES + "pitzer_test.dat");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(count(r.screen, warning), 1u) << r.screen;
  EXPECT_NE(r.screen.find("in:1: WARNING: Temperature 60 degC " + warning), std::string::npos) << r.screen;

  // The cells of a column on several threads add none.
  s.write("column", "SOLUTION 0\n temp 60\n Na 100\n Cl 100\nSOLUTION 1-6\n temp 60\n Na 10\n Cl 10\n"
                    "TRANSPORT\n -cells 6\n -shifts 3\nEND\n");
  r = s.run({"--threads", "3", "column", "column.out", CASES + "pitzer_test.dat"});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(count(r.screen, warning), 1u) << r.screen;
}

TEST(PitzerModel, ExplicitDiffuseLayerIsAnInputError) {
  Scratch s;
  RunResult r = run_input(
      s,
      "SURFACE_MASTER_SPECIES\n Hfo_w Hfo_wOH\nSURFACE_SPECIES\n Hfo_wOH = Hfo_wOH\n"
      "SOLUTION 1\n Na 10\n Cl 10\nSURFACE 1\n Hfo_wOH 0.001 600 1\n -diffuse_layer\n -equilibrate 1\nEND\n",
      CASES + "pitzer_test.dat");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.screen.find("in:8: ERROR: Surface 1: the explicit diffuse layer (-diffuse_layer) cannot be calculated "
                          "with the Pitzer activity model of the database."),
            std::string::npos)
      << r.screen;
}

}  // namespace
}  // namespace velquar::testing
