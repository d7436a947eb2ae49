#include "transport/cell_pool.h"

#include <algorithm>
#include <bit>
#include <cctype>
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
  blocks_ = std::make_unique<block[]>(static_cast<size_t>(threads));
  for (int w = 0; w < threads; ++w) workers_.push_back(std::make_unique<Run>(main, cell_worker_tag{}));
  for (int w = 1; w < threads; ++w) threads_.emplace_back([this, w] { loop(w); });
}

cell_pool::~cell_pool() {
  {
    // Set under the mutex so that a thread between testing its condition and going to sleep cannot
    // miss the wake-up, which would leave join() waiting for ever.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void cell_pool::drain(int w) {
  Run& worker = *workers_[static_cast<size_t>(w)];
  const int n = size();
  for (int k = 0; k < n; ++k) {
    block& b = blocks_[static_cast<size_t>((w + k) % n)];
    for (int item = b.next++; item < b.end; item = b.next++) (*work_)(worker, item);
  }
}

void cell_pool::loop(int w) {
  long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      // A thread that wakes after the run is over (its items were taken by
      // the others) has nothing to do in it.
      if (!open_) continue;
      ++active_;
    }
    drain(w);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --active_;
    }
    done_.notify_one();
  }
}

void cell_pool::run(int count, const std::function<void(Run&, int)>& work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    const long n = size();
    for (long w = 0; w < n; ++w) {
      block& b = blocks_[static_cast<size_t>(w)];
      b.next = static_cast<int>(count * w / n);
      b.end = static_cast<int>(count * (w + 1) / n);
    }
    open_ = true;
    ++generation_;
  }
  start_.notify_all();
  // Once this thread finds every item taken, the run waits only for the
  // threads still calculating theirs, not for those that have not woken
  // (on a busy machine a thread may wait long for a core).
  drain(0);
  std::unique_lock<std::mutex> lock(mutex_);
  open_ = false;
  done_.wait(lock, [&] { return active_ == 0; });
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

namespace {

template <class T>
bool held(const entity_list<T>& list, const std::optional<T>& record, bool made, int number) {
  return !made || !record || list.find(number) != nullptr;
}

}  // namespace

bool swap_cell_records(entity_store& e, int i, cell_result& r) {
  if (!r.made.solution || !r.cell_solution) return false;
  const cell_result::made_records& m = r.made;
  const bool all_held = e.solutions.find(i) != nullptr && held(e.pp_assemblages, r.pp, m.pp, i) &&
                        held(e.exchangers, r.exchanger, m.exchanger, i) && held(e.surfaces, r.surf, m.surf, i) &&
                        held(e.gas_phases, r.gas, m.gas, i) && held(e.s_s_assemblages, r.ss, m.ss, i) &&
                        held(e.kinetics_list, r.kin, m.kin, i);
  if (!all_held) return false;
  commit_cell_records(e, i, r);
  return true;
}

void commit_cell_records(entity_store& e, int i, cell_result& r) {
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
}

void commit_cell_result(Run& main, int i, cell_result& r) {
  if (!r.made.solution || !r.cell_solution) return;
  commit_cell_records(main.entities, i, r);
  commit_cell_texts(main, r);
}

void commit_cell_texts(Run& main, cell_result& r) {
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

namespace {

// Two records alike but for their numbers (both absent is alike too).
template <class T>
bool alike(const T* a, T* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const int n = b->user_number, ne = b->user_number_end;
  b->user_number = a->user_number;
  b->user_number_end = a->user_number_end;
  const bool same = *a == *b;
  b->user_number = n;
  b->user_number_end = ne;
  return same;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::uint64_t mixed(std::uint64_t h, double x) {
  return (h ^ std::bit_cast<std::uint64_t>(x)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
}

}  // namespace

bool rates_read_the_cell(const std::vector<rate>& rates) {
  for (const rate& r : rates) {
    std::string text = r.commands;
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (text.find("cell_no") != std::string::npos || text.find("dist") != std::string::npos) return true;
  }
  return false;
}

namespace {

// The result of an alike cell taken for cell `cell` (its records numbered
// as the cell). Only a result that wrote nothing is taken.
template <class T>
void copy_record(const std::optional<T>& from, bool made, std::optional<T>& to, int cell) {
  if (!made || !from) return;
  if (to) *to = *from;
  else to = *from;
  to->user_number = to->user_number_end = cell;
}

void take_alike_result(const cell_result& from, cell_result& to, int cell) {
  copy_record(from.cell_solution, from.made.solution, to.cell_solution, cell);
  copy_record(from.pp, from.made.pp, to.pp, cell);
  copy_record(from.exchanger, from.made.exchanger, to.exchanger, cell);
  copy_record(from.surf, from.made.surf, to.surf, cell);
  copy_record(from.gas, from.made.gas, to.gas, cell);
  copy_record(from.ss, from.made.ss, to.ss, cell);
  copy_record(from.kin, from.made.kin, to.kin, cell);
  to.made = from.made;
  to.saved_as = from.saved_as == -2 ? -2 : cell;
  to.ok = from.ok;
  to.order_dependent = from.order_dependent;
  to.temp = from.temp;
  to.iterations = from.iterations;
  to.counts = from.counts;
}

bool wrote_nothing(const cell_result& r) {
  for (const auto& chart : r.points.series_of_chart)
    for (const auto& series : chart)
      if (!series.empty()) return false;
  return r.output.empty() && r.screen.empty() && r.log.empty() && r.punch.empty() && r.clean_punch.empty() &&
         r.messages.empty();
}

}  // namespace

bool cell_input::operator==(const cell_input& o) const {
  if (hash != o.hash || !same_bits(temp, o.temp) || !same_bits(step, o.step)) return false;
  if ((dispersion == nullptr) != (o.dispersion == nullptr)) return false;
  if (dispersion != nullptr) {
    if (dispersion->components.size() != o.dispersion->components.size()) return false;
    for (size_t k = 0; k < dispersion->components.size(); ++k)
      if (!same_bits(dispersion->components[k].fraction, o.dispersion->components[k].fraction)) return false;
  }
  for (int k = 0; k < 3; ++k)
    if (!alike(solutions[k], o.solutions[k])) return false;
  return alike(pp, o.pp) && alike(exchanger, o.exchanger) && alike(surf, o.surf) && alike(gas, o.gas) &&
         alike(ss, o.ss) && alike(kin, o.kin) && alike(irrev, o.irrev) && alike(temps, o.temps) &&
         alike(user_mix, o.user_mix);
}

void gather_cell_reactants(entity_store& e, int cell, cell_input& in) {
  in.pp = e.pp_assemblages.find(cell);
  in.exchanger = e.exchangers.find(cell);
  in.surf = e.surfaces.find(cell);
  in.gas = e.gas_phases.find(cell);
  in.ss = e.s_s_assemblages.find(cell);
  in.kin = e.kinetics_list.find(cell);
  in.irrev = e.irrevs.find(cell);
  in.temps = e.temperatures.find(cell);
  in.user_mix = e.mixes.find(cell);
  std::uint64_t h = mixed(mixed(0xcbf29ce484222325ull, in.temp), in.step);
  for (const solution* s : in.solutions)
    if (s != nullptr) h = mixed(mixed(mixed(mixed(h, s->ph), s->pe_value), s->total_hydrogen), s->mass_water);
  if (in.pp != nullptr)
    for (const pure_phase& p : in.pp->pure_phases) h = mixed(h, p.moles);
  if (in.exchanger != nullptr)
    for (const exchange_component& c : in.exchanger->components) h = mixed(h, c.moles);
  in.hash = h;
}

void alike_cells::start(size_t count) {
  alike_.assign(count, -1);
  inputs_.resize(count);
  first_with_hash_.clear();
  next_with_hash_.assign(count, -1);
}

void alike_cells::add(size_t k, const cell_input& in) {
  inputs_[k] = in;
  auto [at, fresh] = first_with_hash_.try_emplace(in.hash, static_cast<int>(k));
  if (fresh) return;
  // Among the earlier cells of this hash, that are all calculated themselves.
  int last = at->second;
  for (int j = at->second; j >= 0; j = next_with_hash_[static_cast<size_t>(j)]) {
    last = j;
    if (inputs_[static_cast<size_t>(j)] == in) {
      alike_[k] = j;
      return;
    }
  }
  next_with_hash_[static_cast<size_t>(last)] = static_cast<int>(k);
}

long alike_cells::take_results(std::vector<cell_result>& results, const std::function<void(size_t)>& compute) const {
  long taken = 0;
  for (size_t k = 0; k < alike_.size() && k < results.size(); ++k) {
    const int j = alike_[k];
    if (j < 0) continue;
    const cell_result& from = results[static_cast<size_t>(j)];
    // A failed cell leaves the others failed too: the run is done again on
    // the main thread.
    if (!from.ok) continue;
    if (wrote_nothing(from)) {
      take_alike_result(from, results[k], static_cast<int>(k) + 1);
      ++taken;
    } else {
      compute(k);
    }
  }
  return taken;
}

int default_threads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency() gives 0 when the count is unknown, hence one thread then; 2 gives 2 and
  // 16 gives 4.
  return hardware == 0 ? 1 : static_cast<int>(std::min(hardware, 4u));
}

int threads_from_environment(int fallback) {
  const char* text = std::getenv("VELQUAR_THREADS");
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // The whole text must be a number: "8" gives 8, while "8x", "0" and "300" give 0. A number too
  // large for long is capped by strtol and fails the upper limit.
  if (*end != '\0' || n < 1 || n > 256) return 0;
  return static_cast<int>(n);
}

}  // namespace velquar
