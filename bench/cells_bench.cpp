// Cells::react on 10,000 cells of a Ca/Na exchanger with calcite, after a
// small change of every cell's totals (what a transport step leaves: each
// cell's water mixed with up to 0.1 % of an inflowing NaCl water), on one
// thread and on
// several: cell-reactions per second per core and iterations per cell,
// medians over several steps. The same chemistry as warm batch steps
// through run() (INCREMENTAL_REACTIONS, each step adding a little salt) is
// the yardstick: the cost per cell against the cost per batch step. The
// same cells reacted through run(), one simulation each, are printed too.
//
//   bench_cells_bench <database> [cells]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <velquar/velquar.hpp>

namespace {

const char* CHEMISTRY =
    " units mmol/kgw\n pH 7.8\n Ca 0.6\n Na 1\n Alkalinity 1.2\n Cl 1 charge\n";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Seconds of one warm batch step of the same chemistry: the difference of
// runs with many and with one incremental step, per step.
double batch_step_seconds(const velquar::Database& db) {
  auto input = [](int steps) {
    return "PRINT\n -reset false\n -status false\nSOLUTION 1\n" + std::string(CHEMISTRY) +
           "EXCHANGE 1\n -equilibrate 1\n X 0.0011\nEQUILIBRIUM_PHASES 1\n Calcite 0 0.001\n"
           "INCREMENTAL_REACTIONS true\nREACTION 1\n NaCl 1\n " + std::to_string(1e-6 * steps) + " in " +
           std::to_string(steps) + " steps\nEND\n";
  };
  velquar::Options o;
  o.output = false;
  std::vector<double> per_step;
  for (int r = 0; r < 5; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    velquar::run(input(1), db, o);
    const double one = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    velquar::run(input(1001), db, o);
    const double many = seconds_since(t0);
    per_step.push_back((many - one) / 1000);
  }
  return median(per_step);
}

// Seconds per cell of the same cells reacted through run() of an input
// text: one simulation per cell (USE its solution, exchanger and calcite,
// SAVE the results), as a script without Cells would do it.
double run_cells_seconds(const velquar::Database& db, int n) {
  const std::string cells = std::to_string(n);
  std::string input = "PRINT\n -reset false\n -status false\nSOLUTION 1-" + cells + "\n" + std::string(CHEMISTRY) +
                      "EXCHANGE 1-" + cells + "\n -equilibrate 1\n X 0.0011\nEQUILIBRIUM_PHASES 1-" + cells +
                      "\n Calcite 0 0.001\nEND\n";
  const std::string defined = input;
  for (int i = 1; i <= n; ++i) {
    const std::string c = std::to_string(i);
    input += "USE solution " + c + "\nUSE exchange " + c + "\nUSE equilibrium_phases " + c + "\nSAVE solution " + c +
             "\nSAVE exchange " + c + "\nSAVE equilibrium_phases " + c + "\nEND\n";
  }
  velquar::Options o;
  o.output = false;
  std::vector<double> per_cell;
  for (int r = 0; r < 3; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    velquar::run(defined, db, o);
    const double setup = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    velquar::run(input, db, o);
    per_cell.push_back((seconds_since(t0) - setup) / n);
  }
  return median(per_cell);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DATABASE [CELLS]\n", argv[0]);
    return 2;
  }
  const velquar::Database db = velquar::Database::from_file(argv[1]);
  const int n = argc > 2 ? std::atoi(argv[2]) : 10000;
  const std::string cells_input = "PRINT\n -reset false\n -status false\n"
                                  "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n"
                                  "SOLUTION 1-" + std::to_string(n) + "\n" +
                                  CHEMISTRY + "EXCHANGE 1-" + std::to_string(n) +
                                  "\n -equilibrate 1\n X 0.0011\nEQUILIBRIUM_PHASES 1-" + std::to_string(n) +
                                  "\n Calcite 0 0.001\nEND\n";
  const double batch = batch_step_seconds(db);
  std::printf("warm batch step through run(): %.1f us\n", batch * 1e6);
  std::printf("a cell as a simulation of run(): %.1f us\n", run_cells_seconds(db, std::min(n, 2000)) * 1e6);
  std::printf("%8s %14s %16s %14s %12s\n", "threads", "us per cell", "cells/s/core", "iter/cell", "vs batch");
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  for (int threads : {1, 2, 4, 8}) {
    if (static_cast<unsigned>(threads) > hardware) break;
    velquar::CellsOptions o;
    o.threads = threads;
    velquar::Cells cells(db, cells_input, n, o);
    cells.react(0);
    const size_t nc = cells.components().size();
    std::vector<double> c(static_cast<size_t>(n) * nc);
    std::vector<double> per_cell, iterations;
    const std::vector<double> inflow = cells.solution_components(0);
    for (int step = 0; step < 5; ++step) {
      cells.get_components(c);
      for (size_t i = 0; i < c.size(); ++i) {
        const double f = 5e-4 * (1 + std::sin(static_cast<double>(i / nc + static_cast<size_t>(step))));
        c[i] = (1 - f) * c[i] + f * inflow[i % nc];
      }
      cells.set_components(c);
      auto t0 = std::chrono::steady_clock::now();
      const auto failed = cells.react(0);
      const double s = seconds_since(t0);
      if (!failed.empty()) std::fprintf(stderr, "%zu cells failed: %s\n", failed.size(), failed[0].message.c_str());
      per_cell.push_back(s / n);
      iterations.push_back(static_cast<double>(cells.iterations()) / n);
    }
    const double us = median(per_cell) * 1e6;
    std::printf("%8d %14.1f %16.0f %14.2f %11.2fx\n", threads, us, 1e6 / (us * threads), median(iterations),
                median(per_cell) * threads / batch);
  }
  return 0;
}
