// Time of an inverse-model search: two initial waters, a final water and 12
// phases (4,096 subsets of phases for each set of waters), with the number
// of models tested and of L1 solves. The search time is the time of the
// whole run less that of the same run without the INVERSE_MODELING block.
//
//   bench_inverse_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/program.h"

namespace {

const char* FORWARD = R"(PRINT
    -status false
PHASES
CaX2
    CaX2 = Ca+2 + 2 X-
    -log_k 0
NaX
    NaX = Na+ + X-
    -log_k 0
SOLUTION 1 recharge
    pH 7.6
    Ca 1.2
    Mg 0.4
    Na 0.6
    K 0.05
    Cl 0.7
    C 2.4 charge
    S 0.3
    Si 0.15
SOLUTION 2 brackish water
    pH 7.2
    Ca 3.0
    Mg 1.5
    Na 8.0
    K 0.3
    Cl 9.0
    C 3.5 charge
    S 1.5
    Si 0.3
END
MIX 1
    1 0.7
    2 0.3
REACTION 1
    Calcite 0.8
    Dolomite 0.3
    Gypsum 0.6
    CO2 0.5
    CaX2 -0.4
    NaX 0.8
    1 mmol
SAVE solution 3
END
)";

const char* INVERSE = R"(INVERSE_MODELING 1
    -solutions 1 2 3
    -uncertainty 0.03
    -balances
        Ca
        Mg
        Na
        K
        Cl
        S
        Si
        Alkalinity
    -phases
        Calcite
        Aragonite
        Dolomite
        Gypsum
        Anhydrite
        Halite
        Sylvite
        CO2(g)
        CaX2
        NaX
        Quartz
        Celestite
END
)";

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds of one whole run of the input.
double timed_run(const std::string& input, const std::string& database, velquar::search_counts* counts) {
  velquar::Run run;
  auto start = std::chrono::steady_clock::now();
  std::string out = velquar::run_text(run, input, database);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (counts != nullptr) *counts = run.inverses.last_search;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string database = read_file(std::string(VELQUAR_DATABASE_DIR) + "/velquar.dat");
  if (database.empty()) {
    std::fprintf(stderr, "cannot read the bundled database\n");
    return 1;
  }
  std::vector<double> whole, forward;
  velquar::search_counts counts;
  for (int r = 0; r < runs; ++r) {
    whole.push_back(timed_run(std::string(FORWARD) + INVERSE, database, &counts));
    forward.push_back(timed_run(FORWARD, database, nullptr));
  }
  const double search = median(whole) - median(forward);
  std::printf("inverse search, 2 initial waters and 12 phases (%d runs)\n", runs);
  std::printf("  models tested %ld, cl1 calls %ld, models found %d, minimal %d, infeasible sets %d\n",
              counts.models_tested, counts.cl1_calls, counts.models, counts.minimal_models, counts.infeasible_sets);
  std::printf("  median whole run %.2f ms, without the search %.2f ms, search %.2f ms (%.1f us per cl1 call)\n",
              1e3 * median(whole), 1e3 * median(forward), 1e3 * search,
              counts.cl1_calls > 0 ? 1e6 * search / static_cast<double>(counts.cl1_calls) : 0.0);
  return 0;
}
