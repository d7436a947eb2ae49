/*
 * Turns the input form of a binary solid solution into Guggenheim parameters and derives its gaps
 * and special points. Conversion runs first: it fills a0 and a1, valid at the parameters' own
 * temperature, and the energies ag0 and ag1. The temperature step divides those energies by RT, so
 * it depends on them and not on the earlier a0 and a1. From there control passes from critical
 * point to spinodal, to binodal by Newton steps through the small linear solver, and last to the
 * alyotropic point. The precipitation root finder stands apart and takes plain numbers.
 */
#include "chem/s_s_parameters.h"

#include <cmath>
#include <vector>

#include "base/cformat.h"

namespace velquar {

namespace {

constexpr double R = S_S_GAS_CONSTANT;

double sq(double v) { return v * v; }

// Pads the title with dashes to 79 characters and cuts a longer one. An odd dash goes to the
// right: 40 characters of text get 19 before and 20 after.
void centered_title(Reporter& report, const std::string& text) {
  constexpr size_t width = 79;
  if (text.size() >= width) {
    report.write_output(std::string_view(text).substr(0, width));
  } else {
    size_t before = (width - text.size()) / 2;
    report.write_output(std::string(before, '-') + text + std::string(width - text.size() - before, '-'));
  }
  report.write_output("\n\n");
}

// Activity-coefficient conversion (form 1): g_a is the activity coefficient
// of component 2 at mole fraction x_a of component 2, g_b that of component 1
// at x_b. With ln lambda_2 = (1 - x)^2 (a0 + a1 (4x - 1)) and
// ln lambda_1 = x^2 (a0 - a1 (3 - 4x)) the two values give a0 and a1.
bool from_activity_coefficients(const double* p, double& a0, double& a1) {
  const double g_a = p[0], g_b = p[1], x_a = p[2], x_b = p[3];
  const bool a_usable = 1 - x_a != 0 && g_a > 0;
  const double A = a_usable ? std::log(g_a) / sq(1 - x_a) : 0;
  // With x_b outside (0, 1] just the first value counts, so a1 is 0 and a0 carries it alone: g_a =
  // 2 at x_a = 0.5 gives a0 = 0.693 / 0.25 = 2.77.
  if (a_usable && !(x_b > 0 && x_b <= 1)) {
    a0 = A;
    a1 = 0;
    return true;
  }
  if (g_b > 0 && x_b != 0) {
    const double B = std::log(g_b) / sq(x_b);
    if (x_a < 0 || x_b > 1) {
      a0 = B;
      a1 = 0;
      return true;
    }
    // The equations are A = a0 + a1 (4 x_a - 1) and B = a0 - a1 (3 - 4 x_b); their difference is A
    // - B = a1 D. At x_b = x_a + 0.5 D vanishes and the two values no longer fix a1. For x_a = x_b
    // = 0.5, D is 2, a0 the mean of A and B, and a1 half their difference.
    const double D = 4 * (x_a - x_b) + 2;
    if (std::fabs(D) >= 1e-6 && a_usable) {
      a0 = (A * (3 - 4 * x_b) + B * (4 * x_a - 1)) / D;
      a1 = (A - B) / D;
      return true;
    }
  }
  a0 = a1 = 0;
  return false;
}

// Distribution-coefficient conversion (form 2): d_a, d_b the distribution
// coefficients (x2/x1)/(a2/a1) at mole fractions x_a, x_b of component 2.
bool from_distribution_coefficients(const double* p, double k, double& a0, double& a1) {
  const double d_a = p[0], d_b = p[1], x_a = p[2], x_b = p[3];
  // The logarithm of d / k is ln lambda_1 - ln lambda_2, which works out to (2x - 1) a0 + (6x^2 -
  // 6x + 1) a1. So g and b are the factors of a0, and c_a and c_b those of a1.
  const double h = std::log(d_a / k), g = 2 * x_a - 1;
  bool ok = true;
  if (std::fabs(x_a - x_b) >= 1e-6 && x_b >= 0) {
    const double Z = std::log(d_b / k), b = 2 * x_b - 1;
    if (x_a >= 0) {
      const double c_a = 6 * x_a * x_a - 6 * x_a + 1, c_b = 6 * x_b * x_b - 6 * x_b + 1;
      const double S = b * c_a - c_b * g;
      // S is the determinant of the two equations with its sign reversed, which is why a1 below
      // divides by the opposite difference. The divisions still run when S is near zero, so the
      // return value tells whether a0 and a1 mean anything.
      if (std::fabs(S) < 1e-6) ok = false;
      a0 = (c_a * Z - c_b * h) / S;
      a1 = (g * Z - b * h) / (c_b * g - b * c_a);
    } else {
      a0 = Z / b;
      a1 = 0;
    }
  } else {
    // One usable point, or two that coincide, fixes one parameter, so a1 is taken as 0. At x_a =
    // 0.5 the factor g is 0 and the result is not finite, which the caller's last check turns into
    // an input error.
    a0 = h / g;
    a1 = 0;
  }
  return ok;
}

// Alyotropic point (form 6): at mole fraction x of component 2 the solid and
// the aqueous activity fractions are equal (lambda_1 K1 = lambda_2 K2), which
// ties a1 to a0; a0 is found so that the total solubility product there is
// 10^log_sigma_pi.
void from_alyotropic_point(s_s& s, double k1, double k2, Reporter& report) {
  const double x = s.p[0], log_sigma_pi = s.p[1];
  const char* name = s.name.c_str();
  if (std::fabs(2 * x - 1) < 1e-6) {
    report.input_error(c_format("No solution possible for A0 and A1 calculation from alyotropic point, %s.\n", name));
    // The value -999 marks failure and does not outlive the conversion: the range check at its end
    // sees 999 + 3 * 999 = 3996, above 700, and sets the parameters to 0.
    s.a0 = s.a1 = -999;
    return;
  }
  // Equal activity fractions require r = z a0 + q a1, so a1 follows from a0 throughout and one
  // unknown is left for Newton's method.
  const double r = std::log(k2 / k1), z = 2 * x - 1, q = 6 * x * (x - 1) + 1;
  const double target = std::pow(10.0, log_sigma_pi);
  // The start r / z is the a0 that meets the condition with a1 = 0.
  double a0 = std::fabs(z) > 1e-6 ? r / z : 1;
  for (int i = 0; i < 50; ++i) {
    const double a1 = (r - z * a0) / q;
    const double iap1 = (1 - x) * std::exp(s_s_ln_lambda1(a0, a1, x)) * k1;
    const double iap2 = x * std::exp(s_s_ln_lambda2(a0, a1, x)) * k2;
    const double f = iap1 + iap2 - target;
    const double da1 = -z / q;
    // Derivative of f by a0 along the constraint: a1 moves with a0 at the rate da1, so each
    // exponent contributes its a0 term plus its a1 term times da1.
    const double dfda0 = iap1 * sq(x) * (1 - (3 - 4 * x) * da1) + iap2 * sq(1 - x) * (1 + (4 * x - 1) * da1);
    if (std::fabs(dfda0) < 1e-10) {
      report.input_error(c_format("Could not find A0 and A1 calculation from alyotropic point, %s.\n", name));
      s.a0 = s.a1 = -999;
      return;
    }
    const double change = -f / dfda0;
    a0 += change;
    // Both the step and the residual must be small. The residual belongs to the a0 before the
    // step, and a1 is recomputed so that the pair still meets the constraint exactly.
    if (std::fabs(change) + std::fabs(f) < 1e-6) {
      s.a0 = a0;
      s.a1 = (r - z * a0) / q;
      s.ag0 = s.a0 * R * s.tk;
      s.ag1 = s.a1 * R * s.tk;
      return;
    }
  }
  report.input_error(
      c_format("Too many iterations, could not find A0 and A1 calculation from alyotropic point, %s.\n", name));
  s.a0 = a0;
  s.a1 = -999;
}

// The spinodal condition d2G/dx2 = 0 of the Guggenheim model.
double spinodal(double a0, double a1, double x) {
  // The second derivative is multiplied by -x (1 - x), which removes the poles at the ends. The
  // value is therefore -1 at x = 0 and x = 1 and positive inside the gap. With a0 = 3 and a1 = 0
  // it is 6x (1 - x) - 1, with roots 0.211 and 0.789.
  return -12 * a1 * x * x * x + (18 * a1 - 2 * a0) * x * x + (2 * a0 - 6 * a1) * x - 1;
}

// A bracket [lo, hi] inside [a, b] over which s changes sign: n = 10, then
// 100 points; false when none is found.
bool bracket_spinodal(double a0, double a1, double a, double b, double& lo, double& hi) {
  // The end b itself is not sampled. For a0 = 3, a1 = 0 on [0, 1] the signs differ between 0.2
  // (-0.04) and 0.3 (0.26), so the coarse pass already returns [0.2, 0.3]. Two roots between
  // neighbouring points show no sign change and go unnoticed.
  for (int n : {10, 100}) {
    double prev = a, f_prev = spinodal(a0, a1, a);
    for (int k = 1; k < n; ++k) {
      const double x = a + k * (b - a) / n;
      const double f = spinodal(a0, a1, x);
      if (f_prev * f <= 0) {
        lo = prev;
        hi = x;
        return true;
      }
      prev = x;
      f_prev = f;
    }
  }
  return false;
}

// Needs a bracket with a sign change. The root stays between lo and hi because lo moves only to
// points having the sign of f_lo.
double bisect_spinodal(double a0, double a1, double lo, double hi) {
  double f_lo = spinodal(a0, a1, lo);
  for (int i = 0; i < 100 && hi - lo > 1e-6; ++i) {
    const double mid = 0.5 * (lo + hi);
    const double f = spinodal(a0, a1, mid);
    if (f == 0) return mid;
    if (f * f_lo > 0) {
      lo = mid;
      f_lo = f;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

// ln activity of component 1 and 2 at mole fraction x of component 2, and
// their derivatives by x.
double ln_a1(double a0, double a1, double x) { return std::log(1 - x) + s_s_ln_lambda1(a0, a1, x); }
double ln_a2(double a0, double a1, double x) { return std::log(x) + s_s_ln_lambda2(a0, a1, x); }
// These derivatives must stay in step with the two ln lambda functions, since they fill the Newton
// matrix of the binodal search.
double dln_a1(double a0, double a1, double x) { return -1 / (1 - x) + 2 * x * (a0 - 3 * a1) + 12 * a1 * x * x; }
double dln_a2(double a0, double a1, double x) {
  return 1 / x - 2 * (1 - x) * (a0 - a1 + 4 * a1 * x) + 4 * a1 * sq(1 - x);
}

// The binodal: compositions x1, x2 of component 2 at which both components
// have equal activities, by Newton's method from the given start.
bool binodal(double a0, double a1, double& x1, double& x2, Reporter& report) {
  // Two rows of three values: the derivatives by x1 and x2, then the negated residual. The solver
  // overwrites the matrix, so it is filled anew in each iteration.
  std::vector<double> a(6), step(2);
  for (int iter = 0; iter < 25; ++iter) {
    const double f1 = ln_a1(a0, a1, x1) - ln_a1(a0, a1, x2);
    const double f2 = ln_a2(a0, a1, x1) - ln_a2(a0, a1, x2);
    if (!std::isfinite(f1) || !std::isfinite(f2)) return false;
    if (std::fabs(f1) < 1e-6 && std::fabs(f2) < 1e-6) return true;
    a[0] = dln_a1(a0, a1, x1);
    a[1] = -dln_a1(a0, a1, x2);
    a[2] = -f1;
    a[3] = dln_a2(a0, a1, x1);
    a[4] = -dln_a2(a0, a1, x2);
    a[5] = -f2;
    // A singular system ends this start: the caller tries the next one.
    if (slnq(2, a, step, 3, false, report) != OK) return false;
    double d1 = step[0], d2 = step[1];
    // Halving both parts together keeps the direction of the Newton step while bringing the two
    // compositions inside (0, 1), where the logarithms exist.
    for (int h = 0; h < 60; ++h) {
      const double n1 = x1 + d1, n2 = x2 + d2;
      if (n1 > 0 && n1 < 1 && n2 > 0 && n2 < 1) break;
      d1 *= 0.5;
      d2 *= 0.5;
    }
    x1 += d1;
    x2 += d2;
    if (!(x1 > 0 && x1 < 1 && x2 > 0 && x2 < 1)) return false;
    // Equal compositions solve both equations trivially, so a start that drifts towards x1 = x2 is
    // given up. On failure x1 and x2 hold the last iterate, not the start.
    if (std::fabs(x1 - x2) < 0.01) return false;
  }
  return false;
}

}  // namespace

double s_s_ln_lambda1(double a0, double a1, double x) { return x * x * (a0 - a1 * (3 - 4 * x)); }
double s_s_ln_lambda2(double a0, double a1, double x) { return sq(1 - x) * (a0 + a1 * (4 * x - 1)); }

void convert_s_s_parameters(s_s& s, double log_k1, double log_k2, Reporter& report) {
  const double rt = R * s.tk;
  const double k1 = std::pow(10.0, log_k1), k2 = std::pow(10.0, log_k2);
  const double* p = s.p;
  const char* name = s.name.c_str();
  bool energies_given = false;
  // Zeroes come first so that an unknown input form leaves an ideal solution, and a failed
  // alyotropic fit leaves zero energies.
  s.a0 = s.a1 = s.ag0 = s.ag1 = 0;
  switch (s.input_case) {
    case 0:
      s.a0 = p[0];
      s.a1 = p[1];
      break;
    case 1:
      if (!from_activity_coefficients(p, s.a0, s.a1))
        report.input_error(
            c_format("No solution possible for A0 and A1 calculation from two activity coefficients, %s.\n", name));
      break;
    case 2:
      if (!from_distribution_coefficients(p, k1 / k2, s.a0, s.a1))
        report.input_error(
            c_format("No solution possible for A0 and A1 calculation from two distribution coefficients, %s.\n",
                     name));
      break;
    case 3: {  // miscibility gap x_a, x_b: equal activities of both components at both edges
      // Equal activities give m = w a0 + t a1 for component 2 and l = u a0 - v a1 for component 1.
      // Each parameter comes from eliminating the other, so edges that coincide yield no finite
      // result.
      const double F = p[0], E = p[1], D = 1 - F, C = 1 - E;
      const double m = std::log(F / E), l = std::log(D / C);
      const double w = C * C - D * D, u = E * E - F * F;
      const double t = 3 * w - 4 * (C * C * C - D * D * D), v = 3 * u - 4 * (E * E * E - F * F * F);
      s.a0 = (m - l * t / (-v)) / (w - u * t / (-v));
      s.a1 = (m - l * w / u) / (t + w * v / u);
      break;
    }
    case 4: {  // spinodal gap x_a, x_b
      // The spinodal condition divided by x reads 1 / x = 2 (1 - x) a0 + (6 (1 - x) - 12 (1 -
      // x)^2) a1, once per edge. Edges 0.2 and 0.8 give J = 1.6, I = 0.4 and H / G = -4, hence a0
      // = 10 / 3.2 = 3.125 and a1 = 0.
      const double L = 1 - p[0], K = 1 - p[1], J = 2 * L, I = 2 * K;
      const double H = 6 * L - 12 * L * L, G = 6 * K - 12 * K * K;
      s.a0 = (1 / p[0] - (1 / p[1]) * H / G) / (J - I * H / G);
      s.a1 = (1 / p[0] - (1 / p[1]) * J / I) / (H - (J / I) * G);
      break;
    }
    case 5: {  // critical point x, Tc [K]
      const double x = p[0], tc = p[1];
      // At the critical point the spinodal condition and its derivative by x both hold; the
      // derivative gives ag1, the condition then ag0. For x = 0.5 and 600 K, ag1 is 0 and ag0 = 2
      // R Tc = 9.98 kJ/mol.
      s.ag1 = tc * (2 * x - 1) * R / (12 * x * x * sq(1 - x));
      s.ag0 = (tc * R / (x * (1 - x)) - (12 * x - 6) * s.ag1) / 2;
      s.a0 = s.ag0 / rt;
      s.a1 = s.ag1 / rt;
      energies_given = true;
      break;
    }
    case 6:
      from_alyotropic_point(s, k1, k2, report);
      energies_given = true;  // set there (0 on failure)
      break;
    case 7:
      s.ag0 = p[0];
      s.ag1 = p[1];
      s.a0 = s.ag0 / rt;
      s.a1 = s.ag1 / rt;
      energies_given = true;
      break;
    case 8:  // Thompson-Waldbaum Wg2, Wg1 [kJ/mol]
      s.ag0 = (p[0] + p[1]) / 2;
      s.ag1 = (p[0] - p[1]) / 2;
      s.a0 = s.ag0 / rt;
      s.a1 = s.ag1 / rt;
      energies_given = true;
      break;
    case 9:  // Margules alpha2, alpha3
      s.a0 = p[0] + 0.75 * p[1];
      s.a1 = 0.25 * p[1];
      break;
    default:
      break;
  }
  // Forms that yield dimensionless parameters get their energies here, at the parameters'
  // temperature. The energies must be set in either case, because a later change of temperature
  // starts from them.
  if (!energies_given) {
    s.ag0 = s.a0 * rt;
    s.ag1 = s.a1 * rt;
  }
  // A form whose numbers have no solution (a logarithm of a non-positive
  // number, a division by zero) must not carry NaN into a calculation.
  if (!std::isfinite(s.a0) || !std::isfinite(s.a1) || !std::isfinite(s.ag0) || !std::isfinite(s.ag1)) {
    report.input_error(c_format(
        "Parameters of solid solution %s give no finite Guggenheim parameters A0 and A1; check the values "
        "given.",
        name));
    s.a0 = s.a1 = s.ag0 = s.ag1 = 0;
  } else if (std::fabs(s.a0) + 3 * std::fabs(s.a1) > 700) {
    // |ln lambda| reaches |a0| + 3 |a1| on [0, 1]: beyond 700 the activity
    // coefficients leave the range of double numbers (e^709).
    report.input_error(c_format(
        "Parameters of solid solution %s give activity coefficients beyond the range of numbers (A0 = %g, A1 = %g).",
        name, s.a0, s.a1));
    s.a0 = s.a1 = s.ag0 = s.ag1 = 0;
  }
}

// Requires converted parameters: ag0 and ag1 are held constant over temperature, so a0 and a1
// shrink as tk rises. Doubling tk halves both.
void s_s_at_temperature(s_s& s, double tk, double log_k1, double log_k2, bool print, Reporter& report) {
  const double rt = R * tk;
  s.a0 = s.ag0 / rt;
  s.a1 = s.ag1 / rt;
  s.tk = tk;
  // Cleared before the first return, so that a gap found at an earlier temperature does not
  // survive into this one.
  s.miscibility = false;
  s.spinodal = false;
  s.xb1 = s.xb2 = 0;
  const double a0 = s.a0, a1 = s.a1, ag0 = s.ag0, ag1 = s.ag1;
  const double k1 = std::pow(10.0, log_k1), k2 = std::pow(10.0, log_k2);
  if (print) {
    centered_title(report, "Description of Solid Solution " + s.name);
    report.output("\t                              Temperature: %g kelvin\n", tk);
    report.output("\t                       A0 (dimensionless): %g\n", a0);
    report.output("\t                       A1 (dimensionless): %g\n", a1);
    report.output("\t                              A0 (kJ/mol): %g\n", ag0);
    report.output("\t                              A1 (kJ/mol): %g\n\n", ag1);
  }
  if (std::fabs(a0) + std::fabs(a1) < 1e-6) return;  // ideal: no critical point, no gaps

  // Critical point: where the spinodal and binodal meet.
  double xc = 0.5, tc = 0;
  if (std::fabs(a1) >= 1e-6) {
    // Solving the spinodal condition for temperature gives R T = (12 ag1 x - 6 ag1 + 2 ag0)(x -
    // x^2). xc is where its derivative vanishes, and tc the temperature there. The root is divided
    // by ag1, so a near-zero a1 takes the symmetric branch with xc = 0.5.
    xc = (std::sqrt(27 * ag1 * ag1 + ag0 * ag0) - ag0) / (18 * ag1) + 0.5;
    tc = (12 * ag1 * xc - 6 * ag1 + 2 * ag0) * (xc - xc * xc) / R;
  } else {
    tc = ag0 / (2 * R);
  }
  const bool critical = xc >= 0 && xc <= 1;
  if (print) {
    if (!critical) {
      report.output("No miscibility gap above 0 degrees kelvin.\n");
    } else {
      report.output("\t    Critical mole-fraction of component 2: %g\n", xc);
      report.output("\t                     Critical temperature: %g kelvin\n", tc);
      report.output(
          "\n(The critical temperature calculation assumes that the Guggenheim model\ndefined at %g kelvin is "
          "valid at the critical temperature.)\n\n\n",
          tk);
    }
  }

  // Spinodal gap, and within it the miscibility gap.
  if (critical && tk <= tc) {
    // When the scan finds no sign change, as can happen just below tc where the roots lie close
    // together, both flags stay false and no gap is reported.
    double lo = 0, hi = 0, lo2 = 0, hi2 = 0;
    if (bracket_spinodal(a0, a1, 0, 1, lo, hi)) {
      const double x1 = bisect_spinodal(a0, a1, lo, hi);
      // The second search starts at hi, already past the first root, so that it cannot find that
      // root again. For a0 = 3, a1 = 0 it runs from 0.3 in steps of 0.07 and brackets the root
      // between 0.72 and 0.79.
      if (!bracket_spinodal(a0, a1, hi, 1, lo2, hi2))
        report.report_error("Failed to find second spinodal point.", FATAL);
      const double x2 = bisect_spinodal(a0, a1, lo2, hi2);
      s.spinodal = true;
      if (print) report.output("\t Spinodal-gap mole fractions, component 2: %g\t%g\n", x1, x2);
    }
  }
  if (s.spinodal) {
    bool found = false;
    double x1 = 0, x2 = 0;
    for (int n : {10, 100}) {
      // Starts run from the widest pair, 0.001 and 0.999, inwards: up to 100 pairs on the coarse
      // grid, then up to 10000 on the fine one.
      for (int i = 0; i < n && !found; ++i)
        for (int j = n; j >= 1 && !found; --j) {
          // The pair is set anew for each attempt because a failed one has moved it. The offset
          // keeps x1 above 0, where ln(x) exists, and apart from x2.
          x1 = static_cast<double>(i) / n + 0.001;
          x2 = static_cast<double>(j) / n;
          if (x2 >= 1) x2 = 1 - 0.001;  // ln(1 - x) of the edge must exist
          found = binodal(a0, a1, x1, x2, report);
        }
      if (found) break;
    }
    if (!found) report.report_error("Failed to find miscibility gap.", FATAL);
    // Newton's method may end with the two edges exchanged; xb1 < xb2 must hold for those who read
    // the gap.
    if (x1 > x2) std::swap(x1, x2);
    s.xb1 = x1;
    s.xb2 = x2;
    s.miscibility = true;
    if (print) {
      report.output("\t   Miscibility-gap fractions, component 2: %g\t%g\n", x1, x2);
      // The lower edge is enough, since both components have the same activity at the upper one.
      const double iap2 = x1 * std::exp(s_s_ln_lambda2(a0, a1, x1)) * k2;
      const double iap1 = (1 - x1) * std::exp(s_s_ln_lambda1(a0, a1, x1)) * k1;
      report.output("\n\t\t\tEutectic Point Calculations\n\n");
      report.output("\t     Aqueous activity ratio (comp2/comp1): %g\n", iap2 / iap1);
      report.output("\t Log aqueous activity ratio (comp2/comp1): %g\n", std::log10(iap2 / iap1));
      report.output("\t Aqueous activity fraction of component 2: %g\n", 1 / (iap1 / iap2 + 1));
      report.output("\t                    Log IAP (component 2): %g\n", std::log10(iap2));
      report.output("\t                    Log IAP (component 1): %g\n", std::log10(iap1));
      report.output("\t                               Log Sum Pi: %g\n", std::log10(iap1 + iap2));
    }
  }

  // Alyotropic point: equal solid and aqueous activity fractions.
  const double r = std::log(k2 / k1);
  // Equal fractions require r = (2x - 1) a0 + (6x^2 - 6x + 1) a1, a quadratic in x; D is a quarter
  // of its discriminant. The test below is written so that NaN also returns.
  const double D = a0 * a0 + (6 * r + 3 * a1) * a1;
  if (!(D > 0)) return;
  double x = -1;
  // When the a1 terms barely change D, the quadratic degenerates and its division by a1 would lose
  // all accuracy, so the linear solution is used instead.
  if (std::fabs(D - a0 * a0) >= 1e-6) {
    const double x_a = (std::sqrt(D) - (a0 - 3 * a1)) / (6 * a1);
    const double x_b = (-(a0 - 3 * a1) - std::sqrt(D)) / (6 * a1);
    // x keeps -1 when neither root lies in [0, 1]; when both do, x_b wins.
    if (x_a >= 0 && x_a <= 1) x = x_a;
    if (x_b >= 0 && x_b <= 1) x = x_b;
  } else {
    x = r / (2 * a0) + 0.5;
  }
  if (!(x > 0 && x < 1)) return;
  const double iap1 = (1 - x) * std::exp(s_s_ln_lambda1(a0, a1, x)) * k1;
  const double iap2 = x * std::exp(s_s_ln_lambda2(a0, a1, x)) * k2;
  // Nothing about this point is stored in s, so without printing the work ends here.
  if (!print) return;
  // Without a gap both bounds are 0.5 and the test below holds for any x; with one, a point
  // strictly inside the gap gets the other heading.
  const double low = s.miscibility ? s.xb1 : 0.5, high = s.miscibility ? s.xb2 : 0.5;
  if (x <= low || x >= high)
    report.output("\n\t\t\tAlyotropic Point\n\n");
  else
    report.output(
        "\nLocal minimum in the solidus curve coresponding to a maximum\nin the minimum stoichiometric saturation "
        "curve.\n\n");
  report.output("\t       Solid mole fraction of component 2: %g\n", x);
  report.output("\t                    Log IAP (component 2): %g\n", std::log10(iap2));
  report.output("\t                    Log IAP (component 1): %g\n", std::log10(iap1));
  report.output("\t                               Log Sum Pi: %g\n", std::log10(iap1 + iap2));
}

// Works in place: a is overwritten by the reduced system, and x needs room for n values. On ERROR
// x has not been written.
int slnq(int n, std::span<double> a, std::span<double> x, int ncols, bool debug, Reporter& report) {
  auto at = [&](int i, int j) -> double& { return a[static_cast<size_t>(i * ncols + j)]; };
  if (debug) {
    report.output("\nArray in slnq: \n\n");
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < ncols; ++j) report.output("%10.2e", at(i, j));
      report.output("\n");
    }
  }
  if (n == 1) {
    if (std::fabs(at(0, 0)) < 1e-30) {
      report.report_warning("Error: Singular matrix in subroutine slnq. \n");
      return ERROR;
    }
    x[0] = at(0, 1) / at(0, 0);
    return OK;
  }
  for (int col = 0; col < n; ++col) {
    // The largest remaining value in the column becomes the pivot, which limits rounding errors
    // and avoids dividing by a zero that a row exchange can remove.
    int pivot = col;
    for (int i = col + 1; i < n; ++i)
      if (std::fabs(at(i, col)) > std::fabs(at(pivot, col))) pivot = i;
    if (std::fabs(at(pivot, col)) < 1e-30) {
      report.report_warning("Error: Singular matrix in subroutine slnq. \n");
      return ERROR;
    }
    if (pivot != col)
      for (int j = 0; j < ncols; ++j) std::swap(at(pivot, j), at(col, j));
    // Copied by value because the loop below turns the diagonal element itself into 1; the factor
    // f further down is copied for the same reason.
    const double d = at(col, col);
    for (int j = col; j < ncols; ++j) at(col, j) /= d;
    for (int i = col + 1; i < n; ++i) {
      const double f = at(i, col);
      for (int j = col; j < ncols; ++j) at(i, j) -= f * at(col, j);
    }
  }
  if (std::fabs(at(n - 1, n - 1)) <= 1e-30) {
    report.output("Error: Divide by zero in slnq.\n");
    report.report_warning("Error: Singular matrix in subroutine slnq. \n");
    return ERROR;
  }
  // Back substitution from the last row up. The diagonal is already 1, so there is no division,
  // and column n holds the right-hand side.
  for (int i = n - 1; i >= 0; --i) {
    double v = at(i, n);
    for (int j = i + 1; j < n; ++j) v -= at(i, j) * x[static_cast<size_t>(j)];
    x[static_cast<size_t>(i)] = v;
  }
  if (debug) {
    report.output("\nResults from slnq: \n\n");
    for (int i = 0; i < n; ++i) report.output("%10.2e", x[static_cast<size_t>(i)]);
    report.output("\n");
  }
  return OK;
}

double s_s_root(double a0, double a1, double kc, double kb, double xc_aq, double xb_aq) {
  auto h = [&](double x) {
    const double xl = x == 0 ? 1e-20 : x;
    const double one_minus = 1 - x == 0 ? 1e-20 : 1 - x;
    const double lc = std::exp(xl * xl * (a0 - a1 * (3 - 4 * xl)));
    const double lb = std::exp(one_minus * one_minus * (a0 + a1 * (4 * xl - 1)));
    const double r = lc * kc / (lb * kb);
    return (x / r + (1 - x)) * xc_aq + (x + (1 - x) * r) * xb_aq - 1;
  };
  // The scan reaches x = 1: a water that only a solid rich in component 2
  // (x above 0.9) would precipitate from must not be taken as undersaturated.
  double left = 0, f_left = h(0), right = -1;
  for (int i = 1; i <= 10; ++i) {
    const double x = 0.1 * i;
    const double f = h(x);
    if (f_left * f < 0) {
      right = x;
      break;
    }
    left = x;
    f_left = f;
  }
  // right is still -1 when the scan saw no sign change; 0 is then the answer, so callers cannot
  // tell it from a root at pure component 1.
  if (right < 0) return 0;
  // The root stays between left and left + 2 * half. half starts at 0.05 and drops below 1e-8
  // after 23 halvings, well within the 100 passes allowed.
  double half = (right - left) / 2;
  for (int i = 0; i < 100; ++i) {
    const double mid = left + half;
    const double f = h(mid);
    if (half < 1e-8 || f == 0) return left + half;
    if (f * f_left >= 0) {
      left = mid;
      f_left = f;
    }
    half /= 2;
  }
  return left + half;
}

}  // namespace velquar
