// The cells of one transport run (a shift or a mixing run) calculated on a
// pool of threads: each thread has a worker run of its own over the shared,
// constant database; the results are taken into the main run afterwards in
// the order of the cells, so that every number of threads gives the same
// files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "output/chart.h"
#include "run/run.h"

namespace velquar {

// What one cell's calculation made: its entities and what it wrote. A
// result kept from calculation to calculation of its cell keeps the storage
// of its records: collecting exchanges them with the worker's records, and
// committing with main's, so that records are reused where they are and not
// allocated on one thread and freed on another.
struct cell_result {
  bool ok = false;
  bool order_dependent = false;  // a BASIC program PUT values that other cells may GET
  int saved_as = 0;              // number under which the solution was saved
  std::optional<solution> cell_solution;
  std::optional<pp_assemblage> pp;
  std::optional<exchange> exchanger;
  std::optional<surface> surf;
  std::optional<gas_phase> gas;
  std::optional<s_s_assemblage> ss;
  std::optional<kinetics> kin;
  double temp = 25;
  int iterations = 0;
  kinetics_counts counts;
  std::string output, screen, log, punch;
  std::string clean_punch;  // the rows of the clean table
  plotted_points points;    // of the charts
  message_counts messages_shown;  // the messages in `screen`
  std::vector<reported_message> messages;
  // Which of the records this calculation made (the others hold storage).
  struct made_records {
    bool solution = false, pp = false, exchanger = false, surf = false, gas = false, ss = false, kin = false;
  } made;
  // Ready for the next calculation: nothing made, the texts empty (with
  // their storage), the records kept for their storage.
  void restart();
};

class cell_pool;

// Spreads the items of a pool's runs over several processes (the ranks of
// an MPI job: src/mpi), each calculating some of them on its own pool and
// receiving the results of the others, so that every process then holds
// every item's results, as after a run on one pool.
class cell_distribution {
 public:
  virtual ~cell_distribution() = default;
  // `results(item, into)` appends the results that `work` fills for `item`.
  virtual void run(cell_pool& pool, int count, const std::function<void(Run&, int)>& work,
                   const std::function<void(int, std::vector<cell_result*>&)>& results) = 0;
};

class cell_pool {
 public:
  // `threads` workers for `main` (the calling thread is one of them).
  cell_pool(Run& main, int threads);
  ~cell_pool();
  cell_pool(const cell_pool&) = delete;
  cell_pool& operator=(const cell_pool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  Run& worker(int w) { return *workers_[static_cast<size_t>(w)]; }
  // Calls work(worker, item) for every item 0 .. count - 1 and returns when
  // all are done. `work` must not throw.
  void run(int count, const std::function<void(Run&, int)>& work);
  // The same over the processes of main's distribution, when it has one;
  // `results` tells which results each item fills.
  void run(int count, const std::function<void(Run&, int)>& work,
           const std::function<void(int, std::vector<cell_result*>&)>& results);

 private:
  void loop(int w);
  void drain(int w);

  cell_distribution* distribution_ = nullptr;
  std::vector<std::unique_ptr<Run>> workers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(Run&, int)>* work_ = nullptr;
  // The items of a run in one block per worker, in order: a worker takes
  // the items of its own block first, then helps with the others'. So the
  // cells of a column stay with one worker from run to run, and with them
  // the storage of their records (a cell's solution moves on to the next
  // cell, mostly of the same block), while a block with costly cells (a
  // front) is shared out. Each block on a cache line of its own.
  struct alignas(64) block {
    std::atomic<int> next{0};
    int end = 0;
  };
  std::unique_ptr<block[]> blocks_;
  bool open_ = false;  // a run's items may still be taken
  int active_ = 0;     // threads taking items of the run
  long generation_ = 0;
  bool stop_ = false;
};

// Before a cell's calculation on a worker: the worker's model is kept from
// the cell it calculated before (its unknowns, lists and arrays; the
// same-model test decides whether they serve), unless a change of basis
// rewrote its lists, which a model built anew would not have. A kept model
// starts from the cell's own entities as a model built anew does, so that
// the numbers of a cell do not depend on the cells a worker calculated
// before it, nor on the number of threads.
void keep_cell_model(Model& model, int calc_state);

// A worker made ready for the cells `cells` of `main`: copies of the
// solutions `solutions` and of the entities numbered as the cells, main's
// clock, empty use and save records and empty streams.
void load_cell_entities(const Run& main, Run& w, const std::vector<int>& solutions, const std::vector<int>& cells,
                        int calc_state);
// What the worker made of cell c, its solution saved under `saved_as`.
void collect_cell(Run& w, int c, int saved_as, cell_result& r);
// What the worker wrote (output, screen, log, selected output).
void collect_cell_texts(Run& w, cell_result& r);
// The cell's entities into main's lists (its solution as number i) and
// what it wrote into main's streams.
void commit_cell_result(Run& main, int i, cell_result& r);
// The two parts of commit_cell_result: the records, and the rest (counts,
// texts, points: in order of cells, on main's thread).
void commit_cell_records(entity_store& e, int i, cell_result& r);
void commit_cell_texts(Run& main, cell_result& r);
// The records as commit_cell_result stores them, where several threads may
// swap the records of different cells at once: only when main's lists hold
// a record under i of every kind the result made (so no list changes), which
// it returns; commit_cell_texts then commits the rest.
bool swap_cell_records(entity_store& e, int i, cell_result& r);

// What one column cell's calculation on the pool reads of main: the
// solution it reacts (index 1) or the three it mixes (left, own, right, with
// the fractions of its dispersion mix), the reactants numbered as the cell,
// its temperature and its time step. The time and everything else the
// calculation reads are the same for every cell of a run on the pool. Two
// cells whose inputs are alike (bit for bit, but for the records' numbers)
// make alike results.
struct cell_input {
  solution* solutions[3]{};
  const mix* dispersion = nullptr;
  pp_assemblage* pp = nullptr;
  exchange* exchanger = nullptr;
  surface* surf = nullptr;
  gas_phase* gas = nullptr;
  s_s_assemblage* ss = nullptr;
  kinetics* kin = nullptr;
  irreversible_reaction* irrev = nullptr;
  temperature* temps = nullptr;
  mix* user_mix = nullptr;
  double temp = 0, step = 0;
  std::uint64_t hash = 0;
  // Alike. The records are compared with the numbers of the other's; they
  // are restored afterwards.
  bool operator==(const cell_input& o) const;
};

// The reactants of `cell` into its input, and the input's hash (the
// solutions, temperature and step set first).
void gather_cell_reactants(entity_store& e, int cell, cell_input& in);

// A rate program that reads the cell's number or position (CELL_NO, DIST)
// makes each cell's result its own.
bool rates_read_the_cell(const std::vector<rate>& rates);

// The cells of one run on the pool whose input is alike an earlier cell's:
// such a cell is not calculated but takes that cell's result.
class alike_cells {
 public:
  // A run of `count` cells, none alike yet.
  void start(size_t count);
  // Cell k's input (added in order of cells; a cell that is not added is
  // calculated itself). The input's records must stay where they are until
  // the results are taken.
  void add(size_t k, const cell_input& in);
  // The cell whose result cell k takes, or -1.
  int of(size_t k) const { return alike_[k]; }
  // The result of each alike cell taken from its cell's, numbered as the
  // cell; a cell whose alike cell wrote anything (output, messages, rows,
  // points) is calculated after all by `compute(k)`, as what a cell writes
  // may name it. Returns the count of results taken.
  long take_results(std::vector<cell_result>& results, const std::function<void(size_t)>& compute) const;

 private:
  std::vector<int> alike_;
  std::vector<cell_input> inputs_;
  std::unordered_map<std::uint64_t, int> first_with_hash_;
  std::vector<int> next_with_hash_;  // the next cell with the same hash that is calculated itself
};

// The number of threads asked for by the VELQUAR_THREADS environment
// variable, or `fallback` when it is not set; 0 when it is not a whole
// number from 1 to 256.
int threads_from_environment(int fallback);

// Threads when none are asked for: 4 (the benchmark's column of 50 cells is
// fastest on 4, larger columns gain less per thread beyond), or fewer on a
// processor with fewer hardware threads.
int default_threads();

}  // namespace velquar
