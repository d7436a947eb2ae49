// Run under mpirun by cells_test.cpp: a column of 70 cells (exchange,
// calcite, a kinetic reactant; every cell at its own temperature) over
// the ranks, advected on rank 0 through
// gather and scatter and reacted on every rank; rank 0 writes every cell's
// components and pH at the end as exact hexadecimal numbers.
//
//   cells_check DATABASE OUT even|uneven THREADS
#include <mpi.h>

#include <cstdio>
#include <string>
#include <vector>

#include <velquar/velquar_mpi.hpp>

namespace {

constexpr int CELLS = 70;

const char* INPUT = R"(SOLUTION 0
  pH 7 charge
  Na 1
  Ca 1.5
  Cl 4
SOLUTION 1-70
  pH 7.5 charge
  Na 2
  Ca 1
  Cl 2
  C(4) 2
EXCHANGE 1-70
  -equilibrate 1
  X 0.002
EQUILIBRIUM_PHASES 1-70
  Calcite 0 0.01
RATES
Decay
-start
10 rate = -1e-9 * M
20 save rate * time
-end
KINETICS 1-70
Decay
  -formula NaCl 1
  -m0 0.001
SELECTED_OUTPUT
  -reset false
  -pH
END
)";

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  int code = 0;
  try {
    if (argc != 5) throw velquar::Error("usage: cells_check DATABASE OUT even|uneven THREADS");
    const velquar::Database db = velquar::Database::from_file(argv[1]);
    velquar::CellsOptions options;
    options.threads = std::stoi(argv[4]);
    options.layout = velquar::Layout::component_major;
    // Uneven: blocks that begin inside the chunks of the calculation.
    int local = -1;
    if (std::string(argv[3]) == "uneven") {
      const std::vector<int> blocks = {7, 30, 1, 32};
      // On 3 ranks only rank 0 gives its count: a fault.
      local = ranks == 1 ? CELLS : ranks == 2 ? (rank == 0 ? 37 : 33) : ranks == 4 ? blocks[rank] : (rank == 0 ? 10 : -1);
    }
    velquar::mpi::Cells cells(db, INPUT, CELLS, MPI_COMM_WORLD, options, local);
    const size_t k = cells.components().size();
    // Every cell at its own temperature, so that no two cells are alike.
    std::vector<double> temps(static_cast<size_t>(cells.local_size()));
    for (size_t c = 0; c < temps.size(); ++c) temps[c] = 10 + 0.25 * static_cast<double>(cells.first() + static_cast<int>(c));
    cells.local().set_temperatures(temps);
    const std::vector<double> inflow = cells.local().solution_components(0);
    std::vector<double> all(rank == 0 ? CELLS * k : 0);
    for (int step = 0; step < 4; ++step) {
      cells.gather_components(all);
      if (rank == 0)
        for (size_t j = 0; j < k; ++j) {
          for (int c = CELLS - 1; c > 0; --c) all[j * CELLS + c] = all[j * CELLS + c - 1];
          all[j * CELLS] = inflow[j];
        }
      cells.scatter_components(all);
      const auto failures = cells.all_failures(cells.react(600));
      if (!failures.empty()) throw velquar::Error("cell " + std::to_string(failures[0].cell) + ": " + failures[0].message);
    }
    cells.gather_components(all);
    const std::vector<double> ph = cells.gather(cells.local().ph());
    if (rank == 0) {
      std::FILE* out = std::fopen(argv[2], "w");
      for (int c = 0; c < CELLS; ++c) {
        std::fprintf(out, "%d %a", c, ph[c]);
        for (size_t j = 0; j < k; ++j) std::fprintf(out, " %a", all[j * CELLS + c]);
        std::fputc('\n', out);
      }
      std::fclose(out);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rank %d: %s\n", rank, e.what());
    code = 1;
  }
  MPI_Finalize();
  return code;
}
