// Whether the cost per block stays flat as an input grows: N SOLUTION
// blocks (N = 1,000, 10,000, 100,000) through the velquar command, wall time
// per solution, and a REACTION of N explicit amounts, wall time per step
// (medians of the repetitions).
//
//   bench_input_size_bench <velquar> [largest N] [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <velquar> [largest N] [repetitions]\n", argv[0]);
    return 2;
  }
  const std::string velquar = fs::absolute(argv[1]).string();
  // An upper bound, not a size that is always run: 50000 stops the series after N = 10,000, and a
  // value below 1000 runs nothing.
  const long largest = argc > 2 ? std::atol(argv[2]) : 100000;
  const int repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string database = VELQUAR_DATABASE_DIR "/velquar.dat";
  fs::path dir = fs::temp_directory_path() / "velquar-input-size-bench";
  fs::create_directories(dir);
  for (long n = 1000; n <= largest; n *= 10) {
    {
      // The inner block closes the stream, so the whole input is on disk before the command
      // starts.
      std::ofstream in(dir / "solutions.inp");
      in << "PRINT\n    -status false\n    -species false\n    -saturation_indices false\n";
      // The chloride varies with i in a cycle of 1000, so larger inputs repeat the same range of
      // waters instead of reaching new ones. The stream's default six significant digits round the
      // values: 2.000001 is written as 2 and 2.000999 as 2.001.
      for (long i = 1; i <= n; ++i)
        in << "SOLUTION " << i << "\n    pH 7.5\n    Ca 1\n    Cl " << 2 + 1e-6 * static_cast<double>(i % 1000)
           << " charge\n";
      in << "END\n";
    }
    std::vector<double> seconds;
    for (int r = 0; r < repetitions; ++r) {
      // Each run overwrites out.txt and screen.txt in dir, so only the output of the last one
      // stays.
      std::string command = "cd '" + dir.string() + "' && '" + velquar + "' solutions.inp out.txt '" + database +
                            "' screen.txt";
      auto start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "velquar failed for N = %ld\n", n);
        return 1;
      }
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The sorted middle entry is reported; with an even number of repetitions it is the upper of
    // the two middle ones.
    std::sort(seconds.begin(), seconds.end());
    const double t = seconds[seconds.size() / 2];
    // 0.5 s for N = 1,000 gives 500 us per solution. The fixed start-up cost is part of t and is
    // shared by more solutions as N grows, so the figure can fall even when the cost per block is
    // flat.
    std::printf("N = %7ld solutions: %.3f s, %.1f us per solution\n", n, t, 1e6 * t / static_cast<double>(n));
  }
  // The same sizes again, now with one solution and N reaction steps, so that growth in steps is
  // measured apart from growth in blocks.
  for (long n = 1000; n <= largest; n *= 10) {
    {
      std::ofstream in(dir / "reaction.inp");
      in << "PRINT\n    -reset false\n    -status false\nSOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
            "REACTION 1\n    NaCl 1\n";
      // Each line is one step's amount, rising by 1e-6: N = 1,000 ends at 0.001 and N = 100,000 at
      // 0.1, so longer inputs also go further in the reaction.
      for (long i = 1; i <= n; ++i) in << "    " << 1e-6 * static_cast<double>(i) << "\n";
      in << "END\n";
    }
    std::vector<double> seconds;
    for (int r = 0; r < repetitions; ++r) {
      std::string command = "cd '" + dir.string() + "' && '" + velquar + "' reaction.inp out.txt '" + database +
                            "' screen.txt";
      auto start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "velquar failed for a reaction of %ld steps\n", n);
        // Stops at the first failure; the lines already printed for smaller sizes remain valid.
        return 1;
      }
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double t = seconds[seconds.size() / 2];
    std::printf("N = %7ld reaction amounts: %.3f s, %.1f us per step\n", n, t, 1e6 * t / static_cast<double>(n));
  }
  return 0;
}
