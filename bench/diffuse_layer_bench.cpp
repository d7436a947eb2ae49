// Time per batch-reaction step of a surface with and without its explicit
// diffuse layer, through the velquar command: Hfo in a calcium sulfate
// water titrated with NaOH in 500 steps. Prints the medians of three runs.
//
//   bench_diffuse_layer_bench <velquar> <database>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <velquar> <database>\n", argv[0]);
    return 2;
  }
  // Both paths must be absolute because run_command changes directory before using them.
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
    // t spans the whole process, start-up included: 0.5 s over 500 steps prints as 1 ms per step.
    std::printf("%d-step titration of Hfo, %s: median %.3f s, %.3f ms per step\n", STEPS,
                layer ? "explicit diffuse layer" : "Gouy-Chapman surface", t, 1000 * t / STEPS);
  }
  return 0;
}
