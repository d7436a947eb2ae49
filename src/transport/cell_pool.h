// The cells of one transport run (a shift or a mixing run) calculated on a
// pool of threads: each thread has a worker run of its own over the shared,
// constant database; the results are taken into the main run afterwards in
// the order of the cells, so that every number of threads gives the same
// files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  int count_ = 0;
  std::atomic<int> next_{0};
  int busy_ = 0;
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

// The number of threads asked for by the VELQUAR_THREADS environment
// variable, or `fallback` when it is not set; 0 when it is not a whole
// number from 1 to 256.
int threads_from_environment(int fallback);

// Threads when none are asked for: 4 (the benchmark's column of 50 cells is
// fastest on 4, larger columns gain less per thread beyond), or fewer on a
// processor with fewer hardware threads.
int default_threads();

}  // namespace velquar
