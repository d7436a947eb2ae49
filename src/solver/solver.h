// The equilibrium solver: one calculation over a prepared database. It owns
// its model (unknowns, equation lists, working values), which it builds
// through model/build.h, and the working arrays of its iterations (the
// Jacobian, the L1 workspace and the step scratch); it takes its
// convergence settings by value, and reports through the reporter its
// caller supplies. The database is only read: several solvers may
// calculate at once over one database, and a copy of a solver continues
// independently from the copied state.
//
//   Solver solver(db, llnl, reporter);
//   solver.calc_state = STATE_INITIAL_SOLUTION;
//   solver.model.solution = &my_solution;
//   if (solver.solve(true) == TRUE) total_species(solver);
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "base/reporter.h"
#include "chem/database.h"
#include "chem/llnl.h"
#include "chem/notation.h"
#include "base/settings.h"
#include "model/build.h"
#include "model/model.h"
#include "solver/pitzer.h"
#include "solver/workspace.h"

namespace velquar {

// The Pitzer model of a solver's calculations, for a database with a PITZER
// block: built for the solutes (aqueous species and H+) of the model in use,
// and rebuilt when they change; the working arrays of its evaluation and of
// its terms of the Jacobian.
struct pitzer_state {
  pitzer_model model;
  std::vector<const species*> solutes;  // in the order of the model's molalities
  std::vector<int> solute_of;           // species number -> index in solutes, or -1
  double t_kelvin = -1, a_dh = -1;      // where the parameters were evaluated
  std::vector<double> m, ln_gamma;      // [mol/kgw], ln gamma of each solute
  std::vector<double> ln_gamma_used;    // ln gamma of the last calc_molalities
  double osmotic = 1;                   // osmotic coefficient of the last evaluation (also model.osmotic)
  double ln_aw = 0;                     // ln a(H2O) of the last evaluation
  // The Jacobian's scratch: d ln gamma / d m, d ln a_w / d m, the model at
  // the molalities of the iteration, the reaction terms C of each solute
  // by unknown, and d ln m / d unknown less C with -s in a last column.
  std::vector<double> d_ln_gamma, d_ln_aw, ln_gamma_at_m, terms, d_ln_m, lu;
  double osmotic_at_m = 1, ln_aw_at_m = 0;
  // The largest |ln gamma(m) - ln gamma used| (HUGE_VAL when the model
  // overflows there); the values at m are those of the present molalities.
  double mismatch = 0;
  bool at_m_valid = false;
  std::vector<double> residual_shift;
  struct term_entry {
    size_t column;
    double coef;
  };
  std::vector<term_entry> term_list;  // the nonzero terms of C, solute by solute
  std::vector<size_t> term_begin;     // solute j's are term_list[term_begin[j] .. term_begin[j + 1])
  std::vector<int> pivot;
  // The solutes and the columns of the system solved for D and s (coupled
  // by G M, carrying a reaction term), its matrix and right-hand sides.
  std::vector<size_t> active, columns;
  std::vector<int> column_of;  // column -> index in columns, or -1
  std::vector<double> reduced, rhs;
  // d_ln_m holds the linearisation of the last Jacobian.
  bool linearised = false;
  // m holds the molalities a Newton step predicts, for the next evaluation;
  // dm their change from those of the iteration, small_step when it is
  // small enough for the linearised model.
  bool predicted = false;
  bool small_step = false;
  std::vector<double> dm;
  // ln (m gamma) of each solute after a large step, from the step's
  // activities, and the scratch of solving ln m + ln gamma(m) for it.
  std::vector<double> target_ln, inner_d_ln_gamma, inner_d_ln_aw, inner_a, inner_r;
  std::vector<int> inner_pivot;
  // The temperature outside the parameters' range has been warned of.
  bool range_warned = false;
};

class Solver {
 public:
  Solver(const ChemDatabase& database, const llnl_parameters& llnl_tables, Reporter& reporter)
      : db(database), llnl(llnl_tables), report(&reporter) {}
  Solver(const Solver&) = default;
  Solver& operator=(const Solver&) = delete;

  const ChemDatabase& db;
  const llnl_parameters& llnl;
  Reporter* report;  // a copy may be given a reporter of its own
  knobs knob;        // convergence parameters and debug switches of this calculation
  int calc_state = STATE_INITIAL_SOLUTION;
  parse_context parse;  // scratch of the reaction rewriting
  Model model;
  solver_workspace work;  // the iterations' arrays, sized by prepare_model
  // Every iteration of every solve of this solver (the model's count starts
  // again with each solve): what a caller that runs many solves counts.
  long iterations_total = 0;
  // Starting guesses of an initial calculation: the activity of a master
  // whose total a phase fixes is taken from the phase's mass action at the
  // other guesses (for CO2(g), its Henry constant and the pH) rather than
  // from the input value. The retries of an initial calculation turn it on.
  bool guesses_from_phases = false;
  pitzer_state pitzer;  // used when the database has a PITZER block
  // The lowest and highest pH at which the failed attempts of an initial
  // calculation ended (NaN: none yet): a cause that the last attempt hides
  // may show in one before it (note_failed_attempt).
  double failed_ph_low = std::nan(""), failed_ph_high = std::nan("");
  // The total that the last solve's result did not conserve (empty: none):
  // a result that fails this test has not converged.
  std::string unbalanced;

  Reporter& reporter() const { return *report; }

  // What a build of this solver's model works with; a Solver passed where a
  // model_build is taken stands for this.
  model_build build_context() {
    return {model, db, *report, parse, calc_state, knob.debug_prep, knob.logfile};
  }
  operator model_build() { return build_context(); }

  // The one entry of a calculation: builds (or reuses) the model of the
  // entities set in `model`, sets the constants at its temperature, makes
  // the starting guesses (from the input values with `initial_guesses`, else
  // from the activities held) and iterates. TRUE when it converged.
  int solve(bool initial_guesses);
};

// ---- the model (model/build.h), for a solver

// Builds (or reuses) the model for the current calculation, and sizes the
// working arrays for a model built anew (or come to this solver by
// assignment); a model kept keeps its arrays.
int prepare_model(Solver& solver);
inline void update_log_k(Solver& solver, double tc) { update_log_k(solver.model, tc); }

// ---- the iteration (solver/)

int set_guesses(Solver& solver, bool initial);
int starting_guesses(Solver& solver);
int revise_guesses(Solver& solver);
// TRUE when every equation has converged.
int iterate_model(Solver& solver);

// Relative tolerance of the conservation test of a converged result.
constexpr double BALANCE_TOLERANCE = 1e-6;
// The moles and kinds of every unknown, by unknown number, at the start of
// a calculation.
struct unknown_amounts_at_start {
  std::vector<double> moles;
  std::vector<int> kinds;
};
unknown_amounts_at_start unknown_amounts(const Model& model);
// The description of the first total of the model that has not changed by
// what its phases gave up since `before`, "the mass of water" when that is
// not positive and finite; empty when all balance, or when the unknowns are
// no longer those of `before`.
std::string unbalanced_total(const Model& model, const unknown_amounts_at_start& before, double tolerance);
int apply_step(Solver& solver);

int calc_gammas(Solver& solver, double mu);

// ---- the Pitzer model (solver/activity_pitzer.cpp)

// ln gamma of every solute from the Pitzer model at the molalities of the
// last calc_molalities, into log_gamma (dg_term 0: no ionic-strength
// derivative), and the osmotic coefficient and ln a_w; water's activity
// itself when the model has no water-activity unknown.
void pitzer_gammas(Solver& solver);
// After the Jacobian's lists are replayed, before its rows are scaled: the
// change of every balance row by the activity coefficients' dependence on
// the molalities (d ln m / d unknown solved with d ln gamma / d m), and
// their residuals linearised about the molalities of the iteration.
void pitzer_jacobian_terms(Solver& solver);
// The model at the molalities of the last calc_molalities: the largest
// difference of ln gamma there from the ln gamma they were calculated with
// (0 when they agree: the iteration has converged only then).
double pitzer_consistency(Solver& solver);
// After a Newton step: the molalities it predicts from the derivatives of
// the Jacobian (d ln m / d unknown), at which the next pitzer_gammas
// evaluates the model, so that the activity coefficients follow the step
// as the Jacobian assumed.
void pitzer_predict_molalities(Solver& solver);
// The largest change of ln m of a solute that the Newton step (its deltas
// before apply_step) makes through the derivatives of the Jacobian; 0
// without them.
double pitzer_step_change(const Solver& solver);
// The water-activity row of the Pitzer model and its residual: d (ln a_w -
// ln a_w(m)) / d unknown, which replace the ion-association row.
void pitzer_water_row(Solver& solver);
// The water-activity residual of the Pitzer model: ln a_w(m) - ln a_w.
double pitzer_water_residual(const Solver& solver);
// ERROR when a species overflows (more than 30 mol) and overflow is not allowed.
int calc_molalities(Solver& solver, bool allow_overflow);
int mass_balance_sums(Solver& solver);
int fill_jacobian(Solver& solver);
// CONVERGED when every equation meets its tolerance, else OK.
int calc_residuals(Solver& solver);
// The size below which the residual of u's row counts as converged (in the
// units of the residual), for the convergence tolerance t.
inline double convergence_limit(const Model& model, const unknown& u, double t) {
  switch (u.kind) {
    case UNKNOWN_MASS_BALANCE:
    case UNKNOWN_ALKALINITY:
      return t * std::fabs(u.moles);  // alkalinity may be negative
    case UNKNOWN_CHARGE_BALANCE:
      return t * model.mu_x * model.mass_water_aq;
    case UNKNOWN_IONIC_STRENGTH:
      return t * model.mass_water_aq * model.mu_x;
    case UNKNOWN_MASS_HYDROGEN:
      return t * (u.moles + 2 * (model.unknown_mass_o ? model.unknown_mass_o->moles : 0));
    case UNKNOWN_MASS_OXYGEN:
      return 0.01 * t * u.moles;
    case UNKNOWN_EXCHANGE:
    case UNKNOWN_SURFACE:
      return u.moles > 1e-23 ? t * u.moles : t;
    default:
      return t;
  }
}

// Reports every unsatisfied equation; FALSE when a mass balance failed.
int report_unconverged(Solver& solver);
// An undersaturated dissolve-only phase (residual r above the tolerance)
// that the last step left as it was: nothing in the solution answers to its
// dissolution (a polymorph holds the activities), so no step brings it to
// equilibrium, and it dissolves wholly, as an unstable phase is removed.
inline bool dissolve_only_stalled(const Solver& solver, const unknown& u, double r) {
  if (!u.dissolve_only || !(u.moles > 0) || !(r > solver.knob.convergence_tolerance) || solver.model.iterations < 1)
    return false;
  const size_t i = static_cast<size_t>(u.number);
  return i < solver.work.delta.size() && std::fabs(solver.work.delta[i]) <= 1e-12 * u.moles;
}
// After a calculation failed for good: the causes that the state of its
// last iteration shows (the ion of the charge balance that would have to be
// negative, a gas phase below the vapour pressure of its water, a brine
// beyond the activity model), and the pure-phase equations that were not
// met, as errors on the screen and in the output.
void report_failure_causes(Solver& solver);
// Between the attempts of an initial calculation: forgets the attempts
// before, or notes where a failed one ended, for report_failure_causes.
void forget_failed_attempts(Solver& solver);
void note_failed_attempt(Solver& solver);
// Totals of the converged model for printing.
int total_species(Solver& solver);
// The total of a master species as reported (TOT, the totals columns): an
// exchange master's total leaves out its master species X-, whose activity
// is a variable of the exchanger and whose "moles" are no sites [mol].
double reported_total(const Model& model, const master& m);

// Solves the linearised equations for `delta` as a constrained L1 problem:
// OK (1) for an optimal or iteration-limited solution, 2 when the solver met
// rounding trouble, ERROR (0) when the problem was infeasible. sign_mode 1
// restricts the signs of phase rows; 0 is the retry without.
int solve_step(Solver& solver, int sign_mode);
// The first `rows` rows of the L1 workspace solved as a square linear
// system over the n columns less those in work.step.cleared (whose
// solution is 0), by Gaussian elimination with partial pivoting; the
// solution in work.step.lu_x. False when the rows are not as many as the
// columns or the matrix is singular.
bool direct_step(solver_workspace& work, int rows, int n);

// Partial pressure and moles of every component of the gas phase in use,
// from the current activities; nothing without a gas phase.
void gas_partial_pressures(Solver& solver);
// Sets gas_phase_present: a fixed-pressure gas phase exists when it holds
// gas or when its partial pressures together exceed its total pressure.
void test_gas_phase_present(Solver& solver);
// log10 of the partial pressure [atm] of a gas from the current activities.
double gas_log_pressure(const Model& model, const phase& p);

// ---- solid solutions (solver/solid_solution.cpp)

// The components' values as the model's working values of their unknowns.
void s_s_values_to_model(Model& model);
// Guggenheim parameters of a new solid solution at its parameter
// temperature and its composition; with `print` the description.
void prepare_s_s(s_s& s, bool print, Reporter& report);
// Working values of every solid-solution component of the assemblage in use.
void solid_solution_fractions(Solver& solver);
// Sets the presence flags of the solid solutions and of their unknowns.
void test_s_s_present(Solver& solver);
// The components of the model's assemblage take the moles of their
// unknowns (the result of the calculation, also after the amounts of an
// integrated interval were put back to its start).
void s_s_moles_from_unknowns(Model& model);
// a0, a1 and the gaps of each binary solid solution at tk [K], when its
// stored temperature differs by more than 0.01 K.
void s_s_update_temperature(Solver& solver, double tk);

// ---- the explicit diffuse layer (solver/diffuse_layer.cpp)

// One integrand of the excess factors: the surface charge whose g is
// integrated (its area and grams scale the result), the g list whose
// charges give the x^z - 1 terms, the charge z integrated, and the value of
// the last stage of the midpoint rule.
struct diffuse_integrand {
  const surface_charge* charge;
  surface_charge* terms;
  double z;
  double stage_value;
};

// 1e-9, or 1e-10 when the convergence tolerance is below 1e-8.
double g_tolerance(const Solver& solver);
// Builds the g list of every surface charge of the model with first
// estimates from the potential and the ionic strength.
void initial_g_values(Solver& solver);
// Recomputes g and dg of every entry; TRUE when no g changed by more than
// the tolerance.
int update_g_values(Solver& solver);
// (x^z - 1) / (x sqrt(S(x))), fatal when S < 0 (a solution far from charge balance).
double g_function(Solver& solver, diffuse_integrand& f, double x);
// Stage n of the extended midpoint rule on [a, b] (stage n uses the value of stage n - 1).
double midpoint_stage(Solver& solver, diffuse_integrand& f, double a, double b, int n);
// Romberg integral of g_function from a to b, scaled to the surface's area
// and negated when b < 1: the excess factor of the interval.
double qromb_midpnt(Solver& solver, diffuse_integrand& f, double a, double b);
// The whole integral from 1 to xd, by decades below 0.1.
double integrate_g(Solver& solver, diffuse_integrand& f, double xd);
// Neville extrapolation of the n points (xa, ya), 1-based, to x: y and its error dy.
int polint(const double* xa, const double* ya, int n, double x, double& y, double& dy, Reporter& report);
// The water of each layer (area times thickness) and mass_water_bulk.
void surface_water(Solver& solver);
// The diffuse-layer values of every aqueous species from its moles and the
// g values: its moles in each layer and in all, with their derivatives.
void diffuse_layer_moles(Solver& solver);
// g of every entry of a surface charge moved along its derivative by the
// step d of the potential unknown [ln units].
void apply_g_step(Solver& solver, surface_charge& c, double d);
// The calculation of a model with an explicit diffuse layer: Newton-Raphson
// solutions alternating with new g values until the g values hold; TRUE
// when converged, fatal when the g values do not converge.
int surface_model(Solver& solver, bool initial_guesses);
// Element totals [mol] of the diffuse layer of a surface charge of the
// model (found by name; fatal when absent): each aqueous species' molality
// times (aqueous water g + layer water), and the layer's water itself.
// Without `with_water` the layer's water is left out (the ions alone).
elt_list sum_diffuse_layer(Solver& solver, const surface_charge& charge, bool with_water = true);

}  // namespace velquar
