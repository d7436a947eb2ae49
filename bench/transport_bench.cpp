// A column of cells, each with an exchanger and calcite, flushed with a NaCl
// water for 100 shifts with dispersion (one mixing run per shift): cell-steps
// per second (one cell's chemistry after one shift or one mixing run),
// medians over several runs, for columns of 50, 100 and 200 cells on 1, 2, 4
// and 8 threads, and the parallel efficiency (speed-up / threads). The cost
// per cell-step must not grow with the number of cells.
//
//   bench_transport_bench <database>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/program.h"

namespace {

std::string column(int cells, bool transport) {
  std::string n = std::to_string(cells);
  std::string input =
      "PRINT\n -reset false\n -status false\n"
      "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n"
      "SOLUTION 1-" + n + "\n units mmol/kgw\n pH 7.8\n Ca 0.6\n Mg 0.2\n K 0.2\n Alkalinity 1\n Cl 1 charge\n"
      "EXCHANGE 1-" + n + "\n -equilibrate 1\n X 0.0011\n"
      "EQUILIBRIUM_PHASES 1-" + n + "\n Calcite 0 0.001\nEND\n";
  if (transport)
    input += "TRANSPORT\n -cells " + n + "\n -shifts 100\n -lengths 0.1\n -dispersivities 0.02\n -time_step 100\n"
             " -diffusion_coefficient 0\nEND\n";
  return input;
}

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

  constexpr int RUNS = 5;
  constexpr int SHIFTS = 100;
  constexpr int RUNS_PER_SHIFT = 2;  // the shift and one mixing run
  int threads = 1;
  auto seconds = [&](const std::string& input) {
    velquar::Run run;
    run.threads = threads;
    auto start = std::chrono::steady_clock::now();
    velquar::run_text(run, input, database.str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::printf("%u hardware threads\n", std::thread::hardware_concurrency());
  std::printf("cells  threads  cell-steps  median s  cell-steps per second  efficiency\n");
  for (int cells : {50, 100, 200}) {
    double one = 0;
    for (int t : {1, 2, 4, 8}) {
      threads = t;
      std::vector<double> times;
      for (int r = 0; r < RUNS; ++r) times.push_back(seconds(column(cells, true)) - seconds(column(cells, false)));
      const double time = median(times);
      if (t == 1) one = time;
      const int steps = cells * SHIFTS * RUNS_PER_SHIFT;
      std::printf("%5d  %7d  %10d  %8.3f  %21.0f  %9.0f%%\n", cells, t, steps, time, steps / time,
                  100 * one / time / t);
    }
  }
  return 0;
}
