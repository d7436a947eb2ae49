#include "transport/cell_pool.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "output/clean_table.h"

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
  start_worker_clean_output(from.clean, to.clean);
}

}  // namespace

Run::Run(const Run& main, cell_worker_tag)
    : database_storage(), db(main.db), llnl(main.llnl) {
  settings.print = main.settings.print;
  settings.print.status = false;
  settings.knob = main.settings.knob;
  copy_punch_settings(main.settings.punch, settings.punch);
  if (!main.settings.files_in_memory) settings.user_graphs = user_graphs_for_worker(main.settings.user_graphs);
  settings.advection_warnings = main.settings.advection_warnings;
  settings.transport_warnings = main.settings.transport_warnings;
  driver.simulation_number = main.driver.simulation_number;
  driver.calc_state = main.driver.calc_state;
  driver.status_line_shown = main.driver.status_line_shown;
  driver.keep_messages = main.driver.keep_messages;
  driver.taken_as_error = main.driver.taken_as_error;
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
  // The temperature range of the Pitzer parameters is warned of by the main
  // run alone, so that the output is the same for any number of threads.
  solver.pitzer.range_warned = true;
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

void load_cell_entities(const Run& main, Run& w, const std::vector<int>& solutions, const std::vector<int>& cells,
                        int calc_state) {
  entity_store& we = w.entities;
  const entity_store& me = main.entities;
  we.solutions.clear();
  we.pp_assemblages.clear();
  we.exchangers.clear();
  we.surfaces.clear();
  we.gas_phases.clear();
  we.s_s_assemblages.clear();
  we.kinetics_list.clear();
  we.irrevs.clear();
  we.temperatures.clear();
  we.mixes.clear();
  for (int c : solutions)
    if (const solution* sol = me.solutions.find(c)) we.solutions.store(*sol);
  for (int c : cells) {
    auto take = [c](auto& to, const auto& from) {
      if (const auto* x = from.find(c)) to.store(*x);
    };
    take(we.pp_assemblages, me.pp_assemblages);
    take(we.exchangers, me.exchangers);
    take(we.surfaces, me.surfaces);
    take(we.gas_phases, me.gas_phases);
    take(we.s_s_assemblages, me.s_s_assemblages);
    take(we.kinetics_list, me.kinetics_list);
    take(we.irrevs, me.irrevs);
    take(we.temperatures, me.temperatures);
    take(we.mixes, me.mixes);
  }
  w.column.initial_time = main.column.initial_time;
  w.interval_start_time = main.interval_start_time;
  w.current_sim_time = main.current_sim_time;
  w.reaction_step_total = 1;
  w.kinetics_count = kinetics_counts{};
  w.basic.values_put = false;
  w.use = use_record{};
  w.save = save_request{};
  w.driver.calc_state = calc_state;
  w.driver.output_stream.empty_memory();
  w.driver.screen_stream.empty_memory();
  w.driver.log_stream.empty_memory();
  w.driver.messages.clear();
  w.driver.reset_counts();
  w.settings.punch.file.empty_memory();
  w.settings.punch.clean.file.empty_memory();
  plotted_points dropped;
  take_plotted_points(w.settings.user_graphs, dropped);
}

void collect_cell(Run& w, int c, int saved_as, cell_result& r) {
  entity_store& we = w.entities;
  r.saved_as = saved_as;
  if (solution* sol = we.solutions.find(saved_as)) r.cell_solution = std::move(*sol);
  auto give = [c](auto& to, auto& from) {
    if (auto* x = from.find(c)) to = std::move(*x);
  };
  give(r.pp, we.pp_assemblages);
  give(r.exchanger, we.exchangers);
  give(r.surf, we.surfaces);
  give(r.gas, we.gas_phases);
  give(r.ss, we.s_s_assemblages);
  give(r.kin, we.kinetics_list);
  r.iterations = w.solver.model.iterations;
  r.ok = r.cell_solution.has_value();
}

void collect_cell_texts(Run& w, cell_result& r) {
  r.counts = w.kinetics_count;
  r.output = w.driver.output_stream.text();
  r.screen = w.driver.screen_stream.text();
  r.messages_shown = w.driver.counts();
  r.log = w.driver.log_stream.text();
  r.punch = w.settings.punch.file.text();
  r.clean_punch = w.settings.punch.clean.file.text();
  take_plotted_points(w.settings.user_graphs, r.points);
  r.messages = std::move(w.driver.messages);
  w.driver.messages.clear();
  r.order_dependent = w.basic.values_put;
}

void commit_cell_result(Run& main, int i, cell_result& r) {
  entity_store& e = main.entities;
  if (!r.cell_solution) return;
  solution s = std::move(*r.cell_solution);
  // A copy of a solution keeps its description.
  s.user_number = s.user_number_end = i;
  e.solutions.store(std::move(s));
  if (r.pp) e.pp_assemblages.store(std::move(*r.pp));
  if (r.exchanger) e.exchangers.store(std::move(*r.exchanger));
  if (r.surf) e.surfaces.store(std::move(*r.surf));
  if (r.gas) e.gas_phases.store(std::move(*r.gas));
  if (r.ss) e.s_s_assemblages.store(std::move(*r.ss));
  if (r.kin) e.kinetics_list.store(std::move(*r.kin));
  main.kinetics_count.add(r.counts);
  Driver& driver = main.driver;
  if (!r.output.empty()) driver.output_stream.write(r.output);
  driver.write_worker_screen(r.screen, r.messages_shown);
  if (!r.log.empty()) driver.log_stream.write(r.log);
  for (reported_message& m : r.messages) driver.messages.push_back(std::move(m));
  // Each row is in the selected-output file once written, as a row of a
  // calculation on the main thread is.
  if (!r.punch.empty()) {
    main.settings.punch.file.write(r.punch);
    main.settings.punch.file.flush();
  }
  if (!r.clean_punch.empty())
    if (Stream* clean = clean_rows_file(main.settings.punch.clean, driver)) {
      clean->write(r.clean_punch);
      clean->flush();
    }
  add_plotted_points(main.settings.user_graphs, r.points);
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
