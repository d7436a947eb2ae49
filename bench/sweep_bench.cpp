// The sweep of plausible problems (tests/sweep/problems.h) at scale: runs
// problems 0 to N-1 (N = 12000 unless given) in process, one after the
// other, and reports the converged fraction of each family, how the others
// stopped, and the time per problem.
//
//   build/bench_sweep_bench [N [SEED]]   (run from the top of a clone, or
//                                         with VELQUAR_DATABASE set)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sweep/problems.h"

using namespace velquar::sweep;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 12000;
  const std::uint32_t seed = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : default_seed;
  const char* env = std::getenv("VELQUAR_DATABASE");
  const velquar::Database db = velquar::Database::from_file(env != nullptr ? env : "database/velquar.dat");

  struct tally {
    int all = 0, converged = 0, plain = 0, reasoned = 0, input = 0;
    std::vector<double> ms;
  };
  std::map<int, tally> families;
  std::map<std::string, int> plain_kinds;  // the first unconverged equation, without its numbers
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < count; ++n) {
    const problem p = make_problem(n, seed);
    const auto t0 = std::chrono::steady_clock::now();
    const outcome o = solve(p, db);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    tally& t = families[static_cast<int>(p.kind)];
    ++t.all;
    t.ms.push_back(ms);
    if (o.converged) ++t.converged;
    else if (o.input_error) ++t.input;
    else if (o.plain_nonconvergence) ++t.plain;
    else ++t.reasoned;
    if (!o.converged && o.plain_nonconvergence) {
      std::string key = o.message.substr(0, o.message.find("converged"));
      key.erase(0, key.find_first_not_of(" \t"));
      const size_t space = key.find(' ');
      // "Ca has not" and "Sr has not" are one kind: a mass balance.
      if (key.find("has not") == space + 1) key = "mass balance ";
      ++plain_kinds[key + "converged"];
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("%d problems (seed %u) in %.2f s, one thread\n\n", count, seed, seconds);
  std::printf("%-20s %6s %9s %7s %9s %6s %10s %10s\n", "family", "count", "converged", "plain", "reasoned", "input",
              "median ms", "max ms");
  int all = 0, converged = 0;
  for (auto& [f, t] : families) {
    std::sort(t.ms.begin(), t.ms.end());
    std::printf("%-20s %6d %8.1f%% %7d %9d %6d %10.2f %10.2f\n", family_name(static_cast<family>(f)), t.all,
                100.0 * t.converged / t.all, t.plain, t.reasoned, t.input, t.ms[t.ms.size() / 2], t.ms.back());
    all += t.all;
    converged += t.converged;
  }
  std::printf("%-20s %6d %8.1f%%\n\n", "all", all, 100.0 * converged / std::max(1, all));
  std::printf("plain: stopped saying only that it did not converge; reasoned: stopped with another message;\n"
              "input: stopped at an input error.\n\nThe plain stops by their first unconverged equation:\n");
  for (const auto& [k, c] : plain_kinds) std::printf("  %6d  %s\n", c, k.c_str());
  return 0;
}
