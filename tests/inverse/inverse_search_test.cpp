// Inverse models through the command, on problems whose answer is known by
// construction: a final water made from two waters mixed in known fractions
// with known amounts of calcite, gypsum and CO2 dissolved and of Ca
// exchanged for Na. The models printed must contain the phases used, give
// the amounts used, and close every mole balance with their adjusted data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Two waters, a final water 0.6 of the first and 0.4 of the second with
// 1 mmol calcite, 0.5 mmol gypsum and 0.8 mmol CO2 dissolved and 0.3 mmol
// Ca exchanged for 0.6 mmol Na.
const char* FORWARD = R"(PHASES
CaX2
    CaX2 = Ca+2 + 2 X-
    -log_k 0
NaX
    NaX = Na+ + X-
    -log_k 0
SOLUTION 1 recharge
    pH 7.5
    Ca 1.0
    Na 0.5
    Cl 0.6
    C 2.0 charge
    S 0.2
SOLUTION 2 older water
    pH 7.2
    Ca 2.0
    Na 3.0
    Cl 3.2
    C 3.0 charge
    S 1.0
END
MIX 1
    1 0.6
    2 0.4
REACTION 1
    Calcite 1.0
    Gypsum 0.5
    CO2 0.8
    CaX2 -0.3
    NaX 0.6
    1 mmol
SAVE solution 3
END
SELECTED_OUTPUT
    -file sel
    -reset false
END
)";

const std::map<std::string, double> KNOWN = {
    {"Calcite", 1.0e-3}, {"Gypsum", 0.5e-3}, {"CO2(g)", 0.8e-3}, {"CaX2", -0.3e-3}, {"NaX", 0.6e-3}};

// Element composition of the phases of these problems.
const std::map<std::string, std::map<std::string, double>> STOICHIOMETRY = {
    {"Calcite", {{"Ca", 1}, {"C(4)", 1}}}, {"Gypsum", {{"Ca", 1}, {"S(6)", 1}}},
    {"CO2(g)", {{"C(4)", 1}}},             {"CaX2", {{"Ca", 1}}},
    {"NaX", {{"Na", 1}}},                  {"Halite", {{"Na", 1}, {"Cl", 1}}},
    {"Siderite", {{"C(4)", 1}}}};

struct Model {
  std::map<int, std::map<std::string, double>> adjusted;  // by solution: Input+Delta of each balance
  std::map<int, double> fraction, fraction_min, fraction_max;
  std::map<std::string, std::vector<double>> transfer;  // transfer, minimum, maximum
  bool minimal = false;
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The models printed in an output file.
std::vector<Model> printed_models(const std::string& out) {
  std::vector<Model> models;
  std::istringstream in(out);
  std::string line;
  Model m;
  int solution = 0;
  enum { NONE, DATA, FRACTIONS, PHASES } part = NONE;
  while (std::getline(in, line)) {
    std::vector<std::string> w = words(line);
    if (line.rfind("Solution fractions:", 0) == 0) {
      part = FRACTIONS;
    } else if (line.rfind("Solution ", 0) == 0 && line.find(':') != std::string::npos) {
      solution = std::atoi(line.c_str() + 9);
      part = DATA;
    } else if (line.rfind("Phase mole transfers:", 0) == 0) {
      part = PHASES;
    } else if (line.rfind("Redox mole transfers:", 0) == 0) {
      part = NONE;
    } else if (line.find("Model contains minimum number of phases.") != std::string::npos) {
      m.minimal = true;
    } else if (line.rfind("=====", 0) == 0) {
      models.push_back(m);
      m = Model{};
      part = NONE;
    } else if (part == DATA && w.size() == 6 && w[2] == "+") {
      m.adjusted[solution][w[0]] = std::strtod(w[5].c_str() + (w[5][0] == '=' ? 1 : 0), nullptr);
    } else if (part == DATA && w.size() == 5 && w[3].rfind("=", 0) == 0) {
      m.adjusted[solution][w[0]] = std::strtod(w[3].c_str() + 1, nullptr);
    } else if (part == FRACTIONS && w.size() == 5 && w[0] == "Solution") {
      int n = std::atoi(w[1].c_str());
      m.fraction[n] = std::strtod(w[2].c_str(), nullptr);
      m.fraction_min[n] = std::strtod(w[3].c_str(), nullptr);
      m.fraction_max[n] = std::strtod(w[4].c_str(), nullptr);
    } else if (part == PHASES && w.size() == 5) {
      m.transfer[w[0]] = {std::strtod(w[1].c_str(), nullptr), std::strtod(w[2].c_str(), nullptr),
                          std::strtod(w[3].c_str(), nullptr)};
    }
  }
  return models;
}

struct Outcome {
  RunResult run;
  std::string out, sel;
  std::vector<Model> models;
};

Outcome run_inverse(const std::string& inverse_block) {
  Scratch s;
  s.write("in", std::string(FORWARD) + inverse_block);
  s.write("test.dat", read_case("test.dat"));
  Outcome o;
  o.run = s.run({"in", "out", "test.dat"});
  o.out = s.read("out");
  if (s.exists("sel")) o.sel = s.read("sel");
  o.models = printed_models(o.out);
  return o;
}

std::string block(const std::string& options, const std::string& phases) {
  return "INVERSE_MODELING 1\n    -solutions 1 2 3\n    -uncertainty 0.02\n"
         "    -balances\n        Ca\n        Na\n        Cl\n        S\n        Alkalinity\n" +
         options + "    -phases\n" + phases + "END\n";
}
const char* FIVE_PHASES = "        Calcite\n        Gypsum\n        CO2(g)\n        CaX2\n        NaX\n";

// Every balance of the model closes with its adjusted data: the mixed
// initial waters plus the phases give the final water.
void expect_balances_close(const Model& m) {
  for (const char* element : {"Ca", "Na", "Cl", "S(6)", "C(4)"}) {
    double sum = 0;
    for (int s : {1, 2}) sum += m.fraction.at(s) * (m.adjusted.count(s) ? m.adjusted.at(s).at(element) : 0.0);
    for (const auto& [phase, t] : m.transfer) {
      auto it = STOICHIOMETRY.at(phase).find(element);
      if (it != STOICHIOMETRY.at(phase).end()) sum += it->second * t[0];
    }
    EXPECT_NEAR(sum, m.adjusted.at(3).at(element), 2e-6) << element;
  }
}

TEST(InverseSearch, MinimalModelHasThePhasesAndAmountsUsed) {
  Outcome o = run_inverse(block("", FIVE_PHASES));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  ASSERT_EQ(o.models.size(), 1u) << o.out;
  const Model& m = o.models[0];
  EXPECT_TRUE(m.minimal);
  EXPECT_NEAR(m.fraction.at(1), 0.6, 0.02);
  EXPECT_NEAR(m.fraction.at(2), 0.4, 0.02);
  EXPECT_EQ(m.fraction.at(3), 1.0);
  ASSERT_EQ(m.transfer.size(), KNOWN.size());
  for (const auto& [phase, amount] : KNOWN) EXPECT_NEAR(m.transfer.at(phase)[0], amount, 0.02 * 4e-3) << phase;
  expect_balances_close(m);
  EXPECT_NE(o.out.find("\tNumber of minimal models found: 1\n"), std::string::npos);
}

TEST(InverseSearch, EveryPrintedModelClosesItsBalances) {
  // Halite opens models that replace the first water's chloride.
  Outcome o = run_inverse(block("", std::string(FIVE_PHASES) + "        Halite\n"));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  ASSERT_GE(o.models.size(), 2u) << o.out;
  for (const Model& m : o.models) expect_balances_close(m);
}

TEST(InverseSearch, UnneededPhaseStaysOutOfTheMinimalModel) {
  Outcome o = run_inverse(block("", std::string(FIVE_PHASES) + "        Siderite\n"));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  bool found = false;
  for (const Model& m : o.models) {
    if (!m.minimal) continue;
    found = true;
    EXPECT_EQ(m.transfer.count("Siderite"), 0u);
    EXPECT_EQ(m.transfer.size(), KNOWN.size());
  }
  EXPECT_TRUE(found) << o.out;
}

TEST(InverseSearch, RangesBracketTheAmountsUsed) {
  Outcome o = run_inverse(block("    -range\n", FIVE_PHASES));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  ASSERT_EQ(o.models.size(), 1u) << o.out;
  const Model& m = o.models[0];
  for (const auto& [phase, amount] : KNOWN) {
    const std::vector<double>& t = m.transfer.at(phase);
    EXPECT_LE(t[1], amount) << phase;
    EXPECT_GE(t[2], amount) << phase;
    EXPECT_LT(t[1], t[2]) << phase;
  }
  EXPECT_LE(m.fraction_min.at(1), 0.6);
  EXPECT_GE(m.fraction_max.at(1), 0.6);
  EXPECT_EQ(m.fraction_min.at(3), 1.0);
  EXPECT_EQ(m.fraction_max.at(3), 1.0);
}

TEST(InverseSearch, MinimalOptionPrintsOnlyMinimalModels) {
  Outcome o = run_inverse(block("    -minimal\n", std::string(FIVE_PHASES) + "        Halite\n"));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  ASSERT_FALSE(o.models.empty());
  for (const Model& m : o.models) EXPECT_TRUE(m.minimal);
}

TEST(InverseSearch, ForcedPhaseIsInEveryModel) {
  // Halite forced: only models with halite are tested and printed.
  Outcome o = run_inverse(block("", std::string(FIVE_PHASES) + "        Halite force\n"));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  ASSERT_FALSE(o.models.empty()) << o.out;
  for (const Model& m : o.models) EXPECT_EQ(m.transfer.count("Halite"), 1u);
}

TEST(InverseSearch, ZeroPhUncertaintyLeavesPhUnadjusted) {
  Outcome o = run_inverse(block("    -balances\n        ph 0\n", FIVE_PHASES));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  ASSERT_FALSE(o.models.empty()) << o.out;
  EXPECT_EQ(o.out.find("Computing delta pH/uncertainty"), std::string::npos);
  for (const Model& m : o.models) {
    if (m.adjusted.count(1)) {
      EXPECT_DOUBLE_EQ(m.adjusted.at(1).at("pH"), 7.5);
    }
    if (m.adjusted.count(2)) {
      EXPECT_DOUBLE_EQ(m.adjusted.at(2).at("pH"), 7.2);
    }
  }
}

TEST(InverseSearch, NoFeasibleModelIsReportedNotAnError) {
  // Only gypsum, which cannot make up the calcium and carbon.
  Outcome o = run_inverse(block("    -uncertainty 0.001\n", "        Gypsum\n"));
  EXPECT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_TRUE(o.models.empty());
  EXPECT_NE(o.out.find("Post_mortem examination of inverse modeling:"), std::string::npos);
  EXPECT_NE(o.out.find("\tNumber of models found: 0\n"), std::string::npos);
}

TEST(InverseSearch, MoreThanThirtyTwoPhasesAndSolutions) {
  // 34 phases, all of which can only dissolve halite-like salt while the
  // final water has less sodium than the mixture: nothing is feasible, and
  // every subset of the full set is known to be infeasible at once. The
  // 2^34 subsets that may be tested are allowed by -max_models.
  std::string phases_block = "PHASES\n";
  std::string phases;
  for (int i = 0; i < 34; ++i) {
    phases_block += "Salt" + std::to_string(i) + "\n    NaCl = Na+ + Cl-\n    -log_k 0\n";
    phases += "        Salt" + std::to_string(i) + " dis\n";
  }
  Outcome o = run_inverse(phases_block + block("    -uncertainty 0.001\n    -max_models 1e12\n", phases));
  EXPECT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_TRUE(o.models.empty());
  EXPECT_NE(o.out.find("\tNumber of infeasible sets of phases saved: 1\n"), std::string::npos) << o.out;
}

TEST(InverseSearch, SelectedOutputRowPerModel) {
  Outcome o = run_inverse(block("    -range\n", FIVE_PHASES));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  std::istringstream in(o.sel);
  std::string line, heading, row;
  while (std::getline(in, line))
    if (line.find("Sum_resid") != std::string::npos) {
      heading = line;
      std::getline(in, row);
    }
  ASSERT_FALSE(heading.empty()) << o.sel;
  std::vector<std::string> h, v;
  std::string field;
  for (std::istringstream hs(heading); std::getline(hs, field, '\t');) h.push_back(field);
  for (std::istringstream vs(row); std::getline(vs, field, '\t');) v.push_back(field);
  // Three summary numbers, then value, minimum and maximum of 3 solutions and 5 phases.
  ASSERT_EQ(h.size(), 3u + 3 * 3 + 3 * 5);
  ASSERT_EQ(v.size(), h.size());
  EXPECT_EQ(h[3], "      Soln 1");
  EXPECT_EQ(h[12], "     Calcite");
  EXPECT_EQ(h[13], "         min");
  EXPECT_NEAR(std::strtod(v[3].c_str(), nullptr), 0.6, 0.02);
  EXPECT_NEAR(std::strtod(v[12].c_str(), nullptr), 1e-3, 1e-4);
}

TEST(InverseSearch, PrintOffStillWritesSelectedOutput) {
  Outcome o = run_inverse("PRINT\n    -inverse false\n" + block("", FIVE_PHASES));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.screen;
  EXPECT_TRUE(o.models.empty());
  EXPECT_EQ(o.out.find("Summary of inverse modeling:"), std::string::npos);
  size_t heading = o.sel.find("   Sum_resid\t");
  ASSERT_NE(heading, std::string::npos) << o.sel;
  std::istringstream rows(o.sel.substr(heading));
  std::string line;
  std::getline(rows, line);
  ASSERT_TRUE(std::getline(rows, line));
  std::vector<double> v;
  std::istringstream fields(line);
  for (std::string f; std::getline(fields, f, '\t');) v.push_back(std::strtod(f.c_str(), nullptr));
  ASSERT_EQ(v.size(), 3u + 3 * 3 + 3 * 5);
  // Without ranges the minimum and maximum columns are 0.
  for (size_t i = 3; i < v.size(); i += 3) {
    EXPECT_EQ(v[i + 1], 0.0) << i;
    EXPECT_EQ(v[i + 2], 0.0) << i;
  }
}

// The subsets a search may test are counted before it starts: past
// -max_models (2^20 by default) it is refused with the count; a water
// listed twice, which would double the subsets, is an input error.
TEST(InverseSearch, SearchesPastTheLimitOfModelsAreRefusedWithTheirCount) {
  const std::string waters = "SOLUTION 1-40\n pH 7.5\n Ca 1\n Cl 2 charge\n C 2\nEND\n";  // lines 1-6
  const std::string four_phases = " -phases\n  Calcite\n  Halite\n  CO2(g)\n  Gypsum\n";
  struct Case {
    std::string block;  // from line 7
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {" -solutions 1 2\n" + four_phases + " -max_models 15\n", 1,
       "in:7: ERROR: Inverse 1: the search would test up to 16 models (1 initial solutions, 4 phases), more than the "
       "limit of 15; raise it with -max_models in INVERSE_MODELING, or use fewer solutions and phases."},
      {" -solutions 1 2\n" + four_phases + " -max_models 16\n", 0, "Summary of inverse modeling:"},
      {" -solutions 1 2 3\n -force_solutions true false\n -phases\n  Calcite force\n  Halite\n  CO2(g)\n  Gypsum\n"
       " -max_models 15\n",
       1,
       "the search would test up to 16 models (2 initial solutions, 4 phases), more than the limit of 15;"},
      {" -solutions 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 "
       "35 36 37 38 39 40\n",
       1, "the search would test up to 549755813887 models (39 initial solutions, 0 phases), more than the limit of "
          "1048576;"},
      {" -solutions 1 2 1\n", 1, "in:8: ERROR: Solution 1 is listed twice in -solutions."},
      {" -solutions 1 2\n -solutions 2\n", 1, "in:9: ERROR: Solution 2 is listed twice in -solutions."},
      {" -solutions 1 2\n -max_models 0\n", 1, "in:9: ERROR: Expected a positive whole number of models for -max_models."},
      {" -solutions 1 2\n -max_models 2.5\n", 1, "in:9: ERROR: Expected a positive whole number of models for -max_models."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Scratch s;
    s.write("velquar.dat", read_case("test.dat"));
    s.write("in", waters + "INVERSE_MODELING 1\n" + c.block + "END\n");
    RunResult r = s.run({"in"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
    const std::string shown = c.exit_code == 0 ? s.read("in.out") : r.screen;
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    EXPECT_LT(s.read("in.out").size(), 1000000u);
  }
}

}  // namespace
}  // namespace velquar::testing
