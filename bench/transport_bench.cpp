// The cost of a column's cell-step (one cell's chemistry after one shift or
// one mixing run), in one run of this program, for a column of a CaCl2
// water with a little Na flowing into a NaCl water over a Na-exchanger, with
// calcite in every cell (TRANSPORT: 100 shifts with one mixing run each;
// ADVECTION: 100 shifts):
// - the floor: one dense Newton-Raphson iteration at the size of the
//   column's model (11 unknowns x 22 species), and that times the Newton
//   iterations of a cell-step;
// - 100 cells on one thread pinned to one core: CPU time per cell-step and
//   cell-steps per CPU second, Newton iterations per cell-step;
// - 400 cells on 1, 2, 4 and 8 threads: wall time, speed-up, parallel
//   efficiency (speed-up / threads) and CPU time per cell-step;
// - 50 to 20,000 cells (10 shifts) on one thread: CPU time per cell-step,
//   and the memory per cell (the peak resident size of a process running
//   20,000 cells less that of one running 50, per cell, measured first in
//   child processes of this one).
// Each time is the median of several runs less that of the same input with
// no shift (reading the input, the initial calculations and the column's
// first equilibration).
//
//   bench_transport_bench <database>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dense_iteration.h"
#include "program/program.h"

namespace {

enum class column_kind { transport, advection };

std::string column(column_kind kind, int cells, int shifts, bool logfile) {
  const std::string n = std::to_string(cells);
  std::string input = std::string("KNOBS\n -logfile ") + (logfile ? "true" : "false") +
                      "\nPRINT\n -reset false\n -status false\n"
                      "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Ca 0.6\n Na 0.1\n Cl 1.3\n C 1\n"
                      "SOLUTION 1-" + n + "\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n C 1\n"
                      "EXCHANGE 1-" + n + "\n -equilibrate 1\n X 0.0011\n"
                      "EQUILIBRIUM_PHASES 1-" + n + "\n Calcite 0 0.001\nEND\n";
  const std::string s = std::to_string(shifts);
  if (kind == column_kind::transport)
    input += "TRANSPORT\n -cells " + n + "\n -shifts " + s +
             "\n -lengths " + n + "*0.1\n -dispersivities " + n + "*0.002\n -time_step 100\n"
             " -diffusion_coefficient 0\nEND\n";
  else
    input += "ADVECTION\n -cells " + n + "\n -shifts " + s + "\nEND\n";
  return input;
}

// Cell-steps of a run: TRANSPORT's dispersion makes one mixing run per shift.
long cell_steps(column_kind kind, int cells, int shifts) {
  return static_cast<long>(cells) * shifts * (kind == column_kind::transport ? 2 : 1);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct timing {
  double wall = 0, cpu = 0;  // [s]
};

std::string database;

timing run_once(const std::string& input, int threads) {
  velquar::Run run;
  run.threads = threads;
  const double cpu = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  velquar::run_text(run, input, database);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpu_seconds() - cpu};
}

// Medians over `runs` of the column less the same column with no shift.
timing column_timing(column_kind kind, int cells, int shifts, int threads, int runs) {
  std::vector<double> wall, cpu;
  for (int r = 0; r < runs; ++r) {
    const timing full = run_once(column(kind, cells, shifts, false), threads);
    const timing none = run_once(column(kind, cells, 0, false), threads);
    wall.push_back(full.wall - none.wall);
    cpu.push_back(full.cpu - none.cpu);
  }
  return {median(wall), median(cpu)};
}

// The cell-steps of a TRANSPORT run whose calculation was taken from an
// alike cell's of the same run.
long reused_cell_steps(const std::string& input, int threads) {
  velquar::Run run;
  run.threads = threads;
  velquar::run_text(run, input, database);
  return run.column.transport.cells_reused;
}

// Newton iterations of a run, from its log.
long logged_iterations(const std::string& input) {
  velquar::Run run;
  run.threads = 1;
  run.driver.log_stream = velquar::Stream::to_memory();
  velquar::run_text(run, input, database);
  std::istringstream log(run.driver.log_stream.text());
  std::string line;
  long iterations = 0;
  while (std::getline(log, line))
    if (line.rfind("Number of iterations: ", 0) == 0) iterations += std::atol(line.c_str() + 22);
  return iterations;
}

// The peak resident size [kB] of a child process that runs the input.
long peak_kilobytes(const std::string& input) {
  const pid_t child = fork();
  if (child == 0) {
    run_once(input, 1);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

// Pins the process to the first core it may run on; restores the old set
// when it goes.
struct pinned {
  cpu_set_t before{};
  pinned() {
    sched_getaffinity(0, sizeof before, &before);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &before)) {
        CPU_SET(c, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~pinned() { sched_setaffinity(0, sizeof before, &before); }
};

const char* name(column_kind kind) { return kind == column_kind::transport ? "TRANSPORT" : "ADVECTION"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <database>\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::fprintf(stderr, "can not read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  database = text.str();

  // First, while this process holds little that a child would inherit.
  const long small = peak_kilobytes(column(column_kind::transport, 50, 10, false));
  const long large = peak_kilobytes(column(column_kind::transport, 20000, 10, false));

  std::printf("%u hardware threads, %ld online processors\n", std::thread::hardware_concurrency(),
              sysconf(_SC_NPROCESSORS_ONLN));
  velquar::bench::dense_iteration_seconds(11, 22, 20000);  // a warm-up
  const double floor = velquar::bench::dense_iteration_seconds(11, 22, 20000);
  std::printf("floor: one dense iteration, 11 x 22: %.3f us\n\n", 1e6 * floor);

  constexpr int SHIFTS = 100;
  std::printf("100 cells, %d shifts, one thread pinned (CPU time, median of 5)\n", SHIFTS);
  std::printf("kind        us per cell-step  cell-steps per CPU s  iterations per cell-step  floor x iterations us\n");
  for (column_kind kind : {column_kind::transport, column_kind::advection}) {
    double cpu = 0;
    {
      pinned one_core;
      cpu = column_timing(kind, 100, SHIFTS, 1, 5).cpu;
    }
    const long steps = cell_steps(kind, 100, SHIFTS);
    const double iterations =
        static_cast<double>(logged_iterations(column(kind, 100, SHIFTS, true)) -
                            logged_iterations(column(kind, 100, 0, true))) / static_cast<double>(steps);
    std::printf("%-10s  %16.2f  %20.0f  %24.2f  %21.2f\n", name(kind), 1e6 * cpu / steps, steps / cpu, iterations,
                1e6 * iterations * floor);
  }

  std::printf("\n400 cells, %d shifts, on threads (median of 3)\n", SHIFTS);
  std::printf("kind        threads  wall s  speed-up  efficiency  CPU us per cell-step\n");
  for (column_kind kind : {column_kind::transport, column_kind::advection}) {
    const long steps = cell_steps(kind, 400, SHIFTS);
    double one = 0;
    for (int t : {1, 2, 4, 8}) {
      const timing time = column_timing(kind, 400, SHIFTS, t, 3);
      if (t == 1) one = time.wall;
      std::printf("%-10s  %7d  %6.3f  %8.2f  %9.0f%%  %20.2f\n", name(kind), t, time.wall, one / time.wall,
                  100 * one / time.wall / t, 1e6 * time.cpu / steps);
    }
  }

  std::printf("\nTRANSPORT cell-steps taken from an alike cell of the same run (4 threads)\n");
  std::printf("cells  shifts  cell-steps  taken  share\n");
  // The bench column; a front a quarter of the way down a long column (most
  // cells still at their initial state); long after the breakthrough (most
  // cells at the inflow's state).
  for (auto [cells, shifts] : {std::pair{100, SHIFTS}, std::pair{400, SHIFTS}, std::pair{100, 4 * SHIFTS}}) {
    const long steps = cell_steps(column_kind::transport, cells, shifts);
    const long taken = reused_cell_steps(column(column_kind::transport, cells, shifts, false), 4);
    std::printf("%5d  %6d  %10ld  %5ld  %4.0f%%\n", cells, shifts, steps, taken,
                100.0 * static_cast<double>(taken) / static_cast<double>(steps));
  }

  constexpr int SIZE_SHIFTS = 10;
  std::printf("\nTRANSPORT, %d shifts, one thread pinned (CPU time, median of 3)\n", SIZE_SHIFTS);
  std::printf("cells  us per cell-step\n");
  for (int cells : {50, 400, 2000, 20000}) {
    pinned one_core;
    const double cpu = column_timing(column_kind::transport, cells, SIZE_SHIFTS, 1, 3).cpu;
    std::printf("%5d  %16.2f\n", cells, 1e6 * cpu / cell_steps(column_kind::transport, cells, SIZE_SHIFTS));
  }
  std::printf("memory per cell: %.2f kB (peak resident %ld kB at 50 cells, %ld kB at 20000)\n",
              static_cast<double>(large - small) / (20000 - 50), small, large);
  return 0;
}
