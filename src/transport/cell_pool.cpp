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

cell_pool::cell_pool(Run& main, int threads) : distribution_(main.distribution) {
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

void keep_cell_model(Model& model, int calc_state) {
  if (model.built_for_state != calc_state) model.forget_last_calculation();
}

namespace {

// The worker's list made to hold copies of main's entities of `numbers`
// (those main has; a number given twice is taken once), in order of
// numbers. The copies are assigned over the records the list holds, so that
// their storage serves again and a cell's load allocates little.
template <class T>
void assign_entities(entity_list<T>& to, const entity_list<T>& from, const std::vector<int>& numbers) {
  size_t used = 0;
  for (size_t k = 0; k < numbers.size(); ++k) {
    const int c = numbers[k];
    if (std::find(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(k), c) !=
        numbers.begin() + static_cast<std::ptrdiff_t>(k))
      continue;
    const T* x = from.find(c);
    if (x == nullptr) continue;
    if (used < to.size()) to[used] = *x;
    else to.append(*x);
    ++used;
  }
  while (to.size() > used) to.erase(to.size() - 1);
  // The numbers of the records were assigned in place: the list is sorted
  // again when they are out of order (the components of a mix may be).
  for (size_t k = 1; k < to.size(); ++k)
    if (to[k - 1].user_number >= to[k].user_number) {
      to.mark_unsorted();
      to.sort();
      break;
    }
}

}  // namespace

void cell_pool::run(int count, const std::function<void(Run&, int)>& work,
                    const std::function<void(int, std::vector<cell_result*>&)>& results) {
  if (distribution_ != nullptr) distribution_->run(*this, count, work, results);
  else run(count, work);
}

void load_cell_entities(const Run& main, Run& w, const std::vector<int>& solutions, const std::vector<int>& cells,
                        int calc_state) {
  entity_store& we = w.entities;
  const entity_store& me = main.entities;
  assign_entities(we.solutions, me.solutions, solutions);
  assign_entities(we.pp_assemblages, me.pp_assemblages, cells);
  assign_entities(we.exchangers, me.exchangers, cells);
  assign_entities(we.surfaces, me.surfaces, cells);
  assign_entities(we.gas_phases, me.gas_phases, cells);
  assign_entities(we.s_s_assemblages, me.s_s_assemblages, cells);
  assign_entities(we.kinetics_list, me.kinetics_list, cells);
  assign_entities(we.irrevs, me.irrevs, cells);
  assign_entities(we.temperatures, me.temperatures, cells);
  assign_entities(we.mixes, me.mixes, cells);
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

namespace {

// The record a worker made into the result, the result's former record (its
// storage) into the worker's list in exchange.
template <class T>
void take_record(std::optional<T>& to, bool& made, T* from) {
  if (from == nullptr) return;
  if (to) {
    std::swap(*to, *from);
    // The worker's list stays in order of numbers.
    from->user_number = to->user_number;
    from->user_number_end = to->user_number_end;
  } else {
    to = std::move(*from);
  }
  made = true;
}

// The result's record stored in main's list under its number; main's
// former record (its storage) goes into the result in exchange.
template <class T>
void commit_record(entity_list<T>& list, std::optional<T>& record, bool made) {
  if (!made || !record) return;
  if (T* existing = list.find(record->user_number)) std::swap(*existing, *record);
  else list.store(std::move(*record));
}

}  // namespace

void cell_result::restart() {
  ok = order_dependent = false;
  saved_as = 0;
  temp = 25;
  iterations = 0;
  counts = kinetics_counts{};
  output.clear();
  screen.clear();
  log.clear();
  punch.clear();
  clean_punch.clear();
  points = plotted_points{};
  messages_shown = message_counts{};
  messages.clear();
  made = made_records{};
}

void collect_cell(Run& w, int c, int saved_as, cell_result& r) {
  entity_store& we = w.entities;
  r.saved_as = saved_as;
  take_record(r.cell_solution, r.made.solution, we.solutions.find(saved_as));
  take_record(r.pp, r.made.pp, we.pp_assemblages.find(c));
  take_record(r.exchanger, r.made.exchanger, we.exchangers.find(c));
  take_record(r.surf, r.made.surf, we.surfaces.find(c));
  take_record(r.gas, r.made.gas, we.gas_phases.find(c));
  take_record(r.ss, r.made.ss, we.s_s_assemblages.find(c));
  take_record(r.kin, r.made.kin, we.kinetics_list.find(c));
  r.iterations = w.solver.model.iterations;
  r.ok = r.made.solution;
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
  if (!r.made.solution || !r.cell_solution) return;
  // A copy of a solution keeps its description.
  r.cell_solution->user_number = r.cell_solution->user_number_end = i;
  commit_record(e.solutions, r.cell_solution, true);
  commit_record(e.pp_assemblages, r.pp, r.made.pp);
  commit_record(e.exchangers, r.exchanger, r.made.exchanger);
  commit_record(e.surfaces, r.surf, r.made.surf);
  commit_record(e.gas_phases, r.gas, r.made.gas);
  commit_record(e.s_s_assemblages, r.ss, r.made.ss);
  commit_record(e.kinetics_list, r.kin, r.made.kin);
  r.made = cell_result::made_records{};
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
