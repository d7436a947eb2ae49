// Time per speciation of a seawater analysis (major ions, alkalinity, pH, pe),
// solved again and again from its input, and the iterations it takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/prepare.h"
#include "run/run.h"
#include "input/simulation_input.h"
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
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "velquar-bench";
  fs::create_directories(dir);
  std::ofstream(dir / "in.txt") << SEAWATER;

  velquar::Run run;
  run.driver.output_stream = velquar::Stream::open((dir / "out.txt").string(), "w");
  run.driver.log_stream = velquar::Stream::open((dir / "log.txt").string(), "w");
  run.settings.print.status = false;
  run.driver.database_stream = velquar::Stream::open(database, "r");
  if (!run.driver.database_stream.is_open()) {
    std::fprintf(stderr, "cannot open %s\n", database.c_str());
    return 1;
  }
  run.reader.reading_database = true;
  run.reader.read_stream = &run.driver.database_stream;
  velquar::read_simulation_input(run);
  run.reader.reading_database = false;
  run.driver.input_stream_file = velquar::Stream::open((dir / "in.txt").string(), "r");
  run.reader.read_stream = &run.driver.input_stream_file;
  run.driver.simulation_number = 1;
  velquar::read_simulation_input(run);
  velquar::prepare_simulation(run);

  velquar::solution input = run.entities.solutions[0];
  velquar::Solver& solver = run.solver;
  solver.knob = run.settings.knob;
  solver.calc_state = velquar::STATE_INITIAL_SOLUTION;
  std::vector<double> seconds;
  int iterations = 0;
  for (int i = 0; i < repetitions; ++i) {
    velquar::solution s = input;
    auto start = std::chrono::steady_clock::now();
    solver.model.solution = &s;
    if (solver.solve(true) != velquar::TRUE) {
      std::fprintf(stderr, "did not converge\n");
      return 1;
    }
    velquar::total_species(solver);
    iterations = solver.model.iterations;
    velquar::free_model_arrays(solver.model);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("seawater speciation: median %.1f us, min %.1f us over %d runs; %d iterations\n",
              1e6 * seconds[seconds.size() / 2], 1e6 * seconds.front(), repetitions, iterations);
  return 0;
}
