// A sweep of plausible random problems of every family through the library
// in process: none may crash or hang, and each converges or stops with a
// message that says more than that the iterations failed. The failures
// known today are listed below; a fix of the solver removes its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "sweep/problems.h"

namespace velquar::sweep {
namespace {

constexpr int problem_count = 600;  // 50 of each family
// A problem that runs longer than this hangs (the longest take ~0.1 s).
constexpr auto hang_limit = std::chrono::seconds(60);

// Problems that stop today with no more than a numerical failure, and the
// words of the first unconverged equation.
struct known_failure {
  int number;
  const char* message;
};
const std::vector<known_failure> known_failures = {
    // none today
};

const known_failure* find_known(int number) {
  for (const known_failure& k : known_failures)
    if (k.number == number) return &k;
  return nullptr;
}

std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

TEST(Sweep, EveryProblemConvergesOrStopsWithAReason) {
  const Database db = Database::from_file(database_path());
  std::vector<outcome> outcomes(problem_count);
  std::vector<std::string> exceptions(problem_count);

  // Workers take the problems in turn; each notes when its problem began, so
  // that a watchdog can name a problem that hangs (a hung thread cannot be
  // stopped: the test then ends the process).
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  struct slot {
    std::atomic<int> problem{-1};
    std::atomic<long long> started{0};
  };
  std::vector<slot> slots(workers);
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      for (int n; (n = next++) < problem_count;) {
        slots[w].started = now();
        slots[w].problem = n;
        try {
          outcomes[n] = solve(make_problem(n), db);
        } catch (const std::exception& e) {
          exceptions[n] = e.what();
        } catch (...) {
          exceptions[n] = "an exception that is no std::exception";
        }
        slots[w].problem = -1;
        ++done;
      }
    });
  while (done < problem_count) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (slot& s : slots) {
      const int n = s.problem;
      if (n >= 0 && now() - s.started > std::chrono::milliseconds(hang_limit).count()) {
        std::fprintf(stderr, "Sweep problem %d hangs (more than %lld s):\n%s", n,
                     static_cast<long long>(hang_limit.count()), make_problem(n).text.c_str());
        std::abort();
      }
    }
  }
  for (std::thread& t : threads) t.join();

  std::map<int, std::pair<int, int>> per_family;  // converged, all
  std::vector<int> now_converging, with_reason;
  for (int n = 0; n < problem_count; ++n) {
    const outcome& o = outcomes[n];
    auto& [converged, all] = per_family[n % family_count];
    ++all;
    if (o.converged) ++converged;
    const known_failure* known = find_known(n);
    if (!exceptions[n].empty()) {
      ADD_FAILURE() << "Problem " << n << " raised: " << exceptions[n] << "\n" << make_problem(n).text;
      continue;
    }
    if (o.converged) {
      // A sweep that calculates nothing would pass too.
      EXPECT_GT(o.rows, 0u) << "Problem " << n << " wrote no selected output\n" << make_problem(n).text;
      if (known != nullptr) now_converging.push_back(n);
      continue;
    }
    if (!o.plain_nonconvergence && !o.input_error) {
      if (known != nullptr) with_reason.push_back(n);
      continue;
    }
    if (known != nullptr && o.message.find(known->message) != std::string::npos) continue;
    ADD_FAILURE() << "Problem " << n << " (" << family_name(make_problem(n).kind) << ") stopped with "
                  << (o.input_error ? "an input error" : "no reason but the numerical failure") << ": " << o.message
                  << (known != nullptr ? std::string("\nknown to fail with: ") + known->message : std::string())
                  << "\n" << make_problem(n).text;
  }

  std::printf("Converged per family (%d problems):\n", problem_count);
  for (const auto& [f, counts] : per_family)
    std::printf("  %-20s %3d/%3d  %5.1f %%\n", family_name(static_cast<family>(f)), counts.first, counts.second,
                100.0 * counts.first / counts.second);
  for (int n : now_converging)
    std::printf("Problem %d converges now: take it out of the known failures.\n", n);
  for (int n : with_reason)
    std::printf("Problem %d stops with a reason now (%s): take it out of the known failures.\n", n,
                outcomes[n].message.c_str());
}

// Problem n is the same whatever else was generated before it, and its
// family follows from its number.
TEST(Sweep, ProblemsDependOnlyOnTheirNumberAndSeed) {
  const problem a = make_problem(123);
  make_problem(7);
  EXPECT_EQ(make_problem(123).text, a.text);
  EXPECT_EQ(a.kind, static_cast<family>(123 % family_count));
  EXPECT_NE(make_problem(123, default_seed + 1).text, a.text);
}

// What counts as a stop without a reason.
TEST(Sweep, PlainNonconvergenceIsTheBareNumericalFailure) {
  EXPECT_TRUE(is_plain_nonconvergence("Numerical method failed on all combinations of convergence parameters"));
  EXPECT_TRUE(is_plain_nonconvergence("      A(H2O) Activity of water has not converged. \tResidual: 1e+01"));
  EXPECT_FALSE(is_plain_nonconvergence("Is non-carbonate alkalinity greater than total alkalinity?"));
}

}  // namespace
}  // namespace velquar::sweep
