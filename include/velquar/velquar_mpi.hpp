// VELQUAR's cells over the ranks of an MPI job: the C++ interface.
//
//   MPI_Init(&argc, &argv);
//   velquar::Database db;
//   velquar::mpi::Cells cells(db, cell_input, 10000, MPI_COMM_WORLD);
//   // rank r owns the cells first() .. first() + local_size() - 1
//   cells.local().get_components(c);  /* move c, exchange halos */  cells.local().set_components(c);
//   cells.react(3600);                 // every rank its own cells
//   cells.gather_components(all);      // every cell's components on rank 0
//
// Each rank runs the cells' input once and keeps the cells it owns; a cell
// reacts exactly as in one velquar::Cells of all the cells, bit for bit,
// whatever the number of ranks and threads. Needs MPI (mpi.h); the plain
// velquar.hpp does not.
#pragma once

#include <mpi.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <velquar/velquar.hpp>

namespace velquar::mpi {

class Cells {
 public:
  // `cells` cells over the ranks of `comm` (a collective call: every rank
  // gives the same count, and an input that defines at least its own cells:
  // the same input, or one of its block alone, so that no rank holds more
  // cells than its own; the components of every rank's cells must be the
  // same). `local_cells`: the cells of this
  // rank (the stripe of a grid it holds, say), in rank order, 1 at least;
  // the counts of all ranks must add up to `cells`. -1 on every rank:
  // nearly equal blocks. `options.first` must be 0. Raises Error on every rank when a
  // rank's input or count is faulty.
  Cells(const Database& database, const std::string& input_text, int cells, MPI_Comm comm,
        const CellsOptions& options = {}, int local_cells = -1);
  ~Cells();
  Cells(Cells&&) noexcept;
  Cells& operator=(Cells&&) noexcept;

  int size() const noexcept;        // the cells of every rank
  int first() const noexcept;       // this rank's first cell (from 0)
  int local_size() const noexcept;  // this rank's cells
  int first_of(int rank) const;
  int size_of(int rank) const;
  int rank() const noexcept;
  int ranks() const noexcept;
  MPI_Comm comm() const noexcept;

  // This rank's cells: local cell c is cell first() + c.
  velquar::Cells& local() noexcept;
  const velquar::Cells& local() const noexcept;
  const std::vector<std::string>& components() const noexcept;

  // Reacts this rank's cells over dt [s] (not collective). The failures
  // are this rank's, with the cells numbered as over all ranks.
  std::vector<CellFailure> react(double dt);
  // Every rank's failures of the last react, on every rank (collective).
  std::vector<CellFailure> all_failures(const std::vector<CellFailure>& mine) const;

  // Collective: every cell's components on `root` (size() *
  // components().size() values in the layout and units of the options;
  // ignored on the other ranks, which may give an empty span), from the
  // cells of each rank; and back.
  void gather_components(std::span<double> all, int root = 0) const;
  void scatter_components(std::span<const double> all, int root = 0);
  // Collective: one value per cell (a pH, a selected column) of each rank's
  // local_size() into size() values on `root` (empty elsewhere); and back.
  std::vector<double> gather(std::span<const double> local_values, int root = 0) const;
  std::vector<double> scatter(std::span<const double> all, int root = 0) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velquar::mpi
