// The equilibrium solver: one calculation over a prepared database. It owns
// its model (unknowns, equation lists, working values) and the working
// arrays of its iterations (the Jacobian, the L1 workspace and the step
// scratch), takes its convergence settings by value, and reports through
// the reporter its caller supplies. The database is only read:
// several solvers may calculate at once over one database, and a copy of a
// solver continues independently from the copied state.
//
//   Solver solver(db, llnl, reporter);
//   solver.calc_state = STATE_INITIAL_SOLUTION;
//   solver.model.solution = &my_solution;
//   if (solver.solve(true) == TRUE) total_species(solver);
#pragma once

#include <cmath>

#include "base/reporter.h"
#include "chem/database.h"
#include "chem/llnl.h"
#include "chem/notation.h"
#include "base/settings.h"
#include "model/model.h"
#include "solver/workspace.h"

namespace velquar {

class Solver {
 public:
  Solver(const Database& database, const llnl_parameters& llnl_tables, Reporter& reporter)
      : db(database), llnl(llnl_tables), report(&reporter) {}
  Solver(const Solver&) = default;
  Solver& operator=(const Solver&) = delete;

  const Database& db;
  const llnl_parameters& llnl;
  Reporter* report;  // a copy may be given a reporter of its own
  knobs knob;        // convergence parameters and debug switches of this calculation
  int calc_state = STATE_INITIAL_SOLUTION;
  parse_context parse;  // scratch of the reaction rewriting
  Model model;
  solver_workspace work;  // the iterations' arrays, sized by prepare_model

  Reporter& reporter() const { return *report; }

  // The one entry of a calculation: builds (or reuses) the model of the
  // entities set in `model`, sets the constants at its temperature, makes
  // the starting guesses (from the input values with `initial_guesses`, else
  // from the activities held) and iterates. TRUE when it converged.
  int solve(bool initial_guesses);
};

// ---- the model (model/)

// Builds (or reuses) the model for the current calculation.
int prepare_model(Solver& solver);
// TRUE when the previous model's unknowns and lists serve this calculation.
bool model_unchanged(Solver& solver);
void remember_model(Solver& solver);
void refresh_unknowns(Solver& solver);
void clear_model(Solver& solver);
void free_model_arrays(Model& model);

int build_solution_unknowns(Solver& solver);
int build_exchange_unknowns(Solver& solver);
int build_surface_unknowns(Solver& solver);
int build_pure_phase_unknowns(Solver& solver);
int build_gas_phase_unknowns(Solver& solver);
std::vector<const master*> masters_for_total(Solver& solver, const std::string& text, const master* m);
void mark_masters(Solver& solver, const std::vector<const master*>& masters, int redox_couple);

// The redox couples of the model written in its master species.
int build_redox_couples(Solver& solver);
// Master a's reaction written in terms of master b into the work reaction.
int rewrite_master_to_master(Solver& solver, const master& a, const master& b);

// The equation lists.
int assemble_model_lists(Solver& solver);
// The rows the molalities and activity coefficients are calculated from,
// made from the species of the model and their model reactions (the lists
// make them; so does whoever sets the species of a model by hand).
void build_species_rows(Model& model);
// Rewrites the work reaction in the model's master species; with `read`,
// appends the master of every term it examined there.
int rewrite_to_model(Solver& solver, std::vector<const master*>* read = nullptr);
bool terms_in_model(const Solver& solver);
bool change_basis(Solver& solver);
int rebuild_model(Solver& solver);
void sort_model_species_list(Model& model, bool by_molality);
// In the sorted, combined element accumulator: H becomes H - 2 O - charge,
// the hydrogen in excess of water (nothing changes without O).
void change_hydrogen_in_elt_list(Solver& solver, double charge);
// The terms of a phase unknown u (a pure phase or a solid-solution component)
// in the rows of the elements of its formula: the Jacobian constants and the
// element changes as the phase forms or dissolves.
void add_phase_element_terms(Solver& solver, const unknown& u, const phase& p, const std::string& formula);

// log K of every species and phase in the model at tc [degC].
void update_log_k(Solver& solver, double tc);

// Fills every concentration entry's `moles` [mol] (equivalents for
// alkalinity) from its input value and units, the solution's density and
// mass of water, and the entry's gram formula weight (its "gfw", the weight
// of its "as" formula, or its master species' weight, stored in the entry
// once found). Sets `mass_water_aq` [kg] to the solution's mass of water.
// Entries H(1) and E, and entries not above 0, get 0 moles. Errors count
// input errors and leave their entry at 0 moles; returns OK or ERROR.
int convert_solution_units(const Database& db, parse_context& parse, Reporter& report, solution& s,
                           double& mass_water_aq);

// ---- the iteration (solver/)

int set_guesses(Solver& solver, bool initial);
int starting_guesses(Solver& solver);
int revise_guesses(Solver& solver);
// TRUE when every equation has converged.
int iterate_model(Solver& solver);
int apply_step(Solver& solver);

int calc_gammas(Solver& solver, double mu);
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

// ---- sites tied to equilibrium phases (model/phase_ties.cpp)

// Links each surface unknown tied to a phase to the phase's unknown and
// gives it the phase's moles times the proportion.
int build_related_surface_unknowns(Solver& solver);
// Jacobian and element-change terms of the exchange and surface sites
// that dissolve and precipitate with their phases.
void build_phase_tie_equations(Solver& solver);

// ---- solid solutions (solver/solid_solution.cpp)

// Mole fractions, activity coefficients and derivative terms of the
// components of `s` from their moles (at least 1e-25 each).
void s_s_composition(s_s& s);
// The name of a solid solution and of its components, in order: two
// solid solutions with the same signature have the same unknowns.
std::string s_s_signature(const s_s& s);
// The components' values as the model's working values of their unknowns.
void s_s_values_to_model(Model& model);
// Guggenheim parameters of a new solid solution at its parameter
// temperature and its composition; with `print` the description.
void prepare_s_s(s_s& s, bool print, Reporter& report);
int build_s_s_unknowns(Solver& solver);
void refresh_s_s_unknowns(Solver& solver);
void build_s_s_equations(Solver& solver);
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
