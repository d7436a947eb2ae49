// A 2-D coupled grid over the ranks of an MPI job: NX x NY cells of a Ca/Na
// exchanger with calcite, cut in stripes of rows (one per rank), a CaCl2
// water entering through a band of rows at the left. Each step moves the
// components (upwind advection along the rows, dispersion across them with
// the neighbouring stripes' edge rows exchanged as halos) and reacts every
// rank's cells with velquar::mpi::Cells. Prints, for the whole job, the
// cell-steps per second and how a step's time divides: reacting, moving,
// the halo exchange and the wait for the slowest rank.
//
//   mpirun -np R bench_mpi_grid DATABASE [NX NY STEPS]   (strong scaling)
//   mpirun -np R bench_mpi_grid DATABASE NX -ROWS STEPS  (weak: ROWS rows per rank)
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <velquar/velquar_mpi.hpp>

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  if (argc < 2) {
    if (rank == 0) std::fprintf(stderr, "usage: %s DATABASE [NX NY STEPS]\n", argv[0]);
    MPI_Finalize();
    return 2;
  }
  const int nx = argc > 2 ? std::atoi(argv[2]) : 100;
  int ny = argc > 3 ? std::atoi(argv[3]) : 100;
  const int steps = argc > 4 ? std::atoi(argv[4]) : 10;
  if (ny < 0) ny = -ny * ranks;  // weak scaling: rows per rank given
  const int n = nx * ny;
  const int r0 = ny * rank / ranks, r1 = ny * (rank + 1) / ranks, rows = r1 - r0;

  const std::string cells_text = std::to_string(n);
  const std::string input =
      "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Ca 3\n Cl 6\n"
      "SOLUTION 1-" + cells_text + "\n units mmol/kgw\n pH 7.8\n Ca 0.6\n Na 1\n Alkalinity 1.2\n Cl 1 charge\n"
      "EXCHANGE 1-" + cells_text + "\n -equilibrate 1\n X 0.0011\n"
      "EQUILIBRIUM_PHASES 1-" + cells_text + "\n Calcite 0 0.001\nEND\n";
  int code = 0;
  try {
    const velquar::Database db = velquar::Database::from_file(argv[1]);
    double t = MPI_Wtime();
    velquar::mpi::Cells cells(db, input, n, MPI_COMM_WORLD, {}, rows * nx);
    const double setup = MPI_Wtime() - t;
    const size_t k = cells.components().size();
    const std::vector<double> plume = cells.local().solution_components(0);
    const std::vector<double> water = cells.local().solution_components(1);
    std::vector<double> c(static_cast<size_t>(rows) * nx * k), next(c.size()), below(nx * k), above(nx * k);
    auto at = [&](std::vector<double>& v, int row, int col) { return v.data() + (static_cast<size_t>(row) * nx + col) * k; };
    double react = 0, move = 0, halo = 0, wait = 0;
    cells.local().react(0);
    MPI_Barrier(MPI_COMM_WORLD);
    const double start = MPI_Wtime();
    for (int s = 0; s < steps; ++s) {
      t = MPI_Wtime();
      cells.local().get_components(c);
      // Advection along the rows (Courant number 0.5), the inflow at the left.
      for (int j = 0; j < rows; ++j) {
        const bool band = (r0 + j) * 5 >= ny * 2 && (r0 + j) * 5 < ny * 3;
        for (int i = 0; i < nx; ++i)
          for (size_t q = 0; q < k; ++q) {
            const double up = i == 0 ? (band ? plume[q] : water[q]) : at(c, j, i - 1)[q];
            at(next, j, i)[q] = at(c, j, i)[q] - 0.5 * (at(c, j, i)[q] - up);
          }
      }
      move += MPI_Wtime() - t;
      t = MPI_Wtime();
      // The edge rows of the neighbouring stripes.
      const int down = rank > 0 ? rank - 1 : MPI_PROC_NULL, up = rank < ranks - 1 ? rank + 1 : MPI_PROC_NULL;
      MPI_Sendrecv(at(next, rows - 1, 0), nx * static_cast<int>(k), MPI_DOUBLE, up, 1, below.data(),
                   nx * static_cast<int>(k), MPI_DOUBLE, down, 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      MPI_Sendrecv(at(next, 0, 0), nx * static_cast<int>(k), MPI_DOUBLE, down, 2, above.data(),
                   nx * static_cast<int>(k), MPI_DOUBLE, up, 2, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      if (down == MPI_PROC_NULL) std::copy(at(next, 0, 0), at(next, 0, 0) + nx * k, below.begin());
      if (up == MPI_PROC_NULL) std::copy(at(next, rows - 1, 0), at(next, rows - 1, 0) + nx * k, above.begin());
      halo += MPI_Wtime() - t;
      t = MPI_Wtime();
      // Dispersion across the rows: D dt / dy^2 = 0.1.
      for (int j = 0; j < rows; ++j)
        for (int i = 0; i < nx; ++i)
          for (size_t q = 0; q < k; ++q) {
            const double lo = j == 0 ? below[static_cast<size_t>(i) * k + q] : at(next, j - 1, i)[q];
            const double hi = j == rows - 1 ? above[static_cast<size_t>(i) * k + q] : at(next, j + 1, i)[q];
            at(c, j, i)[q] = at(next, j, i)[q] + 0.1 * (hi - 2 * at(next, j, i)[q] + lo);
          }
      cells.local().set_components(c);
      move += MPI_Wtime() - t;
      t = MPI_Wtime();
      if (!cells.react(0).empty()) throw velquar::Error("a cell failed");
      react += MPI_Wtime() - t;
      t = MPI_Wtime();
      MPI_Barrier(MPI_COMM_WORLD);
      wait += MPI_Wtime() - t;
    }
    const double total = MPI_Wtime() - start;
    double most[4] = {react, move, halo, wait}, worst[4];
    MPI_Reduce(most, worst, 4, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    if (rank == 0)
      std::printf("ranks %d cells %d steps %d seconds %.3f cell-steps/s %.0f react %.3f move %.3f halo %.4f "
                  "wait %.3f setup %.2f halo-bytes/cell-step %.1f\n",
                  ranks, n, steps, total, static_cast<double>(n) * steps / total, worst[0], worst[1], worst[2],
                  worst[3], setup, ranks > 1 ? 2.0 * 2 * (ranks - 1) * nx * k * sizeof(double) / n : 0.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rank %d: %s\n", rank, e.what());
    code = 1;
  }
  MPI_Finalize();
  return code;
}
