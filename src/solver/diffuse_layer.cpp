// The explicit diffuse layer of a surface: the excess factors g of the ions
// of each charge next to a charged surface, by integration of the
// Poisson-Boltzmann equation in the form of Borkovec and Westall (1983),
//
//   g(z) = A alpha / F  integral from 1 to XD of (x^z - 1) / (x sqrt(S(x))) dx,
//   S(x) = sum over charged aqueous species i of n_i (x^z_i - 1),
//
// where XD = exp(-F psi / R T) is the Boltzmann factor of a unit positive
// charge at the surface potential psi, A the surface area [m2], n_i moles and
// alpha = sqrt(2 eps R T) in the units of the charge-potential relation
// sigma = 4 alpha sqrt(I) sinh(F psi / 2 R T) [C/m2]. The layer water is
// area times thickness.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "base/cformat.h"
#include "chem/utilities.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr double FARADAY = 96493.5;  // [C/mol]
// Romberg stages tried before the adaptive rule takes over: stage n holds
// 3^(n-2) new points, so ten stages cost 9841 points in all. A smooth
// integrand converges in at most seven; one with a kink or an integrable
// singularity (the rim of the sliver where the ion sum is negative, below)
// gains a digit every few stages and would take 3^18 points at stage 20.
constexpr int MAX_ROMBERG_STAGES = 10;
constexpr int EXTRAPOLATION_POINTS = 5;
constexpr double RELATIVE_IMBALANCE = 1e-3;
// The adaptive Gauss-Kronrod rule bisects at most this many times (15
// points per piece): an inverse square-root singularity at a piece's end
// loses a factor sqrt(2) of its error per bisection.
constexpr int MAX_KRONROD_PIECES = 2000;
// Bisections that leave the error where it was before the rule stops: the
// integrand is as precise as its rounding allows (QUADPACK takes 6).
constexpr int ROUNDING_BISECTIONS = 10;

double alpha_at(double temp_k) { return std::sqrt(2.8895203866499996e-6 * temp_k); }

// Boltzmann factor of a unit positive charge at the surface potential: the
// potential unknown's log activity is F psi / (2 R T ln 10).
double potential_term(const Model& model, const surface_charge& c) {
  if (c.potential_master == nullptr || c.potential_master->species == nullptr) return 1.0;
  return std::pow(10.0, -2.0 * model.log_activity(*c.potential_master->species));
}

// x^z, by products for the small integral charges of ions.
double charge_power(double x, double z) {
  if (z == std::rint(z) && std::fabs(z) <= 4) {
    double p = 1;
    for (int i = static_cast<int>(std::fabs(z)); i > 0; --i) p *= x;
    return z < 0 ? 1 / p : p;
  }
  return std::pow(x, z);
}

bool charged_aqueous(const species& s) {
  return (s.kind == SP_AQUEOUS || s.kind == SP_HYDROGEN_ION) && s.z != 0;
}

int entry_of_charge(const surface_charge& c, double z, double tolerance) {
  for (int i = 0; i < c.count_layer_integrals(); ++i)
    if (std::fabs(c.layer_integrals[static_cast<size_t>(i)].charge - z) < tolerance) return i;
  return -1;
}

void fatal(Solver& solver, const std::string& message) { solver.reporter().report_error(message, FATAL); }

}  // namespace

double g_tolerance(const Solver& solver) { return solver.knob.convergence_tolerance >= 1e-8 ? 1e-9 : 1e-10; }

namespace {

// S(x) = sum over charged aqueous species of n (x^z - 1) [mol], and the sum of
// the magnitudes of its terms.
double ion_sum(Solver& solver, diffuse_integrand& f, double x, double& magnitude) {
  const double tol = g_tolerance(solver);
  Model& model = solver.model;
  double sum = 0;
  magnitude = 0;
  if (!solver.work.dl_ions.empty()) {
    for (const auto& ion : solver.work.dl_ions) {
      const double term = ion.moles * (charge_power(x, ion.z) - 1.0);
      sum += term;
      magnitude += std::fabs(term);
    }
  } else {
    // The x^z - 1 of each charge once, shared by all species of that charge.
    for (layer_integral& e : f.terms->layer_integrals) e.psi_to_z = std::pow(x, e.charge) - 1.0;
    for (const species* s : model.species_in_model) {
      if (!charged_aqueous(*s)) continue;
      const int i = entry_of_charge(*f.terms, s->z, tol);
      const double term =
          i >= 0 ? f.terms->layer_integrals[static_cast<size_t>(i)].psi_to_z : std::pow(x, s->z) - 1.0;
      sum += model.moles(*s) * term;
      magnitude += std::fabs(model.moles(*s) * term);
    }
  }
  return sum;
}

// A negative ion sum beyond the rounding of a balanced solution: the ions
// and the running sums, and the run stops with the solution's imbalance.
void stop_on_negative_sum(Solver& solver, double sum, double x) {
  const Model& model = solver.model;
  std::string table = "Species\tmoles\tX**z-1\tsum\tsum charge\n";
  double running = 0, charge = 0;
  for (const species* s : model.species_in_model) {
    if (!charged_aqueous(*s)) continue;
    const double term = std::pow(x, s->z) - 1.0;
    running += model.moles(*s) * term;
    charge += model.moles(*s) * s->z;
    table += c_format("%s\t%e\t%e\t%e\t%e\n", s->name.c_str(), model.moles(*s), term, running, charge);
  }
  solver.reporter().write_output(table);
  solver.reporter().report_error(c_format("Negative sum in g_function, %e\t%e.", sum, x), NONFATAL);
  fatal(solver, c_format("Solutions must be charge balanced, charge imbalance is %e\n", charge));
}

// S at x = 1 + d from d itself, each (1 + d)^z - 1 to the rounding of its
// own value: near x = 1 the terms of S are nearly opposite, and x^z - 1 from
// a rounded x leaves S (and the rim of a sliver where it vanishes) only to
// about 1e-16 / |d| of its terms.
double ion_sum_near_one(Solver& solver, double d, double& magnitude) {
  const Model& model = solver.model;
  const double log_x = std::log1p(d);
  double sum = 0;
  magnitude = 0;
  auto add = [&](double z, double moles) {
    const double term = moles * std::expm1(z * log_x);
    sum += term;
    magnitude += std::fabs(term);
  };
  if (!solver.work.dl_ions.empty()) {
    for (const auto& ion : solver.work.dl_ions) add(ion.z, ion.moles);
  } else {
    for (const species* s : model.species_in_model)
      if (charged_aqueous(*s)) add(s->z, model.moles(*s));
  }
  return sum;
}

// g_function at x = 1 + d, with S from d (above).
double g_function_near_one(Solver& solver, diffuse_integrand& f, double d) {
  if (std::fabs(d) < 100 * g_tolerance(solver)) return 0.0;
  double magnitude = 0;
  const double sum = ion_sum_near_one(solver, d, magnitude);
  if (sum <= 0 && -sum <= RELATIVE_IMBALANCE * magnitude) return 0.0;
  const double x = 1 + d;
  if (sum < 0) stop_on_negative_sum(solver, sum, x);
  return std::expm1(f.z * std::log1p(d)) / std::sqrt(sum * x * x);
}

}  // namespace

double g_function(Solver& solver, diffuse_integrand& f, double x) {
  const double tol = g_tolerance(solver);
  if (std::fabs(x - 1.0) < 100 * tol) return 0.0;
  double magnitude = 0;
  const double sum = ion_sum(solver, f, x, magnitude);
  // Near x = 1, S = e (x - 1) + O((x - 1)^2) with e the charge imbalance of
  // the solution, so the rounding of a charge-balanced solution makes S
  // negative on a sliver around 1, where |S| / sum |n (x^z - 1)| is about
  // the relative imbalance. There the integrand is taken as at x = 1; an
  // imbalance above 1e-3 of the ions' charge is a solution out of balance.
  if (sum <= 0 && -sum <= RELATIVE_IMBALANCE * magnitude) return 0.0;
  if (sum < 0) stop_on_negative_sum(solver, sum, x);
  return (charge_power(x, f.z) - 1.0) / std::sqrt(sum * x * x);
}

double midpoint_stage(Solver& solver, diffuse_integrand& f, double a, double b, int n) {
  if (n == 1) {
    f.stage_value = (b - a) * g_function(solver, f, 0.5 * (a + b));
    return f.stage_value;
  }
  // Each stage triples the points; the new ones lie at a + del/2, then
  // alternately 2 del and del further on.
  int it = 1;
  for (int j = 1; j < n - 1; ++j) it *= 3;
  const double tnm = it;
  const double del = (b - a) / (3.0 * tnm);
  const double ddel = del + del;
  double x = a + 0.5 * del;
  double sum = 0;
  for (int j = 1; j <= it; ++j) {
    sum += g_function(solver, f, x);
    x += ddel;
    sum += g_function(solver, f, x);
    x += del;
  }
  f.stage_value = (f.stage_value + (b - a) * sum / tnm) / 3.0;
  return f.stage_value;
}

int polint(const double* xa, const double* ya, int n, double x, double& y, double& dy, Reporter& report) {
  // Neville's algorithm on 1-based arrays of n points.
  double c[EXTRAPOLATION_POINTS + 1], d[EXTRAPOLATION_POINTS + 1];
  int ns = 1;
  double dif = std::fabs(x - xa[1]);
  for (int i = 1; i <= n; ++i) {
    const double dift = std::fabs(x - xa[i]);
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
    c[i] = ya[i];
    d[i] = ya[i];
  }
  y = ya[ns--];
  dy = 0;
  for (int m = 1; m < n; ++m) {
    for (int i = 1; i <= n - m; ++i) {
      const double ho = xa[i] - x;
      const double hp = xa[i + m] - x;
      const double w = c[i + 1] - d[i];
      const double den_base = ho - hp;
      if (den_base == 0.0) {
        report.report_error("In subroutine polint.", FATAL);
        return ERROR;
      }
      const double den = w / den_base;
      d[i] = hp * den;
      c[i] = ho * den;
    }
    dy = 2 * ns < n - m ? c[ns + 1] : d[ns--];
    y += dy;
  }
  return OK;
}

namespace {

// The 15-point Kronrod rule on [a, b] with the error estimate of QUADPACK's
// rule: |K15 - G7| of its embedded 7-point Gauss rule, scaled by the
// integrand's variation over the piece (the difference alone overstates the
// error of a smooth piece by orders of magnitude, and would chase the
// rounding of S(x) near x = 1), and never below the rounding of the sum.
struct kronrod_piece {
  double a, b, value, error;
};

template <class F>
kronrod_piece kronrod_15(F& integrand, double a, double b) {
  static constexpr double node[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                                     0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                                     0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                                     0.207784955007898467600689403773245, 0.0};
  static constexpr double kronrod[8] = {0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                                        0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                                        0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                                        0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
  static constexpr double gauss[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                      0.381830050505118944950369775488975, 0.417959183673469387755102040816327};
  const double centre = 0.5 * (a + b), half = 0.5 * (b - a);
  double values[15];
  values[14] = integrand(centre);
  for (int i = 0; i < 7; ++i) {
    values[2 * i] = integrand(centre - half * node[i]);
    values[2 * i + 1] = integrand(centre + half * node[i]);
  }
  double k = kronrod[7] * values[14], g = gauss[3] * values[14], absolute = kronrod[7] * std::fabs(values[14]);
  for (int i = 0; i < 7; ++i) {
    const double pair = values[2 * i] + values[2 * i + 1];
    k += kronrod[i] * pair;
    absolute += kronrod[i] * (std::fabs(values[2 * i]) + std::fabs(values[2 * i + 1]));
    if (i % 2 == 1) g += gauss[i / 2] * pair;
  }
  const double mean = 0.5 * k;
  double variation = kronrod[7] * std::fabs(values[14] - mean);
  for (int i = 0; i < 7; ++i)
    variation += kronrod[i] * (std::fabs(values[2 * i] - mean) + std::fabs(values[2 * i + 1] - mean));
  const double width = std::fabs(half);
  double error = std::fabs((k - g) * half);
  variation *= width;
  absolute *= width;
  if (variation != 0 && error != 0) error = variation * std::min(1.0, std::pow(200 * error / variation, 1.5));
  error = std::max(error, 50 * DBL_EPSILON * absolute);
  return {a, b, k * half, error};
}

// The integral from a to b by the global adaptive rule: the piece of the
// largest error is bisected until the summed error is within tol of the
// value (or below tol), as the Romberg test asks, or until bisections stop
// reducing the error of their pieces (the integrand is known only to its
// rounding there, as S(x) near x = 1, a difference of nearly equal terms).
// False when MAX_KRONROD_PIECES pieces do not get there.
template <class F>
bool adaptive_kronrod(F& integrand, double a, double b, double tol, double& result, int& pieces) {
  std::vector<kronrod_piece> heap{kronrod_15(integrand, a, b)};
  auto smaller_error = [](const kronrod_piece& x, const kronrod_piece& y) { return x.error < y.error; };
  int rounding = 0;
  for (pieces = 1;; ++pieces) {
    double value = 0, error = 0;
    for (const kronrod_piece& p : heap) {
      value += p.value;
      error += p.error;
    }
    result = value;
    if (error <= tol * std::fabs(value) || error < tol || rounding >= ROUNDING_BISECTIONS) return true;
    if (pieces >= MAX_KRONROD_PIECES || !std::isfinite(error)) return false;
    std::pop_heap(heap.begin(), heap.end(), smaller_error);
    const kronrod_piece worst = heap.back();
    const double middle = 0.5 * (worst.a + worst.b);
    // A piece too short to halve holds all the precision there is.
    if (!(middle > std::min(worst.a, worst.b) && middle < std::max(worst.a, worst.b))) return true;
    const kronrod_piece left = kronrod_15(integrand, worst.a, middle), right = kronrod_15(integrand, middle, worst.b);
    if (left.error + right.error >= 0.99 * worst.error &&
        std::fabs(left.value + right.value - worst.value) <= 1e-5 * std::fabs(left.value + right.value))
      ++rounding;
    heap.back() = left;
    std::push_heap(heap.begin(), heap.end(), smaller_error);
    heap.push_back(right);
    std::push_heap(heap.begin(), heap.end(), smaller_error);
  }
}

// For a piece that starts at x = 1 (a = 1, b either side): the offset
// d0 = x0 - 1 of the rim x0 of the sliver next to 1 where the ion sum is
// not positive (a solution a little out of balance: S = e (x - 1) near 1
// with e (x - 1) < 0), found by bisection on the sign of S; 0 when there is
// none. The integrand is 0 on the sliver and rises as 1 / sqrt|x - x0|
// beyond it. A sample of the sliver whose S is beyond the rounding of a
// balanced solution stops the run as g_function would.
double sliver_rim(Solver& solver, double a, double b) {
  double magnitude = 0;
  const double db = b - a;
  if (a != 1.0 || !(ion_sum_near_one(solver, db, magnitude) > 0)) return 0;
  // The first point past those where g_function takes the integrand as 0.
  const double near = (db > 0 ? 1 : -1) * 100 * g_tolerance(solver);
  if (!(near / db > 0 && near / db < 1)) return 0;
  auto in_sliver = [&](double d) {
    const double sum = ion_sum_near_one(solver, d, magnitude);
    if (sum < 0 && -sum > RELATIVE_IMBALANCE * magnitude) stop_on_negative_sum(solver, sum, 1 + d);
    return !(sum > 0);
  };
  if (!in_sliver(near)) return 0;
  double inside = near, outside = db;
  for (int i = 0; i < 200; ++i) {
    const double middle = 0.5 * (inside + outside);
    if (middle == inside || middle == outside) break;
    (in_sliver(middle) ? inside : outside) = middle;
  }
  return outside;
}

// The integral of g_function from the rim x0 = 1 + d0 of a sliver to b,
// with x = x0 + (b - x0) u^2, which takes the 1 / sqrt|x - x0| out of the
// integrand, by the adaptive rule; x - 1 is carried as d0 + (b - x0) u^2.
bool past_sliver(Solver& solver, diffuse_integrand& f, double d0, double b, double tol, double& result,
                 int& pieces) {
  const double width = (b - 1) - d0;
  auto past_rim = [&](double u) { return g_function_near_one(solver, f, d0 + width * u * u) * 2 * width * u; };
  return adaptive_kronrod(past_rim, 0.0, 1.0, tol, result, pieces);
}

}  // namespace

double qromb_midpnt(Solver& solver, diffuse_integrand& f, double a, double b) {
  const double tol = g_tolerance(solver);
  const surface_charge& c = *f.charge;
  const double scale = c.grams * c.specific_area * alpha_at(solver.model.temp_k) / FARADAY;
  double result = 0;
  int pieces = 0;
  bool done = false;
  // Past the rim of a sliver the Romberg rule converges slowly, and its
  // extrapolation may stop on a false estimate: the substitution is taken
  // at once.
  const double d0 = sliver_rim(solver, a, b);
  if (d0 != 0) {
    done = past_sliver(solver, f, d0, b, tol, result, pieces);
  } else {
    // s[j], h[j] 1-based; the last EXTRAPOLATION_POINTS pairs are extrapolated.
    double s[MAX_ROMBERG_STAGES + 2], h[MAX_ROMBERG_STAGES + 2];
    h[1] = 1.0;
    s[1] = midpoint_stage(solver, f, a, b, 1);
    int j = 1;
    for (; j < MAX_ROMBERG_STAGES; ++j) {
      s[j + 1] = midpoint_stage(solver, f, a, b, j + 1);
      h[j + 1] = h[j] / 9.0;
      if (std::fabs(s[j + 1] - s[j]) <= tol * std::fabs(s[j + 1])) {
        result = s[j + 1];
        done = true;
        break;
      }
      if (j >= EXTRAPOLATION_POINTS - 1) {
        const int first = j + 2 - EXTRAPOLATION_POINTS;
        double ss = 0, dss = 0;
        polint(&h[first] - 1, &s[first] - 1, EXTRAPOLATION_POINTS, 0.0, ss, dss, solver.reporter());
        if (std::fabs(dss) <= tol * std::fabs(ss) || std::fabs(dss) < tol) {
          result = ss;
          done = true;
          break;
        }
      }
    }
    if (solver.knob.debug_diffuse_layer)
      solver.reporter().write_output(c_format("Iterations in qromb_midpnt: %d\n", j + 1));
    // Not smooth enough for the Romberg rule: the adaptive rule concentrates
    // its points where the integrand bends.
    if (!done) {
      auto plain = [&](double x) { return g_function(solver, f, x); };
      done = adaptive_kronrod(plain, a, b, tol, result, pieces);
    }
  }
  if (!done) fatal(solver, "\nToo many iterations integrating diffuse layer.\n");
  if (pieces > 0 && solver.knob.debug_diffuse_layer)
    solver.reporter().write_output(c_format("Pieces of the adaptive rule: %d\n", pieces));
  result *= scale;
  return b < 1 ? -result : result;
}

void initial_g_values(Solver& solver) {
  Model& model = solver.model;
  const double tol = g_tolerance(solver);
  const double alpha = alpha_at(model.temp_k);
  int component = 0;
  for (const auto& u : model.unknowns) {
    if (u->kind != UNKNOWN_SURFACE_CHARGE || u->surface_charge == nullptr) continue;
    surface_charge& c = *u->surface_charge;
    const double xd = potential_term(model, c);
    c.layer_integrals.resize(1);
    c.layer_integrals[0] = layer_integral{};
    for (const species* s : model.species_in_model) {
      if (s->kind != SP_AQUEOUS && s->kind != SP_HYDROGEN_ION) continue;
      if (entry_of_charge(c, s->z, tol) >= 0) continue;
      layer_integral e;
      e.charge = s->z;
      e.dg = -s->z;
      if (c.grams > 0) {
        // Gouy-Chapman for a symmetric electrolyte of ionic strength mu in
        // the aqueous water: the layer's excess of ions of charge z is
        // 2 (XD^(z/2) - 1) A alpha sqrt(mu) / F mol, per mole n = mu W of them.
        const double ions = model.mu_x * model.mass_water_aq;
        e.g = (std::pow(xd, s->z / 2) - 1) * c.grams * c.specific_area * alpha * 2 / (FARADAY * std::sqrt(ions));
        if (model.surface != nullptr && model.surface->only_counter_ions && e.g < 0) e.g = e.dg = 0;
      }
      c.layer_integrals.push_back(e);
    }
    if (solver.knob.debug_diffuse_layer) {
      std::string text = c_format("\nSurface component %d: charge,\tg,\tdg\n", component);
      for (const layer_integral& e : c.layer_integrals) text += c_format("\t%12f\t%12.4e\t%12.4e\n", e.charge, e.g, e.dg);
      solver.reporter().write_output(text);
    }
    ++component;
  }
}

// g of charge z of one surface charge: the integral from 1 to XD, by decades
// below 0.1 so that the rule converges on the steep part near x = 0, and by
// decades above 10 (a strongly negative surface), where the integrand of
// the anions falls as x^-3/2 and one piece takes millions of points.
double integrate_g(Solver& solver, diffuse_integrand& f, double xd) {
  if (xd > 10) {
    double g = 0, lower = 1;
    while (lower < xd) {
      const double upper = lower * 10 < xd ? lower * 10 : xd;
      g += qromb_midpnt(solver, f, lower, upper);
      lower = upper;
    }
    return g;
  }
  if (xd > 0.1) return qromb_midpnt(solver, f, 1.0, xd);
  double g = qromb_midpnt(solver, f, 1.0, 0.1);
  double upper = 0.1;
  while (upper > xd) {
    double lower = upper * 0.1;
    if (lower < 1e-8) lower = 1e-8;
    if (upper <= 1e-8 || lower < xd) lower = xd;
    g += qromb_midpnt(solver, f, upper, lower);
    upper = lower;
  }
  return g;
}

int update_g_values(Solver& solver) {
  Model& model = solver.model;
  const double tol = g_tolerance(solver);
  const bool counter_only = model.surface != nullptr && model.surface->only_counter_ions;
  int converge = TRUE;
  int component = 0;
  // The moles of the ions per charge, fixed while the g values are integrated.
  struct clear_at_exit {
    std::vector<solver_workspace::dl_ion_charge>& ions;
    ~clear_at_exit() { ions.clear(); }
  } cleared{solver.work.dl_ions};
  solver.work.dl_ions.clear();
  for (const species* s : model.species_in_model) {
    if (!charged_aqueous(*s)) continue;
    bool found = false;
    for (auto& ion : solver.work.dl_ions)
      if (std::fabs(ion.z - s->z) < tol) {
        ion.moles += model.moles(*s);
        found = true;
        break;
      }
    if (!found) solver.work.dl_ions.push_back({s->z, model.moles(*s)});
  }
  for (const auto& u : model.unknowns) {
    if (u->kind != UNKNOWN_SURFACE_CHARGE || u->surface_charge == nullptr) continue;
    surface_charge& c = *u->surface_charge;
    if (c.layer_integrals.empty()) c.layer_integrals.resize(1);
    const double xd = potential_term(model, c);
    const double la_psi =
        c.potential_master && c.potential_master->species ? model.log_activity(*c.potential_master->species) : 0;
    diffuse_integrand f{&c, &c, 0, 0};
    const double scale = c.grams * c.specific_area * alpha_at(model.temp_k) / FARADAY;
    // Entries are redone in the order in which their charges are first met.
    int redone = 1;
    for (const species* s : model.species_in_model) {
      if (s->kind != SP_AQUEOUS && s->kind != SP_HYDROGEN_ION) continue;
      bool seen = false;
      for (int i = 1; i < redone; ++i)
        if (std::fabs(c.layer_integrals[static_cast<size_t>(i)].charge - s->z) < tol) seen = true;
      if (seen) continue;
      int at = entry_of_charge(c, s->z, tol);
      if (at < 1) {
        c.layer_integrals.push_back(layer_integral{s->z, 0, 0, 0});
        at = c.count_layer_integrals() - 1;
      }
      if (at != redone) std::swap(c.layer_integrals[static_cast<size_t>(at)], c.layer_integrals[static_cast<size_t>(redone)]);
      layer_integral& e = c.layer_integrals[static_cast<size_t>(redone)];
      ++redone;
      f.z = s->z;
      const bool counter_ion = (la_psi > 0 && s->z < 0) || (la_psi < 0 && s->z > 0);
      double g = 0;
      if (c.grams > 0 && (!counter_only || counter_ion)) {
        g = integrate_g(solver, f, xd);
        if (counter_only && g < 0) g = 0;
      }
      const double change = std::fabs(g) >= 1 ? std::fabs((g - e.g) / g) : std::fabs(g - e.g);
      if (change > (std::fabs(g) >= 1 ? solver.knob.convergence_tolerance : tol)) {
        if (solver.knob.debug_diffuse_layer)
          solver.reporter().write_output(c_format("\t%12f\t%12.4e\t%12.4e\t%12.4e\n", e.charge, e.g, g, g - e.g));
        converge = FALSE;
      }
      e.g = g;
      if (g != 0 && c.grams > 0) {
        double dg = g_function(solver, f, xd) * scale * -2 / std::pow(std::pow(10.0, la_psi), 2);
        if (xd < 1) dg = -dg;
        if (std::fabs(dg) < 1e-8) dg = 1000 * qromb_midpnt(solver, f, 1.0, std::pow(10.0, -0.002));
        e.dg = dg;
      } else {
        e.dg = 0;
      }
    }
    c.layer_integrals.resize(static_cast<size_t>(redone));
    if (solver.knob.debug_diffuse_layer) {
      std::string text = c_format("\nSurface component %d: charge,\tg,\tdg/dlny,\txd\n", component);
      for (size_t i = 1; i < c.layer_integrals.size(); ++i) {
        const layer_integral& e = c.layer_integrals[i];
        text += c_format("\t%12f\t%12.4e\t%12.4e\t%12.4e\n", e.charge, e.g, e.dg, xd);
      }
      solver.reporter().write_output(text);
    }
    ++component;
  }
  return converge;
}

void surface_water(Solver& solver) {
  Model& model = solver.model;
  model.mass_water_surfaces = 0;
  if (model.surface != nullptr) {
    const bool sized = model.dl_charges > 0 && model.values.size() >= model.dl_base() + model.dl_value_count();
    int k = -1;  // the charge's position among the model's surface charges
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_SURFACE_CHARGE) continue;
      ++k;
      if (u->surface_charge == nullptr) continue;
      surface_charge& c = *u->surface_charge;
      c.mass_water = c.specific_area * c.grams * model.surface->thickness * 1000;  // [kg]
      u->mass_water = c.mass_water;
      model.mass_water_surfaces += c.mass_water;
      // The oxygen balance reads the layer water from the working values.
      if (sized && k < model.dl_charges) model.dl_value(model.dl_water_index(k)) = c.mass_water;
    }
  }
  model.mass_water_bulk = model.mass_water_aq + model.mass_water_surfaces;
}

void diffuse_layer_moles(Solver& solver) {
  Model& model = solver.model;
  if (model.dl_charges <= 0) return;
  const double tol = g_tolerance(solver);
  const double maq = model.mass_water_aq;
  const double thickness = model.surface != nullptr ? model.surface->thickness : 0;
  if (const species* w = solver.db.species_water) {
    model.dl_value(model.dl_species_index(DL_TOT_G_MOLES, *w)) = model.moles(*w);
    model.dl_value(model.dl_species_index(DL_DG_TOTAL_G, *w)) = 0;
    model.dl_value(model.dl_species_index(DL_TOT_DH2O_MOLES, *w)) = 0;
  }
  for (const species* sp : model.species_in_model) {
    const species& s = *sp;
    if (s.kind != SP_AQUEOUS && s.kind != SP_HYDROGEN_ION) continue;
    const double n = model.moles(s);
    const double dg_term = model.dg_term(s);
    double total = n, dh2o_total = 0;
    int k = 0;
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_SURFACE_CHARGE) continue;
      if (k >= model.dl_charges) break;
      double g = 0, dg = 0, water = 0, area = 0;
      if (const surface_charge* c = u->surface_charge) {
        const int at = entry_of_charge(*c, s.z, tol);
        if (at >= 0) {
          g = c->layer_integrals[static_cast<size_t>(at)].g;
          dg = c->layer_integrals[static_cast<size_t>(at)].dg;
        }
        water = c->mass_water;
        area = c->specific_area;
      }
      // moles in the layer: n (W / aqueous water + g)
      const double g_moles = n * (water / maq + g);
      model.dl_value(model.dl_charge_index(DL_G_MOLES, k, s)) = g_moles;
      model.dl_value(model.dl_charge_index(DL_DG_G_MOLES, k, s)) = n > 1e-30 ? g_moles * dg_term / n : 0;
      model.dl_value(model.dl_charge_index(DL_DX_MOLES, k, s)) = n * dg;
      const double dh2o = -water * n / maq;
      model.dl_value(model.dl_charge_index(DL_DH2O_MOLES, k, s)) = dh2o;
      model.dl_value(model.dl_charge_index(DL_DRELATED_MOLES, k, s)) = thickness * n * area / maq;
      total += g_moles;
      dh2o_total += dh2o;
      ++k;
    }
    model.dl_value(model.dl_species_index(DL_TOT_G_MOLES, s)) = total;
    model.dl_value(model.dl_species_index(DL_DG_TOTAL_G, s)) = n > 1e-30 ? total * dg_term / n : 0;
    model.dl_value(model.dl_species_index(DL_TOT_DH2O_MOLES, s)) = dh2o_total;
  }
}

void apply_g_step(Solver& solver, surface_charge& c, double d) {
  const bool debug = solver.knob.debug_model;
  if (debug) solver.reporter().output("\ncharge, old g, new g, dg*delta, dg, delta\n");
  for (size_t i = 1; i < c.layer_integrals.size(); ++i) {
    layer_integral& e = c.layer_integrals[i];
    const double old = e.g;
    e.g += d * e.dg;
    if (debug)
      solver.reporter().output("%12f\t%12.4e\t%12.4e\t%12.4e\t%12.4e\t%12.4e\n", e.charge, old, e.g, d * e.dg,
                               e.dg, d);
  }
}

int surface_model(Solver& solver, bool initial_guesses) {
  Model& model = solver.model;
  knobs& k = solver.knob;
  const bool debug_model = k.debug_model, debug_diffuse_layer = k.debug_diffuse_layer;
  auto restore = [&] {
    k.debug_model = debug_model;
    k.debug_diffuse_layer = debug_diffuse_layer;
  };
  prepare_model(solver);
  update_log_k(solver, model.solution->temp_c);
  s_s_update_temperature(solver, model.solution->temp_c + 273.15);
  // The first g values are estimated from this calculation's own guesses
  // of the potential and ionic strength, never from whatever calculation
  // the model did before (the cells of a column run on any thread).
  const bool initial = initial_guesses || (model.surface != nullptr && model.surface->newly_defined);
  set_guesses(solver, initial);
  initial_g_values(solver);
  if (iterate_model(solver) == FALSE) return FALSE;
  const bool tied = model.surface != nullptr && (model.surface->tied_to_phases || model.surface->tied_to_kinetics);
  for (int pass = 1; pass <= k.iterations; ++pass) {
    if (pass > k.iterations - 10) {
      k.debug_model = true;
      k.debug_diffuse_layer = true;
    }
    update_log_k(solver, model.temp_c);
    calc_gammas(solver, model.mu_x);
    calc_molalities(solver, true);
    mass_balance_sums(solver);
    if (iterate_model(solver) == FALSE) {
      restore();
      return FALSE;
    }
    if (!tied) surface_water(solver);
    solver.reporter().output("Surface_model iteration: %d,\t%d iterations\n", pass, model.iterations);
    if (update_g_values(solver) == TRUE && pass < k.iterations) {
      restore();
      return TRUE;
    }
  }
  restore();
  fatal(solver, "Did not converge on g (diffuse layer excess)");
  return FALSE;
}

elt_list sum_diffuse_layer(Solver& solver, const surface_charge& charge, bool with_water) {
  Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  const surface_charge* found = nullptr;
  for (const auto& u : model.unknowns) {
    if (u->kind != UNKNOWN_SURFACE_CHARGE || u->surface_charge == nullptr) continue;
    if (u->surface_charge->name == charge.name) {
      found = u->surface_charge;
      break;
    }
  }
  if (found == nullptr) fatal(solver, c_format("In sum_diffuse_layer, component not found, %s.", charge.name.c_str()));
  parse_context& ctx = solver.parse;
  ctx.elt_work.clear();
  ctx.paren_depth = 0;
  const double water = found->mass_water;  // [kg]
  for (const species* s : model.species_in_model) {
    if (s->kind == SP_WATER) {
      if (with_water && s->formula_elements) add_elt_list_to_work(ctx, *s->formula_elements, water / db.water_gfw);
      continue;
    }
    if (s->kind != SP_AQUEOUS && s->kind != SP_HYDROGEN_ION) continue;
    if (!s->formula_elements) continue;
    const int at = entry_of_charge(*found, s->z, g_tolerance(solver));
    const double g = at >= 0 ? found->layer_integrals[static_cast<size_t>(at)].g : 0;
    // moles in the layer: molality (mass_water_aq g + W)
    add_elt_list_to_work(ctx, *s->formula_elements,
                         exp10_limited(model.log_molality(*s)) * (model.mass_water_aq * g + water));
  }
  return save_elt_work(ctx);
}

}  // namespace velquar
