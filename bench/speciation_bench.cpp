// Time per speciation of a seawater analysis (major ions, alkalinity, pH, pe),
// solved again and again from its input, and the iterations it takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "solver/solver.h"

namespace {

const char* SEAWATER =
    "SOLUTION 1 seawater\n"
    "    units mmol/kgw\n"
    "    pH 8.22\n"
    "    pe 8.45\n"
    "    Ca 10.66\n"
    "    Na 485.0 charge\n"
    "    Cl 565.8\n"
    "    Alkalinity 2.406\n"
    "    S(6) 29.26\n"
    "END\n";

}  // namespace

int main(int argc, char** argv) {
  std::string database = argc > 1 ? argv[1] : VELQUAR_DATABASE_DIR "/../tests/cases/test.dat";
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 2000;
  velquar::Run run;
  if (!velquar::bench::read_first_simulation(run, database, SEAWATER)) return 1;

  // The analysis as read is kept aside, and each repetition solves a copy of it, so that all of
  // them start from the same input.
  velquar::solution input = run.entities.solutions[0];
  velquar::Solver& solver = run.solver;
  solver.knob = run.settings.knob;
  solver.calc_state = velquar::STATE_INITIAL_SOLUTION;
  std::vector<double> seconds;
  int iterations = 0;
  for (int i = 0; i < repetitions; ++i) {
    velquar::solution s = input;
    auto start = std::chrono::steady_clock::now();
    // The model only points to s, which lives for one pass of the loop, so the pointer must be set
    // again in each pass.
    solver.model.solution = &s;
    if (solver.solve(true) != velquar::TRUE) {
      std::fprintf(stderr, "did not converge\n");
      return 1;
    }
    velquar::total_species(solver);
    iterations = solver.model.iterations;
    // Freeing the model arrays belongs to the timed part: a repetition covers building the model,
    // iterating, summing the species and releasing the arrays.
    velquar::free_model_arrays(solver.model);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // After sorting, the middle element is the median and the first the minimum. The iteration count
  // printed with them is that of the last repetition.
  std::sort(seconds.begin(), seconds.end());
  std::printf("seawater speciation: median %.1f us, min %.1f us over %d runs; %d iterations\n",
              1e6 * seconds[seconds.size() / 2], 1e6 * seconds.front(), repetitions, iterations);
  return 0;
}
