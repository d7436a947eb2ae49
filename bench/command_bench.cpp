// End-to-end figures through the velquar command: an input of 1,000
// different solutions (solutions per second), the same as 1,000 simulations
// (simulations per second) and, when the reactant blocks are available, a
// 1,000-step REACTION (time per step).
//
//   bench_command_bench <velquar> <database>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double run_command(const std::string& velquar, const fs::path& dir, const std::string& input,
                   const std::string& database) {
  std::string command = "cd '" + dir.string() + "' && '" + velquar + "' '" + input + "' out.txt '" + database +
                        "' screen.txt";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "velquar failed on %s (status %d); see %s\n", input.c_str(), status,
                 (dir / "out.txt").string().c_str());
    std::exit(1);
  }
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <velquar> <database>\n", argv[0]);
    return 2;
  }
  std::string velquar = fs::absolute(argv[1]).string();
  std::string database = fs::absolute(argv[2]).string();
  fs::path dir = fs::temp_directory_path() / "velquar-command-bench";
  fs::create_directories(dir);

  // 1,000 solutions of varied composition; charge balance on Cl.
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  {
    std::ofstream in(dir / "solutions.inp");
    in << "PRINT\n    -status false\n";
    for (int i = 1; i <= 1000; ++i) {
      double ca = 0.1 + 5 * unit(random), alk = 0.5 + 5 * unit(random);
      double so4 = 0.05 + 3 * unit(random), ph = 6.5 + 2 * unit(random), t = 5 + 30 * unit(random);
      // Cations exceed the anions other than Cl, so that Cl can balance the charge.
      double na = alk + 2 * so4 + 0.1 + 20 * unit(random);
      in << "SOLUTION " << i << "\n    units mmol/kgw\n    pH " << ph << "\n    temp " << t << "\n    Ca " << ca
         << "\n    Na " << na << "\n    Alkalinity " << alk << "\n    S(6) " << so4 << "\n    Cl "
         << 2 * ca + na - alk - 2 * so4 << " charge\n";
    }
    in << "END\n";
  }
  std::vector<double> times;
  for (int r = 0; r < 3; ++r) times.push_back(run_command(velquar, dir, "solutions.inp", database));
  double t = median(times);
  std::printf("1000 solutions: median %.3f s, %.0f solutions per second\n", t, 1000 / t);

  // The same solutions, each its own simulation: what a simulation costs
  // beyond its calculation.
  {
    std::ifstream one(dir / "solutions.inp");
    std::ofstream in(dir / "simulations.inp");
    std::string line;
    while (std::getline(one, line)) {
      if (line == "END") continue;
      if (line.rfind("SOLUTION ", 0) == 0 && line != "SOLUTION 1") in << "END\n";
      in << line << "\n";
    }
    in << "END\n";
  }
  times.clear();
  for (int r = 0; r < 3; ++r) times.push_back(run_command(velquar, dir, "simulations.inp", database));
  const double simulations = median(times);
  std::printf("1000 simulations of one solution: median %.3f s, %.0f simulations per second\n", simulations,
              1000 / simulations);

  {
    std::ofstream in(dir / "reaction.inp");
    in << "PRINT\n    -status false\n    -reset false\n"
          "SOLUTION 1\n    pH 7 charge\n    Ca 1\n    C 2 CO2(g) -2\n"
          "EQUILIBRIUM_PHASES 1\n    Calcite 0 10\n"
          "REACTION 1\n    NaCl 1\n    1 mol in 1000 steps\n"
          "INCREMENTAL_REACTIONS true\nEND\n";
  }
  times.clear();
  for (int r = 0; r < 3; ++r) times.push_back(run_command(velquar, dir, "reaction.inp", database));
  t = median(times);
  std::printf("1000-step REACTION: median %.3f s, %.1f us per step\n", t, 1e3 * t);
  return 0;
}
