// Advection-dispersion transport through a column of n mobile cells: each
// shift moves the solutions one cell in the flow direction; dispersion and
// diffusion mix neighbouring cells in mixing runs (explicit finite
// differences, split for stability); stagnant cells exchange with their
// mobile cell (first-order mass transfer); heat diffuses with retardation.
// Every cell reacts after every shift and mixing run.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "base/cformat.h"
#include "run/batch.h"
#include "run/printing.h"
#include "run/reaction_run.h"
#include "run/located_at.h"
#include "run/run.h"
#include "solver/solver.h"
#include "transport/cell_pool.h"
#include "transport/transport.h"

namespace velquar {

namespace {

// Most mixing runs per shift: each is a calculation of every cell, and a
// count beyond this is a time step far too long for the cells.
constexpr double MAX_MIXING_RUNS = 1e6;

// A solution moved to a new number (a copy of a solution keeps its
// description).
solution relabelled(solution&& from, int number) {
  solution s = std::move(from);
  s.user_number = s.user_number_end = number;
  return s;
}

class transport_calculation {
 public:
  explicit transport_calculation(Run& run)
      : run_(run), t_(run.column.transport), driver_(run.driver), e_(run.entities), n_(t_.cells) {}
  int run();

 private:
  bool check_input();
  int dispersion_mixing_factors();
  int thermal_mixing_factors(int nmix);
  void mix_temperatures(int runs);
  void stagnant_factors();
  void stagnant_exchange(int i, double dt, bool output, double fraction);
  void mixing_run(int j, int shift);
  void shift(int shift);
  void output(int c);
  bool has_stagnant_partner(int i) const {
    return t_.stagnant > 0 && e_.solutions.find(n_ + 1 + i) != nullptr;
  }
  void resolve_temperatures();
  void set_temperature(int c, double temp);
  double correction() const;
  void status(int shift, int run, int cell);
  // One run of every mobile cell (after a shift, mix code MIX_NONE, or a
  // mixing run, MIX_DISPERSION) on the pool; false when it must be done
  // on this thread instead (a cell failed, or a program PUT values).
  bool cells_on_pool(int mix_code, int mixrun, const std::vector<double>& steps, const std::vector<bool>& with_output,
                     double fraction);
  // For each mobile cell of a run on the pool, the earlier cell whose
  // input is alike (its result serves), or -1.
  void find_alike_cells(int mix_code, const std::vector<double>& steps, const std::vector<bool>& with_output);
  bool writes_output(int i, bool with_output) const;
  void compute_cell(Run& w, int i, int mix_code, double step, bool with_output, double fraction, cell_result& r);
  void commit_cell(int i, cell_result& r, bool records_swapped = false);
  void load_worker(Run& w, const std::vector<int>& solutions, const std::vector<int>& cells);
  void collect(Run& w, int c, int saved_as, cell_result& r);
  void collect_texts(Run& w, cell_result& r);
  void worker_output(Run& w, int c);
  void compute_stagnant(Run& w, int i, double dt, bool with_output, cell_result& mobile, cell_result& immobile);
  void ensure_pool();
  // The stagnant exchange of every mobile cell on the pool; false when it
  // must be done on this thread.
  bool stagnant_on_pool(double dt, bool with_output);

  Run& run_;
  transport_settings& t_;
  Driver& driver_;
  entity_store& e_;
  const int n_;
  int nmix_ = 0;
  int nth_ = 0;
  double dt_ = 0, dt_b_ = 0, fraction_ = 1;
  bool split_ = false;
  int max_iterations_ = 0;
  std::unique_ptr<cell_pool> pool_;
  std::vector<cell_result> results_;  // of the mobile cells' runs on the pool
  bool serial_ = false;  // the cells are calculated on this thread only
  bool reuse_ = false;   // a cell alike an earlier one of its run takes its result
  alike_cells alike_;
  std::vector<char> swapped_;  // per mobile cell: its records were swapped into main's
};

bool transport_calculation::writes_output(int i, bool with_output) const {
  if (!with_output) return false;
  const transport_cell& cell = t_.cell[static_cast<size_t>(i - 1)];
  return (cell.punch && t_.shift % t_.punch_frequency == 0) || (cell.print && t_.shift % t_.print_frequency == 0);
}

void transport_calculation::find_alike_cells(int mix_code, const std::vector<double>& steps,
                                             const std::vector<bool>& with_output) {
  const size_t n = static_cast<size_t>(n_);
  alike_.start(n);
  // The log holds each calculation, which names its cell.
  if (!reuse_ || run_.settings.knob.logfile) return;
  for (size_t k = 0; k < n; ++k) {
    const int i = static_cast<int>(k) + 1;
    if (writes_output(i, with_output[k])) continue;
    cell_input in;
    if (mix_code == MIX_DISPERSION) {
      for (int d = 0; d < 3; ++d) in.solutions[d] = e_.solutions.find(i - 1 + d);
      in.dispersion = &t_.dispersion_mixes[k];
    } else {
      in.solutions[1] = e_.solutions.find(i);
    }
    in.temp = t_.at(i).temp;
    in.step = steps[k];
    gather_cell_reactants(e_, i, in);
    alike_.add(k, in);
  }
}

void transport_calculation::load_worker(Run& w, const std::vector<int>& solutions, const std::vector<int>& cells) {
  load_cell_entities(run_, w, solutions, cells, STATE_TRANSPORT);
  for (int c : cells) w.column.transport.cell[static_cast<size_t>(c - 1)].temp = t_.at(c).temp;
  w.column.transport.shift = t_.shift;
}

void transport_calculation::collect(Run& w, int c, int saved_as, cell_result& r) {
  collect_cell(w, c, saved_as, r);
  r.temp = w.column.transport.cell[static_cast<size_t>(c - 1)].temp;
}

void transport_calculation::collect_texts(Run& w, cell_result& r) { collect_cell_texts(w, r); }

void transport_calculation::worker_output(Run& w, int c) {
  const transport_cell& cell = t_.at(c);
  if (cell.punch && t_.shift % t_.punch_frequency == 0) write_punch_row(w);
  if (cell.print && t_.shift % t_.print_frequency == 0) print_results(w);
}

void transport_calculation::compute_cell(Run& w, int i, int mix_code, double step, bool with_output,
                                         double fraction, cell_result& r) {
  try {
    if (mix_code == MIX_DISPERSION) load_worker(w, {i - 1, i, i + 1}, {i});
    else load_worker(w, {i}, {i});
    keep_cell_model(w.solver.model, STATE_TRANSPORT);
    w.cell_number = i;
    run_interval(w, i, step, mix_code, fraction);
    if (with_output) worker_output(w, i);
    save_results(w);
    collect(w, i, mix_code == MIX_DISPERSION ? -2 : i, r);
    collect_texts(w, r);
  } catch (...) {
    // A failed cell is calculated again on the main thread, which reports it.
    r.ok = false;
  }
}

// The exchange of mobile cell i with its stagnant cell s: both mix with the
// solutions of before the exchange.
void transport_calculation::compute_stagnant(Run& w, int i, double dt, bool with_output, cell_result& mobile,
                                             cell_result& immobile) {
  try {
    const int s = n_ + 1 + i;
    load_worker(w, {i, s}, {i, s});
    w.solver.model.forget_last_calculation();
    w.cell_number = i;
    run_with_retries(w, i, MIX_STAGNANT, false, -2, 0);
    if (with_output) worker_output(w, i);
    save_results(w);
    w.solver.model.forget_last_calculation();
    w.cell_number = s;
    run_interval(w, s, dt, MIX_STAGNANT, fraction_);
    if (with_output) worker_output(w, s);
    save_results(w);
    collect(w, i, -2, mobile);
    collect(w, s, -2 - s, immobile);
    collect_texts(w, mobile);
    immobile.order_dependent = mobile.order_dependent;
  } catch (...) {
    mobile.ok = immobile.ok = false;
  }
}

void transport_calculation::ensure_pool() {
  if (pool_) return;
  // The dispersion mixes are made before the pool and kept for the run.
  pool_ = std::make_unique<cell_pool>(run_, run_.threads);
  for (int w = 0; w < pool_->size(); ++w) pool_->worker(w).column.transport.dispersion_mixes = t_.dispersion_mixes;
}

bool transport_calculation::stagnant_on_pool(double dt, bool with_output) {
  // Only the exchange the program makes (one layer, its own mixes) keeps the
  // cells apart; heat exchange changes the cells' temperatures first.
  if (serial_ || t_.stagnant != 1 || !t_.stagnant_mixing() || nth_ > 0) return false;
  ensure_pool();
  std::vector<cell_result> mobile(static_cast<size_t>(n_)), immobile(static_cast<size_t>(n_));
  std::vector<bool> present(static_cast<size_t>(n_));
  for (int i = 1; i <= n_; ++i) present[static_cast<size_t>(i - 1)] = e_.solutions.find(n_ + 1 + i) != nullptr;
  std::function<void(Run&, int)> work = [&](Run& w, int item) {
    const size_t k = static_cast<size_t>(item);
    if (present[k]) compute_stagnant(w, item + 1, dt, with_output, mobile[k], immobile[k]);
  };
  pool_->run(n_, work, [&](int item, std::vector<cell_result*>& out) {
    out.push_back(&mobile[static_cast<size_t>(item)]);
    out.push_back(&immobile[static_cast<size_t>(item)]);
  });
  for (int i = 1; i <= n_; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    if (present[k] && (!mobile[k].ok || !immobile[k].ok || mobile[k].order_dependent)) {
      if (mobile[k].order_dependent) serial_ = true;
      return false;
    }
  }
  for (int i = 1; i <= n_; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    if (!present[k]) continue;
    commit_cell(i, mobile[k]);
    commit_cell(n_ + 1 + i, immobile[k]);
  }
  return true;
}

void transport_calculation::commit_cell(int i, cell_result& r, bool records_swapped) {
  if (!r.made.solution && !records_swapped) return;
  t_.at(i).temp = r.temp;
  max_iterations_ = std::max(max_iterations_, r.iterations);
  if (records_swapped) commit_cell_texts(run_, r);
  else commit_cell_result(run_, i, r);
}

bool transport_calculation::cells_on_pool(int mix_code, int mixrun, const std::vector<double>& steps,
                                          const std::vector<bool>& with_output, double fraction) {
  if (serial_) return false;
  ensure_pool();
  // Kept from run to run, each cell's result with the storage of its records.
  std::vector<cell_result>& results = results_;
  results.resize(static_cast<size_t>(n_));
  for (cell_result& r : results) r.restart();
  // A work item is one cell, so that the cells of a front, which cost
  // more, spread over the threads.
  find_alike_cells(mix_code, steps, with_output);
  std::function<void(Run&, int)> work = [&](Run& w, int item) {
    const size_t k = static_cast<size_t>(item);
    if (alike_.of(k) < 0) compute_cell(w, item + 1, mix_code, steps[k], with_output[k], fraction, results[k]);
  };
  pool_->run(n_, work, [&](int item, std::vector<cell_result*>& out) { out.push_back(&results[static_cast<size_t>(item)]); });
  t_.cells_reused += alike_.take_results(results, [&](size_t k) {
    compute_cell(pool_->worker(0), static_cast<int>(k) + 1, mix_code, steps[k], with_output[k], fraction, results[k]);
  });
  for (const cell_result& r : results)
    if (!r.ok || r.order_dependent) {
      // Calculated again one cell after the other; with PUT the cells see
      // each other's values, so the column stays on this thread.
      if (r.order_dependent) serial_ = true;
      return false;
    }
  // The records swapped into main's lists on this thread: a swap writes a
  // record of main's lists while a search of them reads its number, so
  // they are not swapped on the pool.
  swapped_.assign(static_cast<size_t>(n_), 0);
  for (int i = 1; i <= n_; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    swapped_[k] = swap_cell_records(e_, i, results[k]);
  }
  for (int i = 1; i <= n_; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    commit_cell(i, results[k], swapped_[k] != 0);
  }
  status(t_.shift, mixrun, 1);
  return true;
}

// 1 + 1/n for each flux boundary: the dispersion a column of n cells with
// flux boundaries loses at its ends (correct_disp).
double transport_calculation::correction() const {
  double c = 1;
  if (t_.correct_disp && t_.direction != 0) {
    if (t_.bc_first == BC_FLUX) c += 1.0 / n_;
    if (t_.bc_last == BC_FLUX) c += 1.0 / n_;
  }
  return c;
}

bool transport_calculation::check_input() {
  const int before = driver_.input_error_count;
  std::optional<located_at> where(std::in_place, run_, t_.defined_line);
  for (int i = 1; i <= n_; ++i) {
    const solution* s = e_.solutions.find(i);
    if (s == nullptr) driver_.input_error(c_format("Solution %d is needed for transport, but is not defined.", i));
    else t_.at(i).temp = s->temp_c;
  }
  if (t_.direction == 1 && e_.solutions.find(0) == nullptr)
    driver_.input_error("Solution 0 is needed for transport, but is not defined.");
  if (t_.direction == -1 && e_.solutions.find(n_ + 1) == nullptr)
    driver_.input_error(c_format("Solution %d is needed for transport, but is not defined.", n_ + 1));
  if (t_.timest <= 0) {
    bool kinetics = false;
    for (int i = 1; i <= n_ * (t_.stagnant + 1) + 1 && !kinetics; ++i) kinetics = e_.kinetics_list.find(i) != nullptr;
    if (kinetics) driver_.input_error("KINETIC reaction(s) defined, but time_step is not defined in TRANSPORT keyword.");
  }
  where.reset();
  if (driver_.input_error_count > before) driver_.report_error("Program terminating due to input errors.", FATAL);
  for (int k = 1; k <= t_.stagnant; ++k)
    for (int i = 1; i <= n_; ++i)
      if (const solution* s = e_.solutions.find(k * n_ + 1 + i)) t_.at(k * n_ + 1 + i).temp = s->temp_c;
  if (e_.solutions.find(0) == nullptr) e_.solutions.copy_to_number(1, 0, driver_, driver_.simulation_number);
  if (e_.solutions.find(n_ + 1) == nullptr) e_.solutions.copy_to_number(n_, n_ + 1, driver_, driver_.simulation_number);
  return true;
}

// Interface factors m: the fraction of a neighbour that a cell takes per
// mixing run, from dispersion (disp / length) and diffusion
// (timest D / length^2); one mixing run per 1/3 of the largest factor keeps
// the explicit scheme stable and free of oscillation.
int transport_calculation::dispersion_mixing_factors() {
  const double c = correction();
  const bool flow = t_.direction != 0;
  std::vector<double>& m = t_.mix_factor;
  m.assign(static_cast<size_t>(n_) + 1, 0.0);
  for (int i = 1; i < n_; ++i) {
    const double lav = (t_.at(i).length + t_.at(i + 1).length) / 2;
    const double dav = flow ? (t_.at(i).disp + t_.at(i + 1).disp) / 2 : 0.0;
    m[static_cast<size_t>(i)] = ((t_.timest * t_.diffc / lav) + dav) * c / lav;
  }
  if (t_.bc_first == BC_CONSTANT) {
    const double l = t_.at(1).length;
    m[0] = 2 * (t_.timest * t_.diffc / l + (flow ? t_.at(1).disp : 0.0)) / l;
  }
  if (t_.bc_last == BC_CONSTANT) {
    const double l = t_.at(n_).length;
    m[static_cast<size_t>(n_)] = 2 * (t_.timest * t_.diffc / l + (flow ? t_.at(n_).disp : 0.0)) / l;
  }
  const double mmax = *std::max_element(m.begin(), m.end());
  t_.dispersion_mixes.clear();
  if (!(mmax > 0)) return 0;
  if (!(mmax < MAX_MIXING_RUNS / 3))
    driver_.report_error(c_format("Dispersion and diffusion need more than %g mixing runs per shift; "
                                  "use a shorter time step or longer cells.",
                                  MAX_MIXING_RUNS),
                         FATAL);
  int nmix = static_cast<int>(std::floor(3 * mmax)) + 1;
  if (flow && (t_.bc_first == BC_CONSTANT || t_.bc_last == BC_CONSTANT)) nmix = std::max(nmix, 2);
  for (double& f : m) f /= nmix;
  int first = std::max(e_.mixes.size() >= 2 ? e_.mixes[e_.mixes.size() - 1].user_number : 1,
                       (t_.stagnant + 1) * n_ + 1) + 1;
  for (int i = 1; i <= n_; ++i) {
    mix mx;
    mx.user_number = mx.user_number_end = first + i - 1;
    mx.description = " ";
    const double left = m[static_cast<size_t>(i - 1)], right = m[static_cast<size_t>(i)];
    mx.components = {{i - 1, left}, {i + 1, right}, {i, 1 - left - right}};
    t_.dispersion_mixes.push_back(std::move(mx));
  }
  return nmix;
}

// Heat diffuses with the part of the heat diffusion coefficient beyond that
// of the solutes, retarded by the heat stored in the solid.
int transport_calculation::thermal_mixing_factors(int nmix) {
  t_.heat_factor.clear();
  if (t_.heat_diffc <= t_.diffc || n_ < 2) return 0;
  const solution* s0 = e_.solutions.find(0);
  const double t0 = s0 ? s0->temp_c : 25;
  bool differs = false;
  for (int i = 1; i <= n_ + 1 && !differs; ++i)
    if (const solution* s = e_.solutions.find(i)) differs = std::fabs(s->temp_c - t0) > 1;
  for (int k = 1; k <= t_.stagnant && !differs; ++k)
    for (int i = 1; i <= n_ && !differs; ++i)
      if (const solution* s = e_.solutions.find(k * n_ + 1 + i)) differs = std::fabs(s->temp_c - t0) > 1;
  if (!differs) return 0;
  double c = correction();
  if (nmix > 0) c /= nmix;
  const double d = (t_.heat_diffc - t_.diffc) * t_.timest * c / t_.tempr;
  std::vector<double>& f = t_.heat_factor;
  f.assign(static_cast<size_t>(n_) + 1, 0.0);
  for (int i = 1; i < n_; ++i) {
    const double lav = (t_.at(i).length + t_.at(i + 1).length) / 2;
    f[static_cast<size_t>(i)] = d / (lav * lav);
  }
  if (t_.bc_first == BC_CONSTANT) f[0] = 2 * d / (t_.at(1).length * t_.at(1).length);
  if (t_.bc_last == BC_CONSTANT) f[static_cast<size_t>(n_)] = 2 * d / (t_.at(n_).length * t_.at(n_).length);
  const double fmax = *std::max_element(f.begin(), f.end());
  if (!(fmax > 0)) return 0;
  if (!(fmax < MAX_MIXING_RUNS / 3))
    driver_.report_error(c_format("Heat diffusion needs more than %g mixing runs per shift; "
                                  "use a shorter time step or longer cells.",
                                  MAX_MIXING_RUNS),
                         FATAL);
  const int nth = static_cast<int>(std::floor(3 * fmax)) + 1;
  for (double& x : f) x /= nth;
  return nth;
}

void transport_calculation::set_temperature(int c, double temp) {
  t_.at(c).temp = temp;
  if (solution* s = e_.solutions.find(c)) s->temp_c = temp;
}

void transport_calculation::mix_temperatures(int runs) {
  std::vector<double> temp(static_cast<size_t>(n_) + 2, 25.0);
  for (int i = 0; i <= n_ + 1; ++i)
    if (const solution* s = e_.solutions.find(i)) temp[static_cast<size_t>(i)] = s->temp_c;
  const std::vector<double>& f = t_.heat_factor;
  std::vector<double> next = temp;
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 1; i <= static_cast<size_t>(n_); ++i)
      next[i] = f[i - 1] * temp[i - 1] + f[i] * temp[i + 1] + (1 - f[i - 1] - f[i]) * temp[i];
    temp.swap(next);
    next = temp;
  }
  for (int i = 1; i <= n_; ++i) set_temperature(i, temp[static_cast<size_t>(i)]);
}

// Every mobile cell solved again at its new temperature (no time, no
// reaction added).
void transport_calculation::resolve_temperatures() {
  const std::vector<double> no_time(static_cast<size_t>(n_), 0.0);
  const std::vector<bool> no_output(static_cast<size_t>(n_), false);
  if (cells_on_pool(MIX_NONE, 0, no_time, no_output, 0)) return;
  for (int i = 1; i <= n_; ++i) {
    run_with_retries(run_, i, MIX_NONE, false, i, 0);
    save_results(run_);
  }
}

// First-order exchange of one stagnant layer: the fraction of the mobile
// solution that the immobile one takes over dt, b = theta_m / (theta_m + theta_im).
void transport_calculation::stagnant_factors() {
  const double tm = t_.porosity_mobile, tim = t_.porosity_immobile;
  const double b = tm / (tm + tim);
  auto factor = [&](double alpha) { return b - b * std::exp(-(dt_ * alpha) / (b * tim)); };
  t_.stagnant_mixf = factor(t_.exchange_factor);
  t_.stagnant_mixf_m = t_.stagnant_mixf * tim / tm;
  const double heat_alpha = ((t_.heat_diffc - t_.diffc) * t_.exchange_factor / (t_.diffc > 0 ? t_.diffc : 1)) / t_.tempr;
  t_.stagnant_heat_mixf = nth_ > 0 ? factor(heat_alpha) : 0;
  t_.stagnant_heat_mixf_m = t_.stagnant_heat_mixf * tim / tm;
  e_.mixes.clear();
  for (int i = 1; i <= n_; ++i) {
    const int s = n_ + 1 + i;
    mix mobile;
    mobile.user_number = mobile.user_number_end = i;
    mobile.description = " ";
    mobile.components = {{i, 1 - t_.stagnant_mixf_m}, {s, t_.stagnant_mixf_m}};
    e_.mixes.store(std::move(mobile));
    mix immobile;
    immobile.user_number = immobile.user_number_end = s;
    immobile.description = " ";
    immobile.components = {{s, 1 - t_.stagnant_mixf}, {i, t_.stagnant_mixf}};
    e_.mixes.store(std::move(immobile));
  }
}

void transport_calculation::output(int c) {
  if (!t_.has_record(c)) return;
  const transport_cell& cell = t_.at(c);
  if (cell.punch && t_.shift % t_.punch_frequency == 0) write_punch_row(run_);
  if (cell.print && t_.shift % t_.print_frequency == 0) print_results(run_);
}

void transport_calculation::status(int shift, int mixrun, int cell) {
  max_iterations_ = std::max(max_iterations_, run_.solver.model.iterations);
  // Drawn once per shift or mixing run: every drawing is some 250 writes to
  // an unbuffered screen, which would cost more than the chemistry.
  if (!run_.settings.print.status || cell != 1) return;
  std::string text = c_format("Transport step %3d of %d. Mixrun %3d. Cell %3d. (Max. iter %3d)", shift, t_.shifts,
                              mixrun, cell, max_iterations_);
  driver_.show_status(0, text.c_str());
}

void transport_calculation::stagnant_exchange(int i, double dt, bool with_output, double fraction) {
  std::vector<int> exchanged;
  for (int k = 1; k <= t_.stagnant; ++k) {
    const int s = k * n_ + 1 + i;
    if (e_.solutions.find(s) == nullptr) continue;
    exchanged.push_back(s);
    if (k == 1) {
      if (nth_ > 0) {
        const double ti = t_.at(i).temp, ts = t_.at(s).temp;
        set_temperature(i, (1 - t_.stagnant_heat_mixf_m) * ti + t_.stagnant_heat_mixf_m * ts);
        set_temperature(s, (1 - t_.stagnant_heat_mixf) * ts + t_.stagnant_heat_mixf * ti);
        for (int c : {i, s}) {
          run_with_retries(run_, c, MIX_NONE, false, c, 0);
          save_results(run_);
        }
      }
      run_.cell_number = i;
      run_with_retries(run_, i, MIX_STAGNANT, false, -2, 0);
      if (with_output) output(i);
      save_results(run_);
    }
    run_.cell_number = s;
    run_interval(run_, s, dt, MIX_STAGNANT, fraction);
    if (with_output) output(s);
    save_results(run_);
  }
  // Every layer and the mobile cell mixed the solutions of before the exchange.
  for (int s : exchanged) e_.solutions.copy_to_number(-2 - s, s, driver_, driver_.simulation_number);
  if (!exchanged.empty() && exchanged.front() == n_ + 1 + i)
    e_.solutions.copy_to_number(-2, i, driver_, driver_.simulation_number);
}

void transport_calculation::mixing_run(int j, int shift) {
  const bool flow = t_.direction != 0;
  const int before = split_ ? nmix_ / 2 : 0;
  const bool after_shift = flow && j > before;
  double start = (j - 1) * dt_b_ + (shift - 1) * t_.timest + (after_shift ? dt_b_ : 0.0);
  run_.interval_start_time = start;
  run_.current_sim_time = start + dt_b_;
  if (driver_.settings().print.headings) driver_.print_heading(c_format("Transport step %3d. Mixrun %3d.", shift, j));
  if (nth_ > 0) {
    mix_temperatures(nth_);
    resolve_temperatures();
  }
  const bool last = j == nmix_;
  std::vector<double> steps(static_cast<size_t>(n_), dt_b_);
  std::vector<bool> with_output(static_cast<size_t>(n_));
  for (int i = 1; i <= n_; ++i) with_output[static_cast<size_t>(i - 1)] = last && !has_stagnant_partner(i);
  if (!cells_on_pool(MIX_DISPERSION, j, steps, with_output, fraction_)) {
    for (int i = 1; i <= n_; ++i) {
      if (j <= before && i == 1) run_.solver.model.new_model_requested = true;
      status(shift, j, i);
      run_.cell_number = i;
      run_interval(run_, i, dt_b_, MIX_DISPERSION, fraction_);
      if (with_output[static_cast<size_t>(i - 1)]) output(i);
      if (i > 1) e_.solutions.copy_to_number(-2, i - 1, driver_, driver_.simulation_number);
      save_results(run_);
    }
    e_.solutions.copy_to_number(-2, n_, driver_, driver_.simulation_number);
  }
  start = (j - 1) * dt_ + (shift - 1) * t_.timest;
  run_.interval_start_time = start;
  run_.current_sim_time = start + dt_;
  if (t_.stagnant > 0 && !stagnant_on_pool(dt_, last))
    for (int i = 1; i <= n_; ++i) stagnant_exchange(i, dt_, last, fraction_);
}

void transport_calculation::shift(int shift) {
  if (driver_.settings().print.headings) driver_.print_heading(c_format("Transport step %3d.", shift));
  double start = (shift - 1) * t_.timest + (split_ ? (nmix_ / 2) * dt_b_ : 0.0);
  run_.interval_start_time = start;
  run_.current_sim_time = start + dt_b_;
  // Each solution moves on one cell (the one that leaves the column is
  // dropped); the entering one is copied, as it stays where it is.
  const int sim = driver_.simulation_number;
  const int step = t_.direction == 1 ? -1 : 1;  // where a cell's new solution comes from
  const int far = t_.direction == 1 ? n_ : 1, near = t_.direction == 1 ? 1 : n_;
  for (int c = far; c != near; c += step) {
    solution* from = e_.solutions.find(c + step);
    solution* to = e_.solutions.find(c);
    if (from == nullptr) driver_.report_error(c_format("Solution %d not found.", c + step), FATAL);
    if (to != nullptr) *to = relabelled(std::move(*from), c);
    else e_.solutions.store(relabelled(std::move(*from), c));
  }
  e_.solutions.copy_to_number(near + step, near, driver_, sim);
  if (nmix_ == 0 && nth_ > 0) {
    mix_temperatures(nth_);
    resolve_temperatures();
  }
  const int first = t_.direction == -1 ? n_ : 1;
  std::vector<double> steps(static_cast<size_t>(n_), dt_b_);
  if (n_ > 1) steps[static_cast<size_t>(first - 1)] /= 2;
  std::vector<bool> with_output(static_cast<size_t>(n_));
  for (int i = 1; i <= n_; ++i) with_output[static_cast<size_t>(i - 1)] = nmix_ == 0 && !has_stagnant_partner(i);
  // With no mixing runs the stagnant exchange follows each cell at once.
  const bool interleaved = nmix_ == 0 && t_.stagnant > 0;
  if (!interleaved && cells_on_pool(MIX_NONE, 0, steps, with_output, fraction_)) return;
  for (int i = 1; i <= n_; ++i) {
    if (i == first && n_ > 1) run_.solver.model.new_model_requested = true;
    status(shift, 0, i);
    run_.cell_number = i;
    run_interval(run_, i, steps[static_cast<size_t>(i - 1)], MIX_NONE, fraction_);
    if (with_output[static_cast<size_t>(i - 1)]) output(i);
    save_results(run_);
    if (interleaved) stagnant_exchange(i, dt_, true, fraction_);
  }
}

int transport_calculation::run() {
  driver_.calc_state = STATE_TRANSPORT;
  t_.shift = 0;
  t_.cells_reused = 0;
  reuse_ = !rates_read_the_cell(e_.rates);
  if (n_ < 1) return OK;  // a column without cells
  check_input();
  Model& model = run_.solver.model;
  if (t_.stagnant_mixing()) e_.mixes.clear();
  nmix_ = dispersion_mixing_factors();
  nth_ = thermal_mixing_factors(nmix_);
  const bool flow = t_.direction != 0;
  dt_ = nmix_ >= 2 ? t_.timest / nmix_ : t_.timest;
  dt_b_ = flow ? t_.timest / (nmix_ + 1) : dt_;
  fraction_ = 1.0 / (nmix_ + 1);
  split_ = !flow || t_.bc_first == BC_CONSTANT || t_.bc_last == BC_CONSTANT;
  run_.reaction_step_total = 1;
  run_.interval_start_time = 0;
  run_.current_sim_time = 0;

  // Shift 0: every cell equilibrates with its reactants.
  model.new_model_requested = true;
  driver_.print_heading("Equilibrating initial solutions");
  auto equilibrate = [&](int c) {
    set_initial_amounts(run_, c);
    run_.cell_number = c;
    run_with_retries(run_, c, MIX_NONE, false, c, 0);
    output(c);
    save_results(run_);
  };
  for (int i = 1; i <= n_; ++i) equilibrate(i);
  for (int k = 1; k <= t_.stagnant; ++k)
    for (int i = 1; i <= n_; ++i)
      if (e_.solutions.find(k * n_ + 1 + i) != nullptr) equilibrate(k * n_ + 1 + i);
  if (t_.stagnant_mixing()) stagnant_factors();

  for (int s = t_.restart_shift; s <= t_.shifts; ++s) {
    t_.shift = s;
    for (int i = 1; i <= n_; ++i) set_initial_amounts(run_, i);
    int j = 1;
    if (split_)
      for (; j <= nmix_ / 2; ++j) mixing_run(j, s);
    if (flow) shift(s);
    for (; j <= nmix_; ++j) mixing_run(j, s);
    if (t_.dump && t_.dump_frequency > 0 && s % t_.dump_frequency == 0) write_dump(run_);
  }
  if (run_.settings.print.status) driver_.screen_stream.print("\n");
  free_model_arrays(model);
  model.new_model_requested = true;
  if (t_.stagnant_mixing()) e_.mixes.clear();
  t_.dispersion_mixes.clear();
  t_.heat_factor.clear();
  run_.column.initial_time += run_.current_sim_time;
  run_.current_sim_time = 0;
  return OK;
}

}  // namespace

void set_initial_amounts(Run& run, int cell) {
  entity_store& e = run.entities;
  if (pp_assemblage* pp = e.pp_assemblages.find(cell))
    for (pure_phase& p : pp->pure_phases) {
      if (p.moles < 0) p.moles = 0;
      p.initial_moles = p.moles;
    }
  if (gas_phase* g = e.gas_phases.find(cell))
    for (gas_component& c : g->components) c.initial_moles = c.moles;
  if (kinetics* k = e.kinetics_list.find(cell))
    for (kinetic_reactant& r : k->components) r.initial_moles = r.m;
  if (s_s_assemblage* ss = e.s_s_assemblages.find(cell))
    for (s_s& s : ss->s_s)
      for (s_s_component& c : s.components) c.initial_moles = c.moles;
}

int run_transport(Run& run) {
  transport_calculation calculation(run);
  return calculation.run();
}

}  // namespace velquar
