#include "mpi/column.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "base/cformat.h"
#include "library/library.h"
#include "mpi/cell_wire.h"
#include "mpi/wire.h"
#include "program/files.h"
#include "program/program.h"
#include "transport/cell_pool.h"

namespace velquar {

namespace {

// What rank 0 broadcasts before each distributed run, and at its end.
enum : int { SIGNAL_START = 1, SIGNAL_CELLS = 2, SIGNAL_END = 3 };

// Thrown on a rank other than 0 when rank 0 has ended: the rank's run
// stops where it is.
struct rank_zero_ended {};

class rank_distribution final : public cell_distribution {
 public:
  rank_distribution(MPI_Comm comm, const command_line& c, int threads) : comm_(comm), c_(c), threads_(threads) {
    MPI_Comm_rank(comm, &rank_);
    MPI_Comm_size(comm, &ranks_);
  }

  // Rank 0 before its run: none. At the first distributed run rank 0 sends
  // the other ranks what to run (the input and the database as it read
  // them), so that an input without columns costs them nothing.
  void set_main(Run* main) { main_ = main; }

  void run(cell_pool& pool, int count, const std::function<void(Run&, int)>& work,
           const std::function<void(int, std::vector<cell_result*>&)>& results) override {
    if (ranks_ == 1) {
      pool.run(count, work);
      return;
    }
    if (rank_ == 0) {
      if (!started_) start_others();
      int header[2] = {SIGNAL_CELLS, count};
      MPI_Bcast(header, 2, MPI_INT, 0, comm_);
    } else {
      int header[2] = {0, 0};
      MPI_Bcast(header, 2, MPI_INT, 0, comm_);
      if (header[0] == SIGNAL_END) {
        ended_ = true;
        throw rank_zero_ended{};
      }
      if (header[1] != count) diverged("a column of another size");
    }
    // Item k to rank k mod R: neighbouring items (cells of a front, of an
    // inlet) fall on different ranks.
    std::vector<int> mine;
    for (int k = rank_; k < count; k += ranks_) mine.push_back(k);
    pool.run(static_cast<int>(mine.size()), [&](Run& w, int j) { work(w, mine[static_cast<size_t>(j)]); });

    // The positions of the records, found again for each simulation (its
    // input may have added records).
    const int simulation = main_ != nullptr ? main_->driver.simulation_number : 0;
    if (!positions_ || simulation != positions_simulation_) {
      positions_ = std::make_unique<record_positions>(pool.worker(0).db);
      positions_simulation_ = simulation;
    }
    const record_positions& db = *positions_;
    std::vector<cell_result*> slots;
    std::string bytes;
    for (int k : mine) {
      slots.clear();
      results(k, slots);
      for (cell_result* r : slots) pack_cell_result(*r, db, bytes);
    }
    const std::vector<std::string> all = all_gather(bytes);
    for (int from = 0; from < ranks_; ++from) {
      if (from == rank_) continue;
      wire_reader in(all[static_cast<size_t>(from)]);
      for (int k = from; k < count; k += ranks_) {
        slots.clear();
        results(k, slots);
        for (cell_result* r : slots) unpack_cell_result(in, db, *r);
      }
    }
    // What the other ranks write goes nowhere; their selected output is
    // kept in memory, dropped here.
    if (rank_ != 0 && main_ != nullptr) {
      main_->settings.punch.file.empty_memory();
      main_->settings.punch.clean.file.empty_memory();
      main_->column.dump_stream.empty_memory();
      main_->driver.log_stream.empty_memory();
      main_->driver.messages.clear();
    }
  }

  // Rank 0 after its run.
  void end() {
    int header[2] = {SIGNAL_END, 0};
    if (!started_) MPI_Bcast(header, 1, MPI_INT, 0, comm_);  // as the start packet's kind
    else MPI_Bcast(header, 2, MPI_INT, 0, comm_);
  }

  // A rank other than 0: waits for what to run, runs it alongside rank 0,
  // and waits for rank 0's end.
  void follow() {
    int kind = 0;
    MPI_Bcast(&kind, 1, MPI_INT, 0, comm_);
    if (kind == SIGNAL_END) return;
    std::string packet;
    broadcast_string(packet, 0, comm_);
    wire_reader in(packet);
    const std::string input_name = in.get_string(), input_text = in.get_string();
    const std::string database_name = in.get_string(), database_text = in.get_string();
    const Database db = Database::from_text(database_text, database_name);
    std::unique_ptr<Run> run = library_run(db, input_name, false);
    run->threads = threads_;
    run->basic.statement_limit = c_.basic_limit;
    run->distribution = this;
    main_ = run.get();
    try {
      run_in_memory(*run, input_text);
    } catch (const Fatal&) {
    } catch (const rank_zero_ended&) {
    }
    if (ended_) return;
    int header[2] = {0, 0};
    MPI_Bcast(header, 2, MPI_INT, 0, comm_);
    if (header[0] != SIGNAL_END) diverged("a column after the end of the input");
  }

 private:
  void start_others() {
    started_ = true;
    int kind = SIGNAL_START;
    MPI_Bcast(&kind, 1, MPI_INT, 0, comm_);
    wire_writer w;
    w.put_string(main_->input_file_name);
    w.put_string(whole_file(main_->input_file_name));
    w.put_string(main_->database_file_name);
    w.put_string(whole_file(main_->database_file_name));
    std::string packet = w.take();
    broadcast_string(packet, 0, comm_);
  }

  // Every rank's bytes on every rank (this rank's own left empty): one
  // collective while they fit MPI's int counts, else one broadcast a rank.
  std::vector<std::string> all_gather(std::string& mine) {
    std::vector<long long> sizes(static_cast<size_t>(ranks_));
    long long size = static_cast<long long>(mine.size());
    MPI_Allgather(&size, 1, MPI_LONG_LONG, sizes.data(), 1, MPI_LONG_LONG, comm_);
    long long total = 0;
    for (long long n : sizes) total += n;
    std::vector<std::string> all(static_cast<size_t>(ranks_));
    if (total < (1LL << 31) - 1) {
      std::vector<int> counts(static_cast<size_t>(ranks_)), displs(static_cast<size_t>(ranks_));
      for (int r = 0, at = 0; r < ranks_; ++r) {
        counts[static_cast<size_t>(r)] = static_cast<int>(sizes[static_cast<size_t>(r)]);
        displs[static_cast<size_t>(r)] = at;
        at += counts[static_cast<size_t>(r)];
      }
      std::string joined(static_cast<size_t>(total), '\0');
      MPI_Allgatherv(mine.data(), static_cast<int>(mine.size()), MPI_CHAR, joined.data(), counts.data(),
                     displs.data(), MPI_CHAR, comm_);
      for (int r = 0; r < ranks_; ++r)
        if (r != rank_)
          all[static_cast<size_t>(r)] = joined.substr(static_cast<size_t>(displs[static_cast<size_t>(r)]),
                                                      static_cast<size_t>(counts[static_cast<size_t>(r)]));
      return all;
    }
    for (int from = 0; from < ranks_; ++from) {
      std::string theirs = from == rank_ ? std::move(mine) : std::string();
      broadcast_string(theirs, from, comm_);
      if (from != rank_) all[static_cast<size_t>(from)] = std::move(theirs);
    }
    return all;
  }

  // This rank's run and rank 0's went different ways (a file that only one
  // of them could read, say): the job stops rather than wait for ever.
  [[noreturn]] void diverged(const char* what) {
    std::fprintf(stderr, "velquar-mpi: rank %d: rank 0 calculates %s than this rank; the job stops.\n", rank_, what);
    std::fflush(stderr);
    MPI_Abort(comm_, 1);
    std::abort();
  }

  MPI_Comm comm_;
  const command_line& c_;
  int threads_ = 1;
  int rank_ = 0, ranks_ = 1;
  Run* main_ = nullptr;
  bool started_ = false;
  bool ended_ = false;
  std::unique_ptr<record_positions> positions_;
  int positions_simulation_ = -1;
};

}  // namespace

int run_column_command(const command_line& c, MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  int threads = threads_from_environment(default_threads());
  int code = 0;
  if (threads == 0) {
    if (rank == 0) std::fprintf(stderr, "velquar-mpi: VELQUAR_THREADS must be a whole number from 1 to 256\n");
    code = 1;
  }
  if (c.threads > 0) threads = c.threads;
  if (code == 0 && c.names.empty()) {
    if (rank == 0) std::fprintf(stderr, "velquar-mpi: no input file given (velquar-mpi asks for none)\n");
    code = 2;
  } else if (code == 0 && c.names[0] == "-") {
    if (rank == 0) std::fprintf(stderr, "velquar-mpi: the input must be a file that every rank reads, not '-'\n");
    code = 2;
  }
  if (code != 0) return code;

  rank_distribution distribution(comm, c, threads);
  if (rank != 0) {
    distribution.follow();
  } else [&] {
    // As `velquar INPUT [OUTPUT [DATABASE [SCREEN]]]` runs it.
    std::vector<std::string> reads{c.names[0]};
    if (!c.database.empty()) reads.push_back(c.database);
    Stream screen;
    if (!c.screen.empty()) {
      std::vector<std::string> not_the_screen = reads;
      if (!c.output.empty() && c.output != "-") not_the_screen.push_back(c.output);
      if (const std::string refusal = refusal_to_write(c.screen, not_the_screen); !refusal.empty()) {
        std::fprintf(stderr, "velquar-mpi: screen file %s is not written: %s.\n", c.screen.c_str(), refusal.c_str());
        code = 1;
        return;
      }
      screen = Stream::open(c.screen, "w");
    }
    run_files f;
    f.input = c.names[0];
    f.output = c.output;
    f.log = c.log;
    f.database = c.database;
    f.positional_output = c.names.size() >= 2;
    f.command_inputs = reads;
    f.prompt = false;
    f.screen = screen.is_open() ? screen.file() : stderr;
    if (!c.screen.empty() && !screen.is_open()) f.unopened_screen = c.screen;
    f.quiet = c.quiet;
    f.strict = c.strict;
    try {
      auto run = std::make_unique<Run>();
      run->basic.statement_limit = c.basic_limit;
      run->threads = threads;
      run->distribution = &distribution;
      distribution.set_main(run.get());
      code = run_program(*run, f);
    } catch (const std::bad_alloc&) {
      std::fputs("ERROR: NULL pointer returned from malloc or realloc.\nStopping.\n", f.screen);
      code = 1;
    }
  }();
  if (rank == 0) distribution.end();
  MPI_Bcast(&code, 1, MPI_INT, 0, comm);
  return code;
}

}  // namespace velquar
