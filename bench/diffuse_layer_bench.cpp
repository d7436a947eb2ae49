// Time per batch-reaction step of a surface with and without its explicit
// diffuse layer, through the velquar command: Hfo in a calcium sulfate
// water titrated with NaOH in 500 steps. Then the time per initial surface
// calculation with a diffuse layer in a 51 degC Na-HCO3-Cl water with Si
// and a little S(-2) at pe -2.45 whose analysis is 6e-6 eq out of balance
// (the integrand of the layer has an inverse square-root rim next to
// x = 1), and the same water with S(6) (and a little less carbon, for the
// same imbalance): the time of the water alone subtracted, divided by the
// number of surfaces. Prints the medians of
// three runs and the number of processors.
//
//   bench_diffuse_layer_bench <velquar> <database> [surfaces, default 200]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Goes into the REACTION text and is also the divisor of the printed time per step, so the two
// agree when it changes.
constexpr int STEPS = 500;

double run_command(const std::string& velquar, const fs::path& dir, const std::string& input,
                   const std::string& database) {
  // The shell enters dir first, so the relative input name, out.txt and screen.txt all resolve
  // there; the quotes keep paths with spaces whole.
  std::string command = "cd '" + dir.string() + "' && '" + velquar + "' '" + input + "' out.txt '" + database +
                        "' screen.txt";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "velquar failed on %s (status %d); see %s\n", input.c_str(), status,
                 (dir / "out.txt").string().c_str());
    // Ends the whole benchmark, so the time of a failed run never enters a median.
    std::exit(1);
  }
  return seconds;
}

// Sorts a copy, which leaves the caller's vector in run order. Three times give index 1, the
// middle one; v must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The two inputs differ only in the -diffuse_layer line. The stream closes on return, so the file
// is complete before the command reads it.
void write_input(const fs::path& path, bool diffuse_layer) {
  std::ofstream in(path);
  in << "PRINT\n    -status false\n    -reset false\n"
        "SOLUTION 1\n    units mmol/kgw\n    pH 4.5\n    Ca 1\n    S(6) 1\n    Na 2\n    Cl 2 charge\n"
        "SURFACE 1\n    -equilibrate 1\n"
     << (diffuse_layer ? "    -diffuse_layer\n" : "")
     << "    Hfo_wOH 2e-3 600 1\n"
        "REACTION 1\n    NaOH 1\n    4 mmol in "
     << STEPS << " steps\nEND\n";
}

// SOLUTION 1 and `surfaces` surfaces (none: the water alone) equilibrated
// with it, each an initial surface calculation of its own.
void write_surface_input(const fs::path& path, const char* sulfur, const char* carbon, int surfaces) {
  std::ofstream in(path);
  in << "PRINT\n    -status false\n"
        "SOLUTION 1\n    temp 51\n    units mmol/kgw\n    pH 8.3\n    pe -2.45\n    Na 12\n    Cl 4\n"
        "    C(4) "
     << carbon << "\n    Si 0.9\n    " << sulfur << " 0.02\n";
  for (int i = 1; i <= surfaces; ++i)
    in << "SURFACE " << i << "\n    -equilibrate 1\n    -diffuse_layer\n    Hfo_sOH 5e-5 600 1\n    Hfo_wOH 2e-3\n";
  in << "END\n";
}

double median_of_runs(const std::string& velquar, const fs::path& dir, const std::string& name,
                      const std::string& database) {
  std::vector<double> times;
  for (int r = 0; r < 3; ++r) times.push_back(run_command(velquar, dir, name, database));
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <velquar> <database> [surfaces]\n", argv[0]);
    return 2;
  }
  const int surfaces = argc > 3 ? std::atoi(argv[3]) : 200;
  if (surfaces < 1) {
    std::fprintf(stderr, "surfaces must be at least 1\n");
    return 2;
  }
  std::string velquar = fs::absolute(argv[1]).string();
  std::string database = fs::absolute(argv[2]).string();
  fs::path dir = fs::temp_directory_path() / "velquar-diffuse-layer-bench";
  fs::create_directories(dir);
  for (bool layer : {false, true}) {
    const std::string name = layer ? "layer.inp" : "no_layer.inp";
    write_input(dir / name, layer);
    std::vector<double> times;
    for (int r = 0; r < 3; ++r) times.push_back(run_command(velquar, dir, name, database));
    const double t = median(times);
    std::printf("%d-step titration of Hfo, %s: median %.3f s, %.3f ms per step\n", STEPS,
                layer ? "explicit diffuse layer" : "Gouy-Chapman surface", t, 1000 * t / STEPS);
  }
  struct water {
    const char* sulfur;
    const char* carbon;  // [mmol/kgw]
  };
  for (const water w : {water{"S(-2)", "7.77"}, water{"S(6)", "7.75"}}) {
    const char* sulfur = w.sulfur;
    write_surface_input(dir / "water.inp", sulfur, w.carbon, 0);
    write_surface_input(dir / "surfaces.inp", sulfur, w.carbon, surfaces);
    const double water = median_of_runs(velquar, dir, "water.inp", database);
    const double all = median_of_runs(velquar, dir, "surfaces.inp", database);
    std::printf("initial surface with a diffuse layer, 51 degC water with %s: median %.3f s for %d, %.2f ms per surface\n",
                sulfur, all, surfaces, 1000 * (all - water) / surfaces);
  }
  std::printf("%u processors\n", std::thread::hardware_concurrency());
  return 0;
}
