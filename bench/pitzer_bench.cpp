// Time per speciation with the Pitzer activity model against the
// ion-association model, in one run: seawater with pitzer.dat and with the
// bundled velquar.dat, and a halite-saturated brine with pitzer.dat; the
// median time and the iterations of each.
//
//   build/bench_pitzer_bench [database folder] [repetitions]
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
    "    units ppm\n"
    "    pH 8.22\n"
    "    Ca 412.3\n"
    "    Mg 1291.8\n"
    "    Na 10768.0\n"
    "    K 399.1\n"
    "    Cl 19353.0\n"
    "    S(6) 2712.0 as SO4\n"
    "    Alkalinity 141.682 as HCO3\n"
    "END\n";

// Halite saturation with gypsum in 6.1 mol/kgw NaCl.
const char* BRINE =
    "SOLUTION 1 brine\n"
    "    units mol/kgw\n"
    "    pH 7\n"
    "    Na 6.1\n"
    "    Cl 6.1\n"
    "    Ca 0.04\n"
    "    S(6) 0.04\n"
    "END\n";

struct timing {
  double median_us = 0;
  int iterations = 0;
};

bool time_speciation(const std::string& database, const char* input, int repetitions, timing& out) {
  velquar::Run run;
  if (!velquar::bench::read_first_simulation(run, database, input)) return false;
  velquar::solution first = run.entities.solutions[0];
  velquar::Solver& solver = run.solver;
  solver.knob = run.settings.knob;
  solver.calc_state = velquar::STATE_INITIAL_SOLUTION;
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    velquar::solution s = first;
    auto start = std::chrono::steady_clock::now();
    solver.model.solution = &s;
    if (solver.solve(true) != velquar::TRUE) {
      std::fprintf(stderr, "%s: did not converge\n", database.c_str());
      return false;
    }
    velquar::total_species(solver);
    out.iterations = solver.model.iterations;
    velquar::free_model_arrays(solver.model);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  out.median_us = 1e6 * seconds[seconds.size() / 2];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : VELQUAR_DATABASE_DIR;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 2000;
  timing ion, pitzer, brine;
  if (!time_speciation(folder + "/velquar.dat", SEAWATER, repetitions, ion)) return 1;
  if (!time_speciation(folder + "/pitzer.dat", SEAWATER, repetitions, pitzer)) return 1;
  if (!time_speciation(folder + "/pitzer.dat", BRINE, repetitions, brine)) return 1;
  std::printf("seawater, ion association (velquar.dat): median %8.1f us, %d iterations\n", ion.median_us,
              ion.iterations);
  std::printf("seawater, Pitzer (pitzer.dat):           median %8.1f us, %d iterations\n", pitzer.median_us,
              pitzer.iterations);
  std::printf("NaCl-CaSO4 brine, Pitzer (pitzer.dat):   median %8.1f us, %d iterations\n", brine.median_us,
              brine.iterations);
  std::printf("Pitzer / ion association, seawater: %.2f (goal: within 3)\n", pitzer.median_us / ion.median_us);
  return 0;
}
