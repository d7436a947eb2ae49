// The speed of a calculation against its floor, in one run of this program:
// - floor: one dense Newton-Raphson iteration (molalities from log K and
//   activities, mass-balance residuals, the Jacobian, an LU solve with
//   partial pivoting) at the size of the seawater model (7 unknowns x 21
//   species) and at 25 unknowns x 181 species;
// - seawater speciation with the bundled database, cold (a new model) and
//   warm (the same solution again, from the state it converged to, with the
//   model kept), and the Newton part of the cold one alone (the steps of
//   Solver::solve up to the iterations run untimed, then the iterations);
// - the solution of the 23 elements of the bundled database, cold;
// - a 1,000-step REACTION through the velquar command, incremental and not
//   (time per step less the time of a one-step run, both without the log
//   file, and Newton iterations per step, from the log of a third run).
//
//   bench_speed_bench <velquar> [repetitions]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "dense_iteration.h"
#include "solver/solver.h"

namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct speciation_figures {
  double cold = 0, warm = 0, newton = 0;  // [s]
  int cold_iterations = 0, warm_iterations = 0;
};

speciation_figures speciation(const std::string& input, int repetitions) {
  velquar::Run run;
  if (!velquar::bench::read_first_simulation(run, VELQUAR_DATABASE_DIR "/velquar.dat", input)) std::exit(1);
  const velquar::solution original = run.entities.solutions[0];
  velquar::CollectingReporter reporter;
  velquar::Solver solver(run.db, run.llnl, reporter);
  solver.knob = run.settings.knob;
  solver.calc_state = velquar::STATE_INITIAL_SOLUTION;
  speciation_figures f;
  std::vector<double> cold, warm, newton;
  for (int r = 0; r < repetitions; ++r) {
    velquar::solution s = original;
    solver.model.solution = &s;
    auto start = std::chrono::steady_clock::now();
    if (solver.solve(true) != velquar::TRUE) {
      std::fprintf(stderr, "did not converge:\n%s", reporter.errors.c_str());
      std::exit(1);
    }
    cold.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    f.cold_iterations = solver.model.iterations;
    // The solution holds its converged state, as a stored solution does;
    // the model built for it is kept.
    const velquar::Model& m = solver.model;
    s.ph = -m.log_activity(*run.db.species_h_plus);
    s.pe_value = -m.log_activity(*run.db.species_electron);
    s.mu = m.mu_x;
    s.water_activity = std::pow(10.0, m.log_activity(*run.db.species_water));
    start = std::chrono::steady_clock::now();
    solver.solve(false);
    warm.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    f.warm_iterations = solver.model.iterations;
    velquar::free_model_arrays(solver.model);

    // Cold once more, as Solver::solve does it, with only the iterations timed.
    velquar::solution again = original;
    solver.model.solution = &again;
    velquar::prepare_model(solver);
    velquar::update_log_k(solver, again.temp_c);
    velquar::s_s_update_temperature(solver, again.temp_c + 273.15);
    velquar::set_guesses(solver, true);
    start = std::chrono::steady_clock::now();
    if (velquar::iterate_model(solver) != velquar::TRUE) std::exit(1);
    newton.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    velquar::free_model_arrays(solver.model);
  }
  f.cold = median(cold);
  f.warm = median(warm);
  f.newton = median(newton);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <velquar> [repetitions]\n", argv[0]);
    return 2;
  }
  const std::string velquar = fs::absolute(argv[1]).string();
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 2000;

  velquar::bench::dense_iteration_seconds(7, 21, 20000);  // a warm-up: the first run finds the core in no steady state
  const double floor_small = velquar::bench::dense_iteration_seconds(7, 21, 20000);
  const double floor_large = velquar::bench::dense_iteration_seconds(25, 181, 5000);
  std::printf("floor: one dense iteration, 7 x 21: %.3f us; 25 x 181: %.2f us\n", 1e6 * floor_small,
              1e6 * floor_large);

  const speciation_figures sea = speciation(
      "SOLUTION 1\n units mmol/kgw\n pH 8.22\n pe 8.45\n Ca 10.66\n Na 485 charge\n Cl 565.8\n"
      " Alkalinity 2.406\n S(6) 29.26\nEND\n",
      repetitions);
  std::printf("seawater, cold: %.2f us, %d iterations, %.1f x (iterations x floor iteration)\n", 1e6 * sea.cold,
              sea.cold_iterations, sea.cold / (sea.cold_iterations * floor_small));
  std::printf("seawater, warm: %.2f us, %d iterations\n", 1e6 * sea.warm, sea.warm_iterations);
  std::printf("seawater, Newton part of cold: %.2f us, %.2f us per iteration, %.2f x floor iteration\n",
              1e6 * sea.newton, 1e6 * sea.newton / sea.cold_iterations,
              sea.newton / (sea.cold_iterations * floor_small));

  const speciation_figures all = speciation(
      "SOLUTION 1\n units umol/kgw\n pH 7.4\n pe 4\n Ca 1500\n Mg 600\n Na 2500\n K 150\n Fe 5\n Mn 1\n Al 0.5\n"
      " Ba 0.5\n Sr 5\n Si 300\n Cl 2000 charge\n C 3500\n S 500\n N 100\n B 10\n P 5\n F 20\n Br 5\n Li 3\n"
      " Zn 0.5\n Cd 0.01\n Pb 0.01\n Cu 0.1\nEND\n",
      std::max(1, repetitions / 4));
  std::printf("23 elements, cold: %.2f us, %d iterations, %.1f x (iterations x 25 x 181 floor iteration)\n",
              1e6 * all.cold, all.cold_iterations, all.cold / (all.cold_iterations * floor_large));

  // A 1,000-step reaction through the command; iterations from the log.
  // A folder of this run's own, so that runs at the same time do not share files.
  fs::path dir = fs::temp_directory_path() / ("velquar-speed-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The same with one step gives the time of starting the program and
  // reading the database, which the figure per step leaves out.
  // The timed runs write no log; one more run with the log gives the
  // iterations.
  auto write_reaction = [&](const std::string& name, int steps, bool logfile, bool incremental) {
    std::ofstream in(dir / name);
    in << "KNOBS\n    -logfile " << (logfile ? "true" : "false")
       << "\nPRINT\n    -reset false\n    -status false\n"
          "SOLUTION 1\n    pH 7 charge\n    Ca 1\n    C 2 CO2(g) -2\n"
          "EQUILIBRIUM_PHASES 1\n    Calcite 0 10\nREACTION 1\n    NaCl 1\n    1 mol in "
       << steps << " steps\nINCREMENTAL_REACTIONS " << (incremental ? "true" : "false") << "\nEND\n";
  };
  auto run_command = [&](const std::string& input) {
    std::string command = "cd '" + dir.string() + "' && '" + velquar + "' " + input + " out.txt '" VELQUAR_DATABASE_DIR
                          "/velquar.dat' screen.txt";
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "velquar failed on %s\n", input.c_str());
      std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Incremental (each step from the last step's result) and not (each step
  // the whole reaction added to the first water).
  for (bool incremental : {true, false}) {
    const std::string kind = incremental ? "incremental" : "non-incremental";
    write_reaction("one_step.inp", 1, false, incremental);
    write_reaction("reaction.inp", 1000, false, incremental);
    write_reaction("reaction_log.inp", 1000, true, incremental);
    std::vector<double> seconds, start_up;
    for (int r = 0; r < 5; ++r) start_up.push_back(run_command("one_step.inp"));
    for (int r = 0; r < 5; ++r) seconds.push_back(run_command("reaction.inp"));
    run_command("reaction_log.inp");
    std::ifstream log(dir / "out.log");  // the log of the output out.txt
    std::string line;
    long iterations = 0, solves = 0;
    while (std::getline(log, line))
      if (line.rfind("Number of iterations: ", 0) == 0) {
        iterations += std::atol(line.c_str() + 22);
        ++solves;
      }
    std::printf("1000-step %s REACTION through the command, no log: %.1f us per step without the start (%.1f ms), "
                "%.2f iterations per solve (%ld solves)\n",
                kind.c_str(), 1e6 * (median(seconds) - median(start_up)) / 999, 1e3 * median(start_up),
                solves ? static_cast<double>(iterations) / solves : 0.0, solves);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
