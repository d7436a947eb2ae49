// Time to read and prepare a database of 20,000 species (ion pairs
// Na(n)Cl(m) of every charge): the database work must stay near linear in
// its size.
//
//   bench_prepare_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/program.h"
#include "program/program.h"

namespace {

// Builds the database text: five primary species, then OH-, O2 and H2, then 200 x 100 ion pairs.
// That is 8 + 20,000 = 20,008 species, the count main prints, so a change to the loops or the
// header must change that text too.
std::string database() {
  std::string db =
      "SOLUTION_MASTER_SPECIES\nH H+ -1 H 1.008\nH(1) H+ -1 H\nH(0) H2 0 H\nE e- 0 0 0\nO H2O 0 O 16.0\n"
      "O(-2) H2O 0 O\nO(0) O2 0 O\nNa Na+ 0 Na 23.0\nCl Cl- 0 Cl 35.45\n"
      "SOLUTION_SPECIES\nH+ = H+\ne- = e-\nH2O = H2O\nNa+ = Na+\nCl- = Cl-\n"
      "H2O = OH- + H+\n    -log_k -14\n2 H2O = O2 + 4 H+ + 4 e-\n    -log_k -86\n2 H+ + 2 e- = H2\n    -log_k -3\n";
  for (int n = 1; n <= 200; ++n)
    for (int m = 1; m <= 100; ++m) {
      // The charge follows from n Na+ and m Cl-: n = 3, m = 1 gives "+2", n = 1, m = 3 gives "-2",
      // and n = m gives no suffix.
      int z = n - m;
      std::string charge = z == 0 ? "" : (z > 0 ? "+" : "-") + std::to_string(std::abs(z));
      db += std::to_string(n) + "Na+ + " + std::to_string(m) + "Cl- = Na" + std::to_string(n) + "Cl" +
            std::to_string(m) + charge + "\n    -log_k -1.5\n";
    }
  return db + "END\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string text = database();
  std::vector<double> seconds;
  for (int r = 0; r < repetitions; ++r) {
    // Each repetition reads into a new Run, and the input is a bare END, so the time is that of
    // the database work.
    velquar::Run run;
    auto start = std::chrono::steady_clock::now();
    velquar::run_text(run, "END\n", text);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("database of 20,008 species read and prepared: median %.3f s over %d runs\n",
              seconds[seconds.size() / 2], repetitions);
  return 0;
}
