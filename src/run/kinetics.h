// Kinetic reactions: the amounts of kinetic reactants change at rates given
// by BASIC rate programs, integrated over a time interval with the embedded
// Runge-Kutta 5(4) scheme of Cash and Karp and step-size control, with
// cheaper first-, second- and third-order variants while the rates stay
// nearly constant. After every trial amount the whole chemical system is
// re-equilibrated, so that each rate is evaluated in the chemistry that the
// reactions produce.
#pragma once

#include <span>

namespace velquar {

struct Run;
struct kinetics;

// Largest change of any reactant in one step unless step_divide is below 1 [mol].
constexpr double KINETICS_MOLES_MAX = 0.1;
// Rejected steps after which an interval is given up.
constexpr int KINETICS_MAX_REJECTED = 500;

// What one integration did (for the benchmark and the tests).
struct kinetics_counts {
  long solves = 0;             // equilibrium solves (with their retries counted once)
  long rate_evaluations = 0;   // each rate program run once per evaluation
  long accepted = 0;           // Runge-Kutta steps, shortcuts included
  long rejected = 0;
  void add(const kinetics_counts& o) {
    solves += o.solves;
    rate_evaluations += o.rate_evaluations;
    accepted += o.accepted;
    rejected += o.rejected;
  }
};

// Runs every reactant's rate program once with TIME = h [s] and adds the
// moles each SAVE'd to that reactant's `moles`. A rate name without a
// program, a BASIC error, a missing SAVE or a rate that is not a finite
// number stop the run.
void evaluate_rates(Run& run, kinetics& k, double h);

// The element totals of the reactants' `moles` (each first limited to the
// amount present at the start of the step, m_start) into k.totals,
// including the sites of exchangers and surfaces tied to the reactants.
void kinetic_reaction_totals(Run& run, kinetics& k, std::span<const double> m_start);

// Integrates kinetics `cell` over the interval T [s] and leaves the end
// state solved and saved under the save record. The interval starts at
// run.interval_start_time.
kinetics_counts integrate_kinetics(Run& run, int cell, double T, int mix, int save_number, double fraction);

}  // namespace velquar
