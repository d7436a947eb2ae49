// Time of one run of a typical rate program: a dozen arithmetic operations,
// EXP and LOG10, an IF and a SAVE. Prints nanoseconds per run, the median of
// several repetitions of a million runs each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic/interpreter.h"
#include "base/status.h"

namespace {

using namespace velquar::basic;

// A host that only keeps the saved moles; errors go to stderr.
struct bench_host : basic_host {
  double moles = 0;
  void write_output(std::string_view) override {}
  bool punch_open() override { return false; }
  void write_punch(std::string_view) override {}
  bool high_precision() override { return false; }
  int report_error(const std::string& message, int fatal) override {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    if (fatal == velquar::FATAL) throw velquar::Fatal();
    return velquar::OK;
  }
  int report_warning(const std::string& message) override {
    std::fprintf(stderr, "WARNING: %s\n", message.c_str());
    return velquar::OK;
  }
  void save_rate_moles(double m) override { moles = m; }
};

// Stored the way a RATES block stores its text: each line after a ";".
const char* rate_program =
    ";10 k = 1.5e-6"
    ";20 area = 2.5 * (1 + 0.1)"
    ";30 ratio = 10 ^ (-0.3)"
    ";40 IF ratio > 1 THEN GOTO 70"
    ";50 rate = k * area * (1 - ratio) * EXP(-0.5 * 2.3) + LOG10(2 + k) * 1e-9"
    ";60 GOTO 80"
    ";70 rate = 0"
    ";80 SAVE rate * 3600 / 10";

}  // namespace

int main(int argc, char** argv) {
  bench_host host;
  basic_keywords keywords;
  load_basic_keywords(keywords, host);
  basic_program program;
  if (compile_basic_program(rate_program, program, keywords, host) != 0) return 1;

  // Optional arguments: runs per repetition, repetitions (for profiling).
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::vector<double> ns_per_run;
  for (int r = 0; r < repetitions; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
      if (run_basic_program("run", program, keywords, host) != 0) return 1;
    auto end = std::chrono::steady_clock::now();
    ns_per_run.push_back(std::chrono::duration<double, std::nano>(end - start).count() / runs);
  }
  std::sort(ns_per_run.begin(), ns_per_run.end());
  std::printf("basic rate program: %.1f ns per run (median of %d x %d runs; min %.1f, max %.1f); moles %.6e\n",
              ns_per_run[repetitions / 2], repetitions, runs, ns_per_run.front(), ns_per_run.back(), host.moles);
  return 0;
}
