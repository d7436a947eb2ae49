// The plume of plume.py in C++: a calcium chloride water entering a 2-D
// aquifer of sodium water through a band of rows, the grid cut in stripes of
// rows over the ranks, each rank moving and reacting its own cells with
// velquar::mpi::Cells and exchanging its edge rows with its neighbours.
// Rank 0 prints the calcium front of the middle row.
//
//   mpirun -np 4 build/plume_mpi_cpp database/velquar.dat
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <velquar/velquar_mpi.hpp>

namespace {

constexpr int NX = 60, NY = 40, STEPS = 150;
constexpr double COURANT = 0.5, DISPERSION = 0.1;
constexpr int BAND_FIRST = 15, BAND_END = 25;  // the rows the plume enters through

std::string input() {
  const std::string n = std::to_string(NX * NY);
  return "SOLUTION 0\n pH 7 charge\n Ca 3\n Cl 6\n"
         "SOLUTION 1-" + n + "\n pH 7.5 charge\n Na 2\n Cl 2\n"
         "EXCHANGE 1-" + n + "\n -equilibrate 1\n X 0.004\n"
         "SELECTED_OUTPUT\n -reset false\n -totals Ca Na\nEND\n";
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  int code = 0;
  try {
    const velquar::Database db = argc > 1 ? velquar::Database::from_file(argv[1]) : velquar::Database();
    // This rank's stripe: rows r0 .. r1 - 1.
    const int r0 = NY * rank / ranks, r1 = NY * (rank + 1) / ranks, rows = r1 - r0;
    velquar::mpi::Cells cells(db, input(), NX * NY, MPI_COMM_WORLD, {}, rows * NX);
    const size_t k = cells.components().size();
    const std::vector<double> plume = cells.local().solution_components(0);
    const std::vector<double> water = cells.local().solution_components(1);
    cells.react(0);

    // c[(row * NX + column) * k + component], this stripe's rows.
    std::vector<double> c(static_cast<size_t>(rows) * NX * k), moved(c.size()), below(NX * k), above(NX * k);
    auto at = [&](std::vector<double>& v, int row, int col) { return &v[(static_cast<size_t>(row) * NX + col) * k]; };
    const int down = rank > 0 ? rank - 1 : MPI_PROC_NULL, up = rank < ranks - 1 ? rank + 1 : MPI_PROC_NULL;
    const int row_values = NX * static_cast<int>(k);
    for (int step = 0; step < STEPS; ++step) {
      cells.local().get_components(c);
      // Advection along the rows, the inflow at the left edge.
      for (int j = 0; j < rows; ++j) {
        const bool band = r0 + j >= BAND_FIRST && r0 + j < BAND_END;
        for (int i = 0; i < NX; ++i)
          for (size_t q = 0; q < k; ++q) {
            const double upstream = i > 0 ? at(c, j, i - 1)[q] : band ? plume[q] : water[q];
            at(moved, j, i)[q] = at(c, j, i)[q] - COURANT * (at(c, j, i)[q] - upstream);
          }
      }
      // The neighbours' edge rows; at the grid's edge, the stripe's own.
      MPI_Sendrecv(at(moved, rows - 1, 0), row_values, MPI_DOUBLE, up, 1, below.data(), row_values, MPI_DOUBLE,
                   down, 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      MPI_Sendrecv(at(moved, 0, 0), row_values, MPI_DOUBLE, down, 2, above.data(), row_values, MPI_DOUBLE, up, 2,
                   MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      if (down == MPI_PROC_NULL) std::copy(at(moved, 0, 0), at(moved, 0, 0) + row_values, below.begin());
      if (up == MPI_PROC_NULL) std::copy(at(moved, rows - 1, 0), at(moved, rows - 1, 0) + row_values, above.begin());
      // Dispersion across the rows.
      for (int j = 0; j < rows; ++j)
        for (int i = 0; i < NX; ++i)
          for (size_t q = 0; q < k; ++q) {
            const double lo = j > 0 ? at(moved, j - 1, i)[q] : below[static_cast<size_t>(i) * k + q];
            const double hi = j < rows - 1 ? at(moved, j + 1, i)[q] : above[static_cast<size_t>(i) * k + q];
            at(c, j, i)[q] = at(moved, j, i)[q] + DISPERSION * (hi - 2 * at(moved, j, i)[q] + lo);
          }
      cells.local().set_components(c);
      const std::vector<velquar::CellFailure> failed = cells.all_failures(cells.react(0));
      if (!failed.empty()) throw velquar::Error("cell " + std::to_string(failed[0].cell) + ": " + failed[0].message);
    }
    const std::vector<double> ca = cells.gather(cells.local().selected("Ca"));
    if (rank == 0) {
      int front = 0;
      for (int i = 0; i < NX; ++i) front += ca[static_cast<size_t>(NY / 2) * NX + i] > 1e-3;
      std::printf("%d cells over %d rank(s), %d steps: calcium front at column %d of %d on the middle row\n",
                  NX * NY, ranks, STEPS, front, NX);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rank %d: %s\n", rank, e.what());
    code = 1;
  }
  MPI_Finalize();
  return code;
}
