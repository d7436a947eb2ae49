// Inputs made of random words of the input language, through the command:
// every run ends with the closing heading or with a stop, exit code 0 or 1.
#include <gtest/gtest.h>

#include <random>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Feeds the command 60 inputs strung together from a fixed list of words, and judges each run by
// its exit code and by the last characters of its output file. The words, line breaks among them,
// are drawn by a generator with a fixed seed, so a failing round comes back on the next run. One
// scratch folder serves all rounds, with the database written once before the loop.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(RandomInput, EveryRunEndsWithItsClosingOrAStop) {
  const char* words[] = {
      "SOLUTION",  "SOLUTION 1-3", "END", "EQUILIBRIUM_PHASES", "REACTION", "MIX", "SAVE solution 2", "USE solution 1",
      "EXCHANGE",  "SURFACE", "GAS_PHASE", "REACTION_TEMPERATURE", "SELECTED_OUTPUT", "USER_PUNCH", "KNOBS", "PRINT",
      "-temp",     "-units", "mmol/kgw", "pH", "pe", "Ca", "Na", "Cl", "C", "S(6)", "Fe(2)", "Alkalinity", "charge",
      "Calcite",   "Gypsum", "CO2(g)", "X", "Hfo_wOH", "-equilibrate", "1", "0", "-1", "2.5", "1e300", "-300", "nan",
      "in",        "steps", "as", "HCO3", "(", ")", "Ca(CO3", "10 PUNCH TOT(\"Ca\")", "-file sel.out", "-totals Ca",
      "\n",        "\n",    "\n ", "\n ", "\n  "};
  std::mt19937 rng(2026);
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  for (int round = 0; round < 60; ++round) {
    std::string input;
    // n is drawn once, in the initializer, and lies between 5 and 64 words.
    for (int i = 0, n = 5 + static_cast<int>(rng() % 60); i < n; ++i) {
      input += words[rng() % std::size(words)];
      input += ' ';
    }
    // The line break ends whatever line the random words left open, so END stands on a line of its
    // own.
    s.write("in", input + "\nEND\n");
    RunResult r = s.run({"in", "in.out"});
    const std::string out = s.read("in.out");
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << "\n" << input;
    if (r.exit_code == 0) EXPECT_TRUE(ends_with(out, "End of run.\n-----------\n\n")) << input << "\n" << out;
    else EXPECT_TRUE(ends_with(out, "Stopping.\n")) << input << "\n" << out;
  }
}

}  // namespace
}  // namespace velquar::testing
