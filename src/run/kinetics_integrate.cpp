// Integration of the kinetic reactions of one cell over one time interval.
//
// Each Runge-Kutta stage is a trial amount of reaction: its element totals
// are added to the cell's solution, the system is solved, and the rates are
// evaluated in the solved chemistry. Stage k_i holds the moles of reaction
// over the whole step h at the stage's chemistry and time.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/cformat.h"
#include "run/kinetics.h"
#include "run/located_at.h"
#include "run/batch.h"
#include "run/reaction_run.h"
#include "run/run.h"

namespace velquar {

namespace {

// Cash-Karp embedded Runge-Kutta 5(4): abscissas a, weights b, fifth-order
// weights c and the differences dc of fifth- and fourth-order weights.
constexpr double A2 = 0.2, A3 = 0.3, A4 = 0.6, A5 = 1.0, A6 = 0.875;
constexpr double B21 = 0.2;
constexpr double B31 = 3.0 / 40.0, B32 = 9.0 / 40.0;
constexpr double B41 = 0.3, B42 = -0.9, B43 = 1.2;
constexpr double B51 = -11.0 / 54.0, B52 = 2.5, B53 = -70.0 / 27.0, B54 = 35.0 / 27.0;
constexpr double B61 = 1631.0 / 55296.0, B62 = 175.0 / 512.0, B63 = 575.0 / 13824.0, B64 = 44275.0 / 110592.0,
                 B65 = 253.0 / 4096.0;
constexpr double C1 = 37.0 / 378.0, C3 = 250.0 / 621.0, C4 = 125.0 / 594.0, C6 = 512.0 / 1771.0;
constexpr double DC1 = C1 - 2825.0 / 27648.0, DC3 = C3 - 18575.0 / 48384.0, DC4 = C4 - 13525.0 / 55296.0,
                 DC5 = -277.0 / 14336.0, DC6 = C6 - 0.25;

// Step control: safety factor, exponents of growth and shrinking, and the
// scaled error below which the step grows fourfold.
constexpr double SAFETY = 0.7;
constexpr double GROW_EXPONENT = -0.2;
constexpr double SHRINK_EXPONENT = -0.25;
constexpr double ERROR_FOR_GROWTH = 0.000577;

// A stage that would leave an element with negative moles shrinks the step
// as a first stage 9 times moles_max would: to 0.7 h / 10.
constexpr double NEGATIVE_MOLES_REDUCTION = 9;

// Runge-Kutta steps, accepted and rejected, after which the integration of
// one interval is given up as an error: a -step_divide below 1 bounds the
// moles of one step, and a tiny bound (1e-300) or a rate that no tolerance
// can follow would otherwise take steps without end. A sound integration
// takes a few thousand at most.
constexpr long KINETICS_MAX_STEPS = 100000;

// Rejected Runge-Kutta steps of one interval after which the rest of it is
// integrated by implicit Euler steps. An explicit scheme cannot step past
// the stability limit of a stiff rate (a reaction held near equilibrium,
// whose rate turns over within seconds while the interval lasts months):
// its steps then cycle between accepted and rejected at that limit, and the
// 500 rejections end the interval long before its end. The implicit step is
// stable at any length.
constexpr int STIFF_AFTER_REJECTED = 100;
// Newton iterations of one implicit step before it is shortened.
constexpr int IMPLICIT_ITERATIONS = 12;

// The orders the integrator knows: 1, 2, 3 (shortcuts while the rates agree)
// and 6 (always the full Cash-Karp step).
int integration_order(int rk) {
  if (rk < 1) return 1;
  if (rk == 4 || rk == 5 || rk > 6) return 6;
  return rk;
}

class rk_integration {
 public:
  rk_integration(Run& run, int cell, double T, int mix, double fraction)
      : run_(run), cell_(cell), T_(T), mix_(mix), fraction_(fraction) {}

  kinetics_counts integrate();

 private:
  enum class stage_result { OK, NEGATIVE };
  enum class step_end { GO_ON, FINISHED };

  kinetics& kin() { return *kin_; }
  size_t n() const { return kin_->components.size(); }

  void select() { use_reaction_entities(run_, cell_, MIX_NONE, true); }
  void hold();
  void put_back_held();
  void empty_held() {
    pp_held_.reset();
    ss_held_.reset();
    gas_held_.reset();
  }

  void evaluate(double at);
  void moles_of(std::initializer_list<std::pair<double, const std::vector<double>*>> terms);
  bool reduction_check();
  stage_result stage(double abscissa);
  stage_result end_solve();
  bool rates_agree(const std::vector<double>& a) const;
  step_end shortcut_taken();
  void rescale();
  // Implicit Euler: the moles x of the step solve x = R(x), R the moles the
  // rates give over h at the chemistry with x reacted. False when the step
  // must be shorter (h is shortened).
  bool implicit_step();
  // R(x) into r: the chemistry solved with x reacted, and the rates there.
  stage_result rates_after(const std::vector<double>& x, std::vector<double>& r);
  // The counts of steps over the end of the progress line (throttled but
  // for the last).
  void show_rk_status(bool last = false);

  Run& run_;
  const int cell_;
  const double T_;
  const int mix_;
  const double fraction_;
  kinetics* kin_ = nullptr;

  std::vector<double> m_start_;
  std::vector<double> k1_, k2_, k3_, k4_, k5_, k6_;
  std::optional<pp_assemblage> pp_held_;
  std::optional<s_s_assemblage> ss_held_;
  std::optional<gas_phase> gas_held_;

  double h_ = 0, h_old_ = 0, h_sum_ = 0;
  double start_ = 0;
  double moles_max_ = KINETICS_MOLES_MAX;
  double reduction_ = 1;
  bool rejected_ = false;
  bool equal_rate_ = false;
  bool stiff_ = false;
  std::vector<double> x_, r_, rp_, f_, jacobian_;
  kinetics_counts counts_;
};

// The assemblages and the gas phase of the cell as they were before the
// stage solves of a step (a stage solve leaves its trial amounts in them).
void rk_integration::hold() {
  entity_store& e = run_.entities;
  if (run_.use.pp_assemblage.in_use)
    if (const pp_assemblage* pp = e.pp_assemblages.find(cell_)) pp_held_ = *pp;
  if (run_.use.s_s_assemblage.in_use)
    if (const s_s_assemblage* ss = e.s_s_assemblages.find(cell_)) ss_held_ = *ss;
  if (run_.use.gas_phase.in_use)
    if (const gas_phase* g = e.gas_phases.find(cell_)) gas_held_ = *g;
}

void rk_integration::put_back_held() {
  entity_store& e = run_.entities;
  if (pp_held_)
    if (pp_assemblage* pp = e.pp_assemblages.find(cell_)) *pp = *pp_held_;
  if (ss_held_)
    if (s_s_assemblage* ss = e.s_s_assemblages.find(cell_)) *ss = *ss_held_;
  if (gas_held_)
    if (gas_phase* g = e.gas_phases.find(cell_)) *g = *gas_held_;
}

// Rates at start + h_sum + at * h; they are added to the reactants' moles.
void rk_integration::evaluate(double at) {
  run_.current_sim_time = start_ + h_sum_ + at * h_;
  evaluate_rates(run_, kin(), h_);
  ++counts_.rate_evaluations;
}

// moles = sum of weight * stage.
void rk_integration::moles_of(std::initializer_list<std::pair<double, const std::vector<double>*>> terms) {
  for (size_t i = 0; i < n(); ++i) {
    double sum = 0;
    for (const auto& [w, k] : terms) sum += w * (*k)[i];
    kin().components[i].moles = sum;
  }
}

// True when some reactant changes by more than moles_max in the step; the
// ratio is kept for the shrinking of the step.
bool rk_integration::reduction_check() {
  for (const kinetic_reactant& r : kin().components)
    if (std::fabs(r.moles) > reduction_ * moles_max_) reduction_ = std::fabs(r.moles) / moles_max_;
  return reduction_ > 1;
}

// A stage: the trial amounts in `moles` react, the system is solved, and
// the rates are evaluated at the stage's time in its chemistry.
rk_integration::stage_result rk_integration::stage(double abscissa) {
  kinetic_reaction_totals(run_, kin(), m_start_);
  ++counts_.solves;
  if (run_with_retries(run_, cell_, MIX_NONE, true, cell_, 0) == NEGATIVE_MOLES) {
    reduction_ = NEGATIVE_MOLES_REDUCTION;
    return stage_result::NEGATIVE;
  }
  for (size_t i = 0; i < n(); ++i) {
    kinetic_reactant& r = kin().components[i];
    r.m = m_start_[i] - r.moles;
    r.moles = 0;
  }
  evaluate(abscissa);
  put_back_held();
  return stage_result::OK;
}

// The solve at the end of a step with the amounts in `moles`, then the
// rates there (left in `moles`).
rk_integration::stage_result rk_integration::end_solve() {
  kinetic_reaction_totals(run_, kin(), m_start_);
  for (size_t i = 0; i < n(); ++i) {
    kinetic_reactant& r = kin().components[i];
    r.m = m_start_[i] - r.moles;
    if (r.m < 1e-30) r.m = 0;
    r.moles = 0;
  }
  ++counts_.solves;
  if (run_with_retries(run_, cell_, MIX_NONE, true, cell_, 0) == NEGATIVE_MOLES) {
    reduction_ = NEGATIVE_MOLES_REDUCTION;
    // Nothing was solved: the step starts again from its first stage.
    for (size_t i = 0; i < n(); ++i) kin().components[i].m = m_start_[i];
    return stage_result::NEGATIVE;
  }
  evaluate(1.0);
  return stage_result::OK;
}

// Every reactant's rate in `moles` equals stage a within its tolerance.
bool rk_integration::rates_agree(const std::vector<double>& a) const {
  for (size_t i = 0; i < n(); ++i) {
    const kinetic_reactant& r = kin_->components[i];
    if (std::fabs(a[i] - r.moles) > r.tol) return false;
  }
  return true;
}

// A shortcut has reached the end of its step: save it. When the step covered
// the rest of the interval the integration is finished; otherwise it counts
// as an accepted step and the integration goes on.
rk_integration::step_end rk_integration::shortcut_taken() {
  save_results(run_);
  empty_held();
  ++counts_.accepted;
  if (h_ >= T_ - h_sum_) {
    h_sum_ = T_;
    return step_end::FINISHED;
  }
  h_sum_ += h_;
  h_ = std::min(h_, T_ - h_sum_);
  return step_end::GO_ON;
}

// The first stage of a shorter step from the rates of the longer one: the
// moles of a rate program are proportional to its time step.
void rk_integration::rescale() {
  for (size_t i = 0; i < n(); ++i) {
    k1_[i] *= h_ / h_old_;
    kinetic_reactant& r = kin().components[i];
    r.moles = B21 * k1_[i];
    r.m = m_start_[i];
  }
  rejected_ = false;
}

rk_integration::stage_result rk_integration::rates_after(const std::vector<double>& x, std::vector<double>& r) {
  put_back_held();
  for (size_t i = 0; i < n(); ++i) kin().components[i].moles = x[i];
  if (end_solve() == stage_result::NEGATIVE) return stage_result::NEGATIVE;
  r.resize(n());
  for (size_t i = 0; i < n(); ++i) r[i] = kin().components[i].moles;
  return stage_result::OK;
}

namespace {

// Solves a x = b in place (a: n x n by rows, b becomes x), with partial
// pivoting; false when a is singular.
bool solve_dense(std::vector<double>& a, std::vector<double>& b, size_t n) {
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    if (!(std::fabs(a[p * n + c]) > 0)) return false;
    if (p != c) {
      for (size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[p * n + k]);
      std::swap(b[c], b[p]);
    }
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (size_t k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  for (size_t c = n; c-- > 0;) {
    for (size_t k = c + 1; k < n; ++k) b[c] -= a[c * n + k] * b[k];
    b[c] /= a[c * n + c];
  }
  return true;
}

}  // namespace

bool rk_integration::implicit_step() {
  kinetics& k = kin();
  select();
  hold();
  for (size_t i = 0; i < n(); ++i) {
    m_start_[i] = k.components[i].m;
    k.components[i].moles = 0;
  }
  const size_t m = n();
  x_.assign(m, 0.0);
  auto shorten = [&](double by) {
    put_back_held();
    for (size_t i = 0; i < m; ++i) {
      k.components[i].m = m_start_[i];
      k.components[i].moles = 0;
    }
    empty_held();
    h_ /= by;
    ++counts_.rejected;
    show_rk_status();
    return false;
  };
  auto accept = [&](int iteration) {
    // The state solved at x is the end of the step.
    for (size_t i = 0; i < m; ++i)
      if (std::fabs(x_[i]) > moles_max_) return shorten(std::fabs(x_[i]) / moles_max_ + 1);
    save_results(run_);
    empty_held();
    h_sum_ = h_ >= T_ - h_sum_ ? T_ : h_sum_ + h_;
    ++counts_.accepted;
    if (h_sum_ < T_) h_ = std::min(iteration <= 2 ? 4 * h_ : h_, T_ - h_sum_);
    show_rk_status();
    return true;
  };
  for (int iteration = 0; iteration < IMPLICIT_ITERATIONS; ++iteration) {
    // The perturbed rates first, so that the last solve is the one at x.
    jacobian_.assign(m * m, 0.0);
    f_.assign(m, 0.0);
    for (size_t j = 0; j < m; ++j) {
      std::vector<double> xp = x_;
      const double d = std::max(1e-3 * std::fabs(x_[j]), 1e-9);
      xp[j] += d;
      if (rates_after(xp, rp_) == stage_result::NEGATIVE) return shorten(10);
      ++counts_.solves;
      for (size_t i = 0; i < m; ++i) jacobian_[i * m + j] = rp_[i] / d;
    }
    if (rates_after(x_, r_) == stage_result::NEGATIVE) return shorten(10);
    ++counts_.solves;
    bool converged = true;
    for (size_t i = 0; i < m; ++i) {
      f_[i] = x_[i] - r_[i];
      if (std::fabs(f_[i]) > k.components[i].tol) converged = false;
    }
    if (converged) return accept(iteration);
    // J = dF/dx = I - dR/dx; the Newton step solves J dx = -F.
    for (size_t i = 0; i < m; ++i)
      for (size_t j = 0; j < m; ++j) {
        const double d = std::max(1e-3 * std::fabs(x_[j]), 1e-9);
        jacobian_[i * m + j] = (i == j ? 1.0 : 0.0) - (jacobian_[i * m + j] - r_[i] / d);
      }
    for (double& v : f_) v = -v;
    if (!solve_dense(jacobian_, f_, m)) return shorten(4);
    // A stiff rate (dR/dx large) leaves R noisy at the precision of the
    // chemistry, but x within the tolerance of the root: converged too.
    bool step_small = true;
    for (size_t i = 0; i < m; ++i)
      if (!(std::fabs(f_[i]) <= k.components[i].tol)) step_small = false;
    if (step_small) return accept(iteration);
    for (size_t i = 0; i < m; ++i) {
      x_[i] += f_[i];
      // No more can react than there is.
      if (x_[i] > m_start_[i]) x_[i] = m_start_[i];
      if (!std::isfinite(x_[i])) return shorten(4);
    }
  }
  return shorten(4);
}

void rk_integration::show_rk_status(bool last) {
  if (!run_.settings.print.status) return;
  const int percent = static_cast<int>(100 * h_sum_ / T_);
  run_.driver.show_kinetics_steps(c_format("RK-steps: Bad%4d. OK%5d. Time %3d%%", static_cast<int>(counts_.rejected),
                                           static_cast<int>(counts_.accepted), percent),
                                  last);
}

kinetics_counts rk_integration::integrate() {
  Driver& driver = run_.driver;
  start_ = run_.interval_start_time;
  kin_ = run_.entities.kinetics_list.find(cell_);
  if (kin_ == nullptr) return counts_;
  m_start_.assign(n(), 0.0);
  for (auto* k : {&k1_, &k2_, &k3_, &k4_, &k5_, &k6_}) k->assign(n(), 0.0);

  // The starting state: mixing and the irreversible reaction are applied
  // here, once; the stage solves add no more of the reaction.
  run_with_retries(run_, cell_, mix_, false, cell_, fraction_);
  ++counts_.solves;
  save_results(run_);
  select();

  h_ = T_;
  h_old_ = h_;
  kinetics& k = kin();
  k.rk = integration_order(k.rk);
  equal_rate_ = k.rk != 6;
  if (k.step_divide > 1) {
    h_ = T_ / k.step_divide;
    equal_rate_ = false;
  } else if (k.step_divide < 1) {
    moles_max_ = k.step_divide;
  }
  run_.current_sim_time = start_;
  driver.status.kinetics = true;
  driver.show_status(0, nullptr);

  bool finished = !(T_ > 0);
  // A step too short to advance the time (a tolerance beyond the precision
  // of the rates) ends the integration like too many rejected steps.
  while (!finished && h_sum_ < T_ && counts_.rejected < KINETICS_MAX_REJECTED && h_sum_ + h_ > h_sum_) {
    if (counts_.accepted + counts_.rejected >= KINETICS_MAX_STEPS) {
      show_rk_status(true);
      located_at where(run_, k.defined_line);
      driver.report_error(c_format("Kinetics %d: more than %ld Runge-Kutta steps in one time step, at %g of %g "
                                   "seconds; -step_divide (below 1: the most moles of one step) or -tol may be "
                                   "too small.",
                                   run_.use.kinetics.number, KINETICS_MAX_STEPS, h_sum_, T_),
                          FATAL);
    }
    if (stiff_) {
      implicit_step();
      continue;
    }
    // A. First stage: rates at the start of the step.
    for (;;) {
      if (reduction_ > 1) {
        h_old_ = h_;
        h_ = SAFETY * h_ / (reduction_ + 1);
        reduction_ = 1;
        equal_rate_ = false;
        rescale();
      } else if (rejected_) {
        rescale();
      } else {
        select();
        hold();
        for (size_t i = 0; i < n(); ++i) {
          kinetic_reactant& r = k.components[i];
          r.moles = 0;
          m_start_[i] = r.m;
        }
        evaluate(0.0);
        reduction_check();
        for (size_t i = 0; i < n(); ++i) {
          k1_[i] = k.components[i].moles;
          k.components[i].moles = B21 * k1_[i];
        }
        if (reduction_ > 1) continue;
      }
      break;
    }

    // B. Order 1 while the rates agree: one Euler step.
    if (k.rk == 1 && equal_rate_) {
      bool none = true;
      for (size_t i = 0; i < n(); ++i) {
        k.components[i].moles = k1_[i];
        if (std::fabs(k1_[i]) > 1e-25) none = false;
      }
      if (none) {
        // Nothing reacts in this step; the state stays as it is.
        for (size_t i = 0; i < n(); ++i) k.components[i].moles = 0;
        if (shortcut_taken() == step_end::FINISHED) break;
        continue;
      }
      if (end_solve() == stage_result::NEGATIVE) continue;
      if (rates_agree(k1_)) {
        if (shortcut_taken() == step_end::FINISHED) break;
        continue;
      }
      equal_rate_ = false;
      k.rk = 3;
      for (size_t i = 0; i < n(); ++i) {
        k.components[i].moles = B21 * k1_[i];
        k.components[i].m = m_start_[i];
      }
      // The Euler solve left its amounts in the assemblages.
      put_back_held();
    }

    // C. Stage 2.
    if (stage(A2) == stage_result::NEGATIVE || reduction_check()) continue;
    for (size_t i = 0; i < n(); ++i) k2_[i] = k.components[i].moles;
    moles_of({{B31, &k1_}, {B32, &k2_}});
    for (size_t i = 0; i < n(); ++i)
      if (std::fabs(k1_[i] - k2_[i]) > k.components[i].tol) equal_rate_ = false;

    // D. Order 2 while the rates agree.
    if (k.rk == 2 && equal_rate_) {
      moles_of({{0.3, &k1_}, {0.7, &k2_}});
      if (end_solve() == stage_result::NEGATIVE) continue;
      if (rates_agree(k1_)) k.rk = 1;
      if (shortcut_taken() == step_end::FINISHED) break;
      continue;
    }

    // E. Stage 3.
    if (stage(A3) == stage_result::NEGATIVE || reduction_check()) continue;
    for (size_t i = 0; i < n(); ++i) k3_[i] = k.components[i].moles;
    moles_of({{B41, &k1_}, {B42, &k2_}, {B43, &k3_}});
    for (size_t i = 0; i < n(); ++i)
      if (std::fabs(k1_[i] - k3_[i]) > k.components[i].tol) equal_rate_ = false;

    // F. Order 3 while the rates agree.
    if (k.rk == 3 && equal_rate_) {
      moles_of({{0.5, &k1_}, {-1.5, &k2_}, {2.0, &k3_}});
      if (end_solve() == stage_result::NEGATIVE) continue;
      if (rates_agree(k1_)) k.rk = 1;
      if (shortcut_taken() == step_end::FINISHED) break;
      continue;
    }

    // G. The full Cash-Karp step.
    if (stage(A4) == stage_result::NEGATIVE || reduction_check()) continue;
    for (size_t i = 0; i < n(); ++i) k4_[i] = k.components[i].moles;
    moles_of({{B51, &k1_}, {B52, &k2_}, {B53, &k3_}, {B54, &k4_}});
    if (stage(A5) == stage_result::NEGATIVE || reduction_check()) continue;
    for (size_t i = 0; i < n(); ++i) k5_[i] = k.components[i].moles;
    moles_of({{B61, &k1_}, {B62, &k2_}, {B63, &k3_}, {B64, &k4_}, {B65, &k5_}});
    if (stage(A6) == stage_result::NEGATIVE) continue;
    for (size_t i = 0; i < n(); ++i) k6_[i] = k.components[i].moles;

    double err = 0;
    for (size_t i = 0; i < n(); ++i) {
      double e = std::fabs(DC1 * k1_[i] + DC3 * k3_[i] + DC4 * k4_[i] + DC5 * k5_[i] + DC6 * k6_[i]) /
                 k.components[i].tol;
      err = std::max(err, e);
    }
    if (err > 1) {
      h_old_ = h_;
      h_ = counts_.accepted == 0 ? SAFETY * h_ / err : SAFETY * h_ * std::pow(err, SHRINK_EXPONENT);
      rejected_ = true;
      ++counts_.rejected;
      show_rk_status();
      if (counts_.rejected >= STIFF_AFTER_REJECTED) {
        // From the start of the rejected step on, implicitly.
        stiff_ = true;
        rejected_ = false;
        for (size_t i = 0; i < n(); ++i) {
          k.components[i].m = m_start_[i];
          k.components[i].moles = 0;
        }
      }
      continue;
    }
    moles_of({{C1, &k1_}, {C3, &k3_}, {C4, &k4_}, {C6, &k6_}});
    if (end_solve() == stage_result::NEGATIVE) continue;
    if (!rates_agree(k1_)) equal_rate_ = false;
    else if (equal_rate_ && k.rk < 6) k.rk = 1;
    save_results(run_);
    h_sum_ = h_ >= T_ - h_sum_ ? T_ : h_sum_ + h_;
    ++counts_.accepted;
    empty_held();
    if (h_sum_ < T_) {
      h_ = err <= ERROR_FOR_GROWTH ? 4 * h_ : SAFETY * h_ * std::pow(err, GROW_EXPONENT);
      h_ = std::min(h_, T_ - h_sum_);
    }
    show_rk_status();
  }
  show_rk_status(true);
  if (h_sum_ < T_ && T_ > 0) {
    // Put the cell back as the last accepted step left it.
    put_back_held();
    for (size_t i = 0; i < n(); ++i) {
      k.components[i].m = m_start_[i];
      k.components[i].moles = 0;
    }
    driver.report_warning(c_format(
        "Kinetics %d: the integration stopped at %g of %g seconds of the time step after %d rejected steps; "
        "the rest of the time step was not integrated.",
        run_.use.kinetics.number, h_sum_, T_, static_cast<int>(counts_.rejected)));
  }

  // Finish: the end state solved without kinetics.
  run_with_retries(run_, cell_, MIX_NONE, false, cell_, 0);
  ++counts_.solves;
  use_record& use = run_.use;
  if (mix_ == MIX_TRUE && use.mix.in_use)
    if (mix* m = run_.entities.mixes.find(cell_)) use.mix.entity = m;
  run_.current_sim_time = start_ + T_;
  // SIM_TIME of the programs that print the end state: the end of the interval.
  run_.basic.rate.sim_time = run_.current_sim_time;
  use.kinetics.entity = kin_;
  driver.status.kinetics = false;
  return counts_;
}

}  // namespace

kinetics_counts integrate_kinetics(Run& run, int cell, double T, int mix, int, double fraction) {
  rk_integration integration(run, cell, T, mix, fraction);
  kinetics_counts counts = integration.integrate();
  run.kinetics_count.add(counts);
  return counts;
}

}  // namespace velquar
