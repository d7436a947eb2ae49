// Calcite dissolving in CO2-charged water at a BASIC rate (a
// transition-state law in the undersaturation, with a surface that shrinks
// with the mineral), integrated over 100 incremental time steps: the median
// time per time step over several runs, and the equilibrium solves, rate
// evaluations and accepted/rejected Runge-Kutta steps per time step.
//
//   bench_kinetics_bench <database>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/program.h"

namespace {

const char* CALCITE =
    "PRINT\n -reset false\n -status false\n"
    "RATES\nCalcite\n-start\n"
    "10 si_cc = SI(\"Calcite\")\n"
    "20 IF (M <= 0 AND si_cc < 0) THEN GOTO 60\n"
    "30 area = PARM(1) * (M / M0)^0.67\n"
    "40 rate = area * (PARM(2) * ACT(\"H+\") + PARM(3)) * (1 - 10^(0.67 * si_cc))\n"
    "50 moles = rate * TIME\n"
    "60 SAVE moles\n-end\n"
    "SOLUTION 1\n pH 5 charge\n C 10\n Na 1\n Cl 1\n"
    "KINETICS 1\nCalcite\n -m0 0.01\n -parms 0.1 0.5 3e-6\n -tol 1e-8\n -steps 86400 in 100\n"
    "INCREMENTAL_REACTIONS true\nEND\n";

// The same without the kinetics: reading the database and the input and
// the initial solution, which the time per step leaves out.
const char* BASELINE =
    "PRINT\n -reset false\n -status false\n"
    "SOLUTION 1\n pH 5 charge\n C 10\n Na 1\n Cl 1\nEND\n";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <database>\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::fprintf(stderr, "can not read %s\n", argv[1]);
    return 1;
  }
  std::stringstream database;
  database << file.rdbuf();

  constexpr int RUNS = 15;
  constexpr int STEPS = 100;
  auto seconds = [&](const char* input, velquar::kinetics_counts* counts) {
    velquar::Run run;
    auto start = std::chrono::steady_clock::now();
    velquar::run_text(run, input, database.str());
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (counts) *counts = run.kinetics_count;
    return t;
  };
  std::vector<double> per_step;
  velquar::kinetics_counts counts;
  for (int r = 0; r < RUNS; ++r) {
    const double base = seconds(BASELINE, nullptr);
    per_step.push_back((seconds(CALCITE, &counts) - base) / STEPS);
  }
  std::printf("calcite, BASIC rate, %d time steps: median %.3f ms per time step (%d runs)\n", STEPS,
              1e3 * median(per_step), RUNS);
  std::printf("per time step: %.1f equilibrium solves, %.1f rate evaluations, %.2f accepted and %.2f rejected "
              "Runge-Kutta steps\n",
              static_cast<double>(counts.solves) / STEPS, static_cast<double>(counts.rate_evaluations) / STEPS,
              static_cast<double>(counts.accepted) / STEPS, static_cast<double>(counts.rejected) / STEPS);
  return 0;
}
