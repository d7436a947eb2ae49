// The cells of a transport code spread over the ranks of an MPI job: each
// rank holds a velquar::Cells of its own block of the cells (the same input
// run on every rank, each keeping its range), so that reacting needs no
// message at all; only the helpers that gather and scatter arrays talk.
#include <velquar/velquar_mpi.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/cformat.h"
#include "mpi/wire.h"

namespace velquar::mpi {

struct Cells::State {
  MPI_Comm comm = MPI_COMM_NULL;
  int rank = 0, ranks = 1;
  int n = 0;
  std::vector<int> firsts, counts;  // of every rank
  std::optional<velquar::Cells> local;
  size_t n_components = 0;
  Layout layout = Layout::cell_major;
};

namespace {

// Raises on every rank when one rank failed: a failing rank its own
// message, the others the lowest failing rank's, naming that rank.
void agree(MPI_Comm comm, int rank, int ranks, const std::string& failure) {
  int lowest = failure.empty() ? ranks : rank;
  MPI_Allreduce(MPI_IN_PLACE, &lowest, 1, MPI_INT, MPI_MIN, comm);
  if (lowest == ranks) return;
  std::string message = failure;
  broadcast_string(message, lowest, comm);
  throw Error(!failure.empty() ? failure : c_format("Rank %d: %s", lowest, message.c_str()));
}

// Cell-major values of `cells` cells from the layout `layout`, or back.
std::vector<double> to_cell_major(std::span<const double> v, size_t cells, size_t k, Layout layout) {
  std::vector<double> out(v.begin(), v.end());
  if (layout == Layout::component_major)
    for (size_t c = 0; c < cells; ++c)
      for (size_t j = 0; j < k; ++j) out[c * k + j] = v[j * cells + c];
  return out;
}

void from_cell_major(std::span<const double> v, size_t cells, size_t k, Layout layout, std::span<double> out) {
  for (size_t c = 0; c < cells; ++c)
    for (size_t j = 0; j < k; ++j) out[layout == Layout::cell_major ? c * k + j : j * cells + c] = v[c * k + j];
}

}  // namespace

Cells::Cells(const Database& database, const std::string& input_text, int cells, MPI_Comm comm,
             const CellsOptions& options, int local_cells)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.comm = comm;
  MPI_Comm_rank(comm, &st.rank);
  MPI_Comm_size(comm, &st.ranks);
  st.n = cells;
  st.layout = options.layout;
  std::string failure;
  if (options.first != 0) failure = c_format("CellsOptions::first must be 0 over ranks, not %d.", options.first);
  else if (cells < 1) failure = c_format("The number of cells must be at least 1, not %d.", cells);
  else if (cells < st.ranks) failure = c_format("%d cells cannot be spread over %d ranks: each needs one at least.", cells, st.ranks);
  else if (local_cells == 0 || local_cells < -1)
    failure = c_format("The cells of a rank must be 1 or more, not %d.", local_cells);

  // The blocks: as given by every rank, else nearly equal ones.
  st.counts.assign(static_cast<size_t>(st.ranks), 0);
  MPI_Allgather(&local_cells, 1, MPI_INT, st.counts.data(), 1, MPI_INT, comm);
  const bool given = st.counts[0] != -1;
  long long sum = 0;
  for (int r = 0; r < st.ranks; ++r) {
    int& count = st.counts[static_cast<size_t>(r)];
    if (given != (count != -1) && failure.empty())
      failure = "local_cells must be given on every rank or on none.";
    if (!given) count = static_cast<int>(static_cast<long long>(cells) * (r + 1) / st.ranks -
                                         static_cast<long long>(cells) * r / st.ranks);
    sum += count;
  }
  if (given && sum != cells && failure.empty())
    failure = c_format("The cells of the ranks add up to %lld, not to the %d cells.", sum, cells);
  st.firsts.assign(static_cast<size_t>(st.ranks), 0);
  for (int r = 1; r < st.ranks; ++r)
    st.firsts[static_cast<size_t>(r)] = st.firsts[static_cast<size_t>(r - 1)] + st.counts[static_cast<size_t>(r - 1)];

  for (int count : st.counts)
    if (count < 1 && failure.empty()) failure = "The cells of a rank must be 1 or more.";
  if (failure.empty()) {
    try {
      CellsOptions mine = options;
      mine.first = st.firsts[static_cast<size_t>(st.rank)];
      st.local.emplace(database, input_text, st.counts[static_cast<size_t>(st.rank)], mine);
      st.n_components = st.local->components().size();
    } catch (const Error& e) {
      failure = e.what();
    }
  }
  agree(comm, st.rank, st.ranks, failure);
  // The ranks may give inputs of their own blocks only; their components
  // must be the same, in the same order, for the arrays to fit together.
  std::string names, first_names;
  for (const std::string& name : st.local->components()) names += name + " ";
  first_names = names;
  broadcast_string(first_names, 0, comm);
  if (names != first_names)
    failure = c_format("The components of rank %d (%s) are not those of rank 0 (%s).", st.rank, names.c_str(),
                       first_names.c_str());
  agree(comm, st.rank, st.ranks, failure);
}

Cells::~Cells() = default;
Cells::Cells(Cells&&) noexcept = default;
Cells& Cells::operator=(Cells&&) noexcept = default;

int Cells::size() const noexcept { return state_->n; }
int Cells::first() const noexcept { return state_->firsts[static_cast<size_t>(state_->rank)]; }
int Cells::local_size() const noexcept { return state_->counts[static_cast<size_t>(state_->rank)]; }
int Cells::rank() const noexcept { return state_->rank; }
int Cells::ranks() const noexcept { return state_->ranks; }
MPI_Comm Cells::comm() const noexcept { return state_->comm; }
velquar::Cells& Cells::local() noexcept { return *state_->local; }
const velquar::Cells& Cells::local() const noexcept { return *state_->local; }
const std::vector<std::string>& Cells::components() const noexcept { return state_->local->components(); }

int Cells::first_of(int rank) const {
  if (rank < 0 || rank >= state_->ranks) throw Error(c_format("No rank %d: the ranks are 0 to %d.", rank, state_->ranks - 1));
  return state_->firsts[static_cast<size_t>(rank)];
}

int Cells::size_of(int rank) const {
  if (rank < 0 || rank >= state_->ranks) throw Error(c_format("No rank %d: the ranks are 0 to %d.", rank, state_->ranks - 1));
  return state_->counts[static_cast<size_t>(rank)];
}

std::vector<CellFailure> Cells::react(double dt) {
  std::vector<CellFailure> failures = state_->local->react(dt);
  for (CellFailure& f : failures) f.cell += first();
  return failures;
}

std::vector<CellFailure> Cells::all_failures(const std::vector<CellFailure>& mine) const {
  const State& st = *state_;
  wire_writer w;
  w.put_int(static_cast<int>(mine.size()));
  for (const CellFailure& f : mine) {
    w.put_int(f.cell);
    w.put_string(f.message);
  }
  std::vector<CellFailure> all;
  for (int r = 0; r < st.ranks; ++r) {
    std::string packed = r == st.rank ? w.take() : std::string();
    broadcast_string(packed, r, st.comm);
    wire_reader in(packed);
    const int n = in.get_int();
    for (int i = 0; i < n; ++i) {
      CellFailure f;
      f.cell = in.get_int();
      f.message = in.get_string();
      all.push_back(std::move(f));
    }
  }
  return all;
}

namespace {

// Gathers `k` values per cell, cell-major, from every rank to root.
std::vector<double> gather_cell_major(const Cells::State& st, const std::vector<double>& mine, size_t k, int root) {
  std::vector<int> counts(static_cast<size_t>(st.ranks)), displs(static_cast<size_t>(st.ranks));
  for (int r = 0; r < st.ranks; ++r) {
    counts[static_cast<size_t>(r)] = static_cast<int>(static_cast<size_t>(st.counts[static_cast<size_t>(r)]) * k);
    displs[static_cast<size_t>(r)] = static_cast<int>(static_cast<size_t>(st.firsts[static_cast<size_t>(r)]) * k);
  }
  std::vector<double> all(st.rank == root ? static_cast<size_t>(st.n) * k : 0);
  MPI_Gatherv(mine.data(), counts[static_cast<size_t>(st.rank)], MPI_DOUBLE, all.data(), counts.data(),
              displs.data(), MPI_DOUBLE, root, st.comm);
  return all;
}

std::vector<double> scatter_cell_major(const Cells::State& st, const double* all, size_t k, int root) {
  std::vector<int> counts(static_cast<size_t>(st.ranks)), displs(static_cast<size_t>(st.ranks));
  for (int r = 0; r < st.ranks; ++r) {
    counts[static_cast<size_t>(r)] = static_cast<int>(static_cast<size_t>(st.counts[static_cast<size_t>(r)]) * k);
    displs[static_cast<size_t>(r)] = static_cast<int>(static_cast<size_t>(st.firsts[static_cast<size_t>(r)]) * k);
  }
  std::vector<double> mine(static_cast<size_t>(counts[static_cast<size_t>(st.rank)]));
  MPI_Scatterv(all, counts.data(), displs.data(), MPI_DOUBLE, mine.data(), counts[static_cast<size_t>(st.rank)],
               MPI_DOUBLE, root, st.comm);
  return mine;
}

void check_root(const Cells::State& st, int root) {
  if (root < 0 || root >= st.ranks) throw Error(c_format("No rank %d: the ranks are 0 to %d.", root, st.ranks - 1));
}

}  // namespace

void Cells::gather_components(std::span<double> all, int root) const {
  const State& st = *state_;
  check_root(st, root);
  const size_t k = st.n_components, mine_n = static_cast<size_t>(local_size());
  std::string failure;
  if (st.rank == root && all.size() != static_cast<size_t>(st.n) * k)
    failure = c_format("gather_components: %zu values given for %zu expected.", all.size(), static_cast<size_t>(st.n) * k);
  agree(st.comm, st.rank, st.ranks, failure);
  std::vector<double> mine(mine_n * k);
  st.local->get_components(mine);
  mine = to_cell_major(mine, mine_n, k, st.layout);
  const std::vector<double> gathered = gather_cell_major(st, mine, k, root);
  if (st.rank == root) from_cell_major(gathered, static_cast<size_t>(st.n), k, st.layout, all);
}

void Cells::scatter_components(std::span<const double> all, int root) {
  State& st = *state_;
  check_root(st, root);
  const size_t k = st.n_components, mine_n = static_cast<size_t>(local_size());
  std::string failure;
  if (st.rank == root && all.size() != static_cast<size_t>(st.n) * k)
    failure = c_format("scatter_components: %zu values given for %zu expected.", all.size(), static_cast<size_t>(st.n) * k);
  agree(st.comm, st.rank, st.ranks, failure);
  std::vector<double> ordered;
  if (st.rank == root) ordered = to_cell_major(all, static_cast<size_t>(st.n), k, st.layout);
  const std::vector<double> mine = scatter_cell_major(st, ordered.data(), k, root);
  std::vector<double> values(mine.size());
  from_cell_major(mine, mine_n, k, st.layout, values);
  // A value that is not a number raises on its rank alone; the others
  // have taken theirs.
  st.local->set_components(values);
}

std::vector<double> Cells::gather(std::span<const double> local_values, int root) const {
  const State& st = *state_;
  check_root(st, root);
  std::string failure;
  if (local_values.size() != static_cast<size_t>(local_size()))
    failure = c_format("gather: %zu values given for the %d cells of rank %d.", local_values.size(), local_size(), st.rank);
  agree(st.comm, st.rank, st.ranks, failure);
  return gather_cell_major(st, std::vector<double>(local_values.begin(), local_values.end()), 1, root);
}

std::vector<double> Cells::scatter(std::span<const double> all, int root) const {
  const State& st = *state_;
  check_root(st, root);
  std::string failure;
  if (st.rank == root && all.size() != static_cast<size_t>(st.n))
    failure = c_format("scatter: %zu values given for %d cells.", all.size(), st.n);
  agree(st.comm, st.rank, st.ranks, failure);
  return scatter_cell_major(st, all.data(), 1, root);
}

}  // namespace velquar::mpi
