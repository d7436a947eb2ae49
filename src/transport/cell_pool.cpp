#include "transport/cell_pool.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace velquar {

namespace {

// The selected-output settings without the file (a worker writes into memory).
void copy_punch_settings(const punch_settings& from, punch_settings& to) {
  to.active = from.active;
  to.new_headings = from.new_headings;
  to.file_name = from.file_name;
  to.totals = from.totals;
  to.molalities = from.molalities;
  to.activities = from.activities;
  to.pure_phases = from.pure_phases;
  to.si = from.si;
  to.gases = from.gases;
  to.kinetics = from.kinetics;
  to.s_s = from.s_s;
  to.inverse = from.inverse;
  to.sim = from.sim;
  to.state = from.state;
  to.soln = from.soln;
  to.dist = from.dist;
  to.time = from.time;
  to.step = from.step;
  to.rxn = from.rxn;
  to.temp = from.temp;
  to.ph = from.ph;
  to.pe = from.pe;
  to.alk = from.alk;
  to.mu = from.mu;
  to.water = from.water;
  to.charge_balance = from.charge_balance;
  to.percent_error = from.percent_error;
  to.high_precision = from.high_precision;
  to.user_punch = from.user_punch;
  to.file = Stream::to_memory();
}

}  // namespace

Run::Run(const Run& main, cell_worker_tag)
    : database_storage(), db(const_cast<Database&>(main.db)), llnl(main.llnl) {
  settings.print = main.settings.print;
  settings.print.status = false;
  settings.knob = main.settings.knob;
  copy_punch_settings(main.settings.punch, settings.punch);
  settings.advection_warnings = main.settings.advection_warnings;
  settings.transport_warnings = main.settings.transport_warnings;
  driver.simulation_number = main.driver.simulation_number;
  driver.calc_state = main.driver.calc_state;
  driver.status_line_shown = main.driver.status_line_shown;
  driver.output_stream = Stream::to_memory();
  driver.screen_stream = Stream::to_memory();
  driver.log_stream = Stream::to_memory();
  entities.rates = main.entities.rates;
  basic = main.basic;
  basic.values_put = false;
  incremental_reactions = main.incremental_reactions;
  column.advection = main.column.advection;
  column.transport = main.column.transport;
  column.initial_time = main.column.initial_time;
  solver.knob = main.solver.knob;
}

cell_pool::cell_pool(Run& main, int threads) {
  if (threads < 1) threads = 1;
  for (int w = 0; w < threads; ++w) workers_.push_back(std::make_unique<Run>(main, cell_worker_tag{}));
  for (int w = 1; w < threads; ++w) threads_.emplace_back([this, w] { loop(w); });
}

cell_pool::~cell_pool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void cell_pool::drain(int w) {
  for (int item = next_++; item < count_; item = next_++) (*work_)(*workers_[static_cast<size_t>(w)], item);
}

void cell_pool::loop(int w) {
  long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    drain(w);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    done_.notify_one();
  }
}

void cell_pool::run(int count, const std::function<void(Run&, int)>& work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    busy_ = static_cast<int>(threads_.size());
    ++generation_;
  }
  start_.notify_all();
  drain(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  work_ = nullptr;
}

int default_threads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : static_cast<int>(std::min(hardware, 4u));
}

int threads_from_environment(int fallback) {
  const char* text = std::getenv("VELQUAR_THREADS");
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 1 || n > 256) return 0;
  return static_cast<int>(n);
}

}  // namespace velquar
