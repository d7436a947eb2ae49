#include "solver/solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/cformat.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
// The largest change of ln m of a brine's solute in one Newton step.
constexpr double PITZER_MOST_STEP = 0.5 * M_LN10;

// With none of these unknowns there is no transfer of moles between phases and solution, and
// apply_step skips both the summing of such transfers and their addition to the balances.
bool phases_present(const Model& model) {
  return model.unknown_first_pure_phase != nullptr || model.unknown_gas != nullptr ||
         model.unknown_first_s_s != nullptr;
}

// Gas and solid-solution presence tests of the pass.
void test_presence(Solver& solver) {
  test_gas_phase_present(solver);
  test_s_s_present(solver);
}

// The log activity of each phase-boundary master from the phase's mass
// action, SI = sum(coef * log a) - log K, at the guesses of the other terms.
void guess_from_phase_boundaries(Model& model) {
  for (const auto& up : model.unknowns) {
    const unknown& u = *up;
    if (u.kind != UNKNOWN_PHASE_BOUNDARY || u.phase == nullptr || u.masters.empty()) continue;
    const species* s = u.masters[0]->species;
    const auto* reaction = model.model_reaction(*u.phase);
    if (s == nullptr || reaction == nullptr) continue;
    double own = 0, rest = -model.log_k_t(*u.phase);
    const auto& terms = reaction->terms;
    for (size_t i = 1; i < terms.size(); ++i) {
      if (terms[i].species == s) own += terms[i].coef;
      else rest += terms[i].coef * model.log_activity(*terms[i].species);
    }
    if (own == 0) continue;
    const double la = (u.si - rest) / own;
    if (std::isfinite(la) && la > -30 && la < 3) model.log_activity(*s) = la;
  }
}

}  // namespace

int set_guesses(Solver& solver, bool initial) {
  Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  const solution& soln = *model.solution;
  model.iterations = -1;
  // Nothing of the model's last calculation (another solution, another
  // cell of a column) may enter this one's first sums.
  for (const species* s : model.species_in_model) {
    model.log_molality(*s) = -30;
    model.log_gamma(*s) = 0;
    model.moles(*s) = 0;
  }
  model.temp_c = soln.temp_c;
  model.temp_k = model.temp_c + 273.15;
  model.mass_water_aq = soln.mass_water;
  model.mu_x = soln.mu;
  const species& water = *db.species_water;
  model.moles(water) = model.mass_water_aq / db.water_gfw;
  model.log_activity(water) = std::log10(soln.water_activity > 0 ? soln.water_activity : 1.0);
  const species& h = *db.species_h_plus;
  model.log_activity(h) = -soln.ph;
  model.log_molality(h) = -soln.ph;
  model.moles(h) = std::exp(model.log_molality(h) * LN10) * model.mass_water_aq;
  model.log_activity(*db.species_electron) = -soln.pe_value;
  if (initial) starting_guesses(solver);
  if (model.dl_charges > 0) surface_water(solver);
  revise_guesses(solver);
  return OK;
}

int starting_guesses(Solver& solver) {
  Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  model.mu_x = std::exp((model.solution->ph - 14) * LN10) + model.moles(*db.species_h_plus) / model.mass_water_aq;
  model.log_activity(*db.species_water) = 0;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (&u == model.unknown_ph || &u == model.unknown_pe || u.masters.empty()) continue;
    double c = u.moles / model.mass_water_aq;
    const species* s = u.masters[0]->species;
    switch (u.kind) {
      case UNKNOWN_MASS_BALANCE:
      case UNKNOWN_ALKALINITY:  // a negative alkalinity starts from its magnitude
        model.mu_x += 0.5 * s->z * s->z * std::fabs(c);
        model.log_activity(*s) = c != 0 ? std::log10(std::fabs(c)) : -30;
        break;
      case UNKNOWN_CHARGE_BALANCE:
      case UNKNOWN_PHASE_BOUNDARY:
        model.log_activity(*s) = c > 0 ? std::log10(0.001 * c) : -30;
        break;
      case UNKNOWN_EXCHANGE:
        model.log_activity(*s) = u.moles > 0 ? std::log10(u.moles) : -30;
        break;
      case UNKNOWN_SURFACE:
        model.log_activity(*s) = u.moles > 0 ? std::log10(0.1 * u.moles) : -30;
        break;
      case UNKNOWN_SURFACE_CHARGE:
        model.log_activity(*s) = 0;
        break;
      default:
        break;
    }
  }
  if (solver.guesses_from_phases) guess_from_phase_boundaries(model);
  return OK;
}

int revise_guesses(Solver& solver) {
  Model& model = solver.model;
  Reporter& report = solver.reporter();
  const knobs& k = solver.knob;
  // A brine's coefficients are far from 1: the first are taken with each
  // element's total as the molality of its master species (those of a
  // solution of the major ions), not at no molalities at all, so that the
  // activities of a solution given by its own result are not revised to
  // those of an ideal solution.
  if (solver.db.pitzer.defined() && model.mass_water_aq > 0)
    for (const auto& up : model.unknowns) {
      const unknown& u = *up;
      if (u.kind != UNKNOWN_MASS_BALANCE || u.masters.empty() || !(u.moles > 0)) continue;
      const species* s = u.masters[0]->species;
      if (s != nullptr && model.log_molality(*s) <= -30)
        model.log_molality(*s) = std::log10(u.moles / model.mass_water_aq);
    }
  calc_gammas(solver, model.mu_x);
  const bool refresh_gammas = solver.db.pitzer.defined() && solver.calc_state > STATE_INITIAL_GAS;
  int pass = 0;
  for (;;) {
    ++pass;
    if (pass > 20) {
      if (k.logfile) report.log("Did not converge with relaxed criteria in set.\n");
      return OK;
    }
    if (k.debug_set) report.output("\nBeginning set iteration %d.\n", pass);
    bool relaxed = pass >= 11;
    if (pass == 11 && k.logfile) report.log("Did not converge in set, iteration %d.\n", model.iterations);
    // The activities of a solved solution, revised for what a reaction
    // added, hold with the coefficients of the present molalities: those of
    // the activities the last pass revised, not of the activities before,
    // which in a brine of a few grams of water (ln gamma growing faster than
    // ln m) would send the revisions swinging from pass to pass.
    if (refresh_gammas && pass > 1) {
      calc_molalities(solver, true);
      calc_gammas(solver, model.mu_x);
    }
    calc_molalities(solver, true);
    mass_balance_sums(solver);
    if (solver.calc_state <= STATE_INITIAL_GAS) total_species(solver);
    else
      for (const auto& u : model.unknowns) u->sum = u->f;
    bool changed = false;
    for (const auto& up : model.unknowns) {
      unknown& u = *up;
      if (&u == model.unknown_ph || &u == model.unknown_pe || u.masters.empty()) continue;
      const species* s = u.masters[0]->species;
      if (u.kind == UNKNOWN_MASS_BALANCE || u.kind == UNKNOWN_CHARGE_BALANCE || u.kind == UNKNOWN_PHASE_BOUNDARY ||
          u.kind == UNKNOWN_EXCHANGE || u.kind == UNKNOWN_SURFACE) {
        if (k.debug_set)
          report.output("\n\t%5s  at beginning of set %d: %e\t%e\t%e\n", u.description.c_str(), pass, u.sum,
                        u.moles, model.log_activity(*s));
        if (std::fabs(u.moles) < MIN_TOTAL) u.moles = 0;
        double sum = u.sum, moles = u.moles;
        if (sum != 0) {
          if (relaxed && std::fabs(sum) < 1.5 * std::fabs(moles)) continue;
          if (std::fabs(sum) >= 1e-5 * std::fabs(moles) && std::fabs(sum) <= 1.5 * std::fabs(moles)) continue;
          if (moles > 0) {
            double weight = std::fabs(sum) < 1e-5 * std::fabs(moles) ? 0.3 : 1.0;
            model.log_activity(*s) += std::log10(std::fabs(moles / sum)) * weight;
            changed = true;
          } else {
            model.log_activity(*s) = -30;
          }
          if (k.debug_set)
            report.output("\t%5s not converged in set %d: %e\t%e\t%e\n", u.description.c_str(), pass, u.sum,
                          u.moles, model.log_activity(*s));
        } else if (moles == 0) {
          model.log_activity(*s) = -30;
        } else {
          model.log_activity(*s) += 5;
          if (model.log_activity(*s) < -999) model.log_activity(*s) = -30;
          changed = true;
        }
      } else if (u.kind == UNKNOWN_ALKALINITY) {
        double total = model.total_co2;
        double moles = u.moles;
        if (relaxed && total < 1.5 * std::fabs(moles)) continue;
        if (total > 1.5 * std::fabs(moles) || total < 1e-5 * std::fabs(moles)) {
          double weight = total < 1e-5 * std::fabs(moles) ? 0.3 : 1.0;
          if (u.sum != 0 && moles != 0) {
            model.log_activity(*s) += std::log10(std::fabs(moles / u.sum)) * weight;
            changed = true;
          }
          if (k.debug_set)
            report.output("%s not converged in set. %e\t%e\t%e\n", u.description.c_str(), u.sum, moles,
                          model.log_activity(*s));
        }
      }
    }
    if (!changed) break;
  }
  if (k.logfile) report.log("Iterations in revise_guesses: %d\n", pass);
  if (model.unknown_mu) model.mu_x = 0.5 * model.unknown_mu->f / model.mass_water_aq;
  calc_gammas(solver, model.mu_x);
  return OK;
}

int apply_step(Solver& solver) {
  Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  const bool debug = solver.knob.debug_model;
  Reporter& out = solver.reporter();
  auto& delta = solver.work.delta;
  const int n = model.count_unknowns();

  // In a brine the coefficients follow the molalities steeply (with a few
  // grams of water left, ln gamma of Mg+2 grows faster than ln m): a step
  // that would change a molality more than PITZER_MOST_STEP in ln is
  // shortened as a whole, the phases' moles with the activities, so that
  // the step stays within reach of the linearised model.
  if (db.pitzer.defined()) {
    const double change = pitzer_step_change(solver);
    if (change > PITZER_MOST_STEP) {
      const double shorten = PITZER_MOST_STEP / change;
      if (debug) out.output("Brine step shortened by\t%f\n", shorten);
      for (int i = 0; i < n; ++i) delta[static_cast<size_t>(i)] *= shorten;
    }
  }
  double factor = 1;
  bool phases = phases_present(model);
  if (model.unknown_first_pure_phase != nullptr || model.unknown_first_s_s != nullptr) {
    for (int i = 0; i < n; ++i) {
      const unknown& u = *model.unknowns[static_cast<size_t>(i)];
      if (u.kind != UNKNOWN_PURE_PHASE && u.kind != UNKNOWN_SS_MOLES) continue;
      double& d = delta[static_cast<size_t>(i)];
      double m = u.moles;
      if (m > 0 && d > m) {
        double candidate = d / m;
        if (candidate > factor) {
          if (debug) out.output("%-10.10s, Removing more than total mineral.\t%f\n", u.description.c_str(), candidate);
          factor = candidate;
        }
      } else if (d > 0 && m <= 0) {
        if (debug)
          out.output("%-10.10s\tDelta: %e\tMass: %e   Dissolving mineral with 0.0 mass.\n ", u.description.c_str(), d,
                     m);
        d = 0;
      } else if (d < -100) {
        // Absent phases too: a step that precipitates 1e22 mol and the next
        // that dissolves it again leave the element totals at their
        // round-off, and the residuals converge to totals that no longer
        // hold what went in.
        double candidate = -d / 100;
        if (candidate > factor) {
          if (debug) out.output("%-10.10s, Precipitating too much mineral.\t%f\n", u.description.c_str(), candidate);
          factor = candidate;
        }
      }
    }
  }
  if (phases) {
    // Each unknown's delta is summed in the workspace's sums, in the order of the list.
    std::vector<double>& sums = solver.work.sums;
    std::fill(sums.begin(), sums.end(), 0.0);
    for (const weighted_term& t : model.delta_sums)
      sums[static_cast<size_t>(t.target)] += t.coef * delta[static_cast<size_t>(t.source)];
    for (const auto& u : model.unknowns) u->delta = sums[static_cast<size_t>(u->number)];
    for (int i = 0; i < n; ++i) {
      unknown& u = *model.unknowns[static_cast<size_t>(i)];
      u.delta /= factor;
      if (u.kind == UNKNOWN_PURE_PHASE || u.kind == UNKNOWN_SS_MOLES) delta[static_cast<size_t>(i)] /= factor;
    }
  }

  factor = 1;
  double sum_deltas = 0;
  // The largest steps of the logarithmic unknowns.
  const double log_step = std::log(model.current_step_size);
  const double log_pe_step = std::log(model.current_pe_step_size);
  for (int i = 0; i < n; ++i) {
    const unknown& u = *model.unknowns[static_cast<size_t>(i)];
    double d = delta[static_cast<size_t>(i)];
    sum_deltas += std::fabs(d);
    double up = 0, down = 0;
    switch (u.kind) {
      case UNKNOWN_MASS_BALANCE:
      case UNKNOWN_ALKALINITY:
      case UNKNOWN_CHARGE_BALANCE:
      case UNKNOWN_PHASE_BOUNDARY:
      case UNKNOWN_EXCHANGE:
      case UNKNOWN_SURFACE:
      case UNKNOWN_SURFACE_CHARGE:
        up = log_step;
        down = 1.3 * up;
        break;
      case UNKNOWN_IONIC_STRENGTH:
        up = 100 * model.mu_x;
        down = model.mu_x;
        break;
      case UNKNOWN_WATER_ACTIVITY:
        up = down = log_step;
        break;
      case UNKNOWN_MASS_HYDROGEN:
        up = log_pe_step;
        down = 1.3 * up;
        break;
      case UNKNOWN_MASS_OXYGEN:
        up = std::log(10.0);
        down = std::log(4.0);
        break;
      case UNKNOWN_GAS_MOLES:
        up = 1000 * u.moles;
        if (up >= 1) up = 1;
        if (u.moles <= 0) up = 0.1;
        down = u.moles;
        break;
      default:
        continue;
    }
    double candidate = d > 0 ? (up > 0 ? d / up : 0) : (down > 0 ? -d / down : 0);
    if (candidate > factor) {
      factor = candidate;
      if (debug) out.output("%-10.10s\t%f\n", u.description.c_str(), candidate);
    }
  }
  if (debug) {
    out.output("\nSum of deltas: %12.6f\n", sum_deltas);
    out.output("Factor: %12.4e\n", factor);
  }
  factor = 1.0 / factor;
  for (int i = 0; i < n; ++i) {
    int kind = model.unknowns[static_cast<size_t>(i)]->kind;
    if (kind != UNKNOWN_PURE_PHASE && kind != UNKNOWN_SS_MOLES) delta[static_cast<size_t>(i)] *= factor;
  }

  for (int i = 0; i < n; ++i) {
    unknown& u = *model.unknowns[static_cast<size_t>(i)];
    double d = delta[static_cast<size_t>(i)];
    const species* s = u.masters.empty() ? nullptr : u.masters[0]->species;
    auto print_la = [&](double old_la) {
      if (debug)
        out.output("%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n", u.description.c_str(), "old la",
                   old_la, "new la", model.log_activity(*s), "delta", d, "delta/c", d * u.moles);
    };
    switch (u.kind) {
      case UNKNOWN_MASS_BALANCE:
      case UNKNOWN_ALKALINITY:
      case UNKNOWN_EXCHANGE:
      case UNKNOWN_SURFACE: {
        if (s == nullptr) break;
        if (u.kind == UNKNOWN_SURFACE && u.related_phase_unknown != nullptr && u.surface_component) {
          double phase_moles = u.related_phase_unknown->moles -
                               delta[static_cast<size_t>(u.related_phase_unknown->number)];
          bool was_absent = !(u.moles > 0);
          if (phase_moles <= 1e-23) {
            u.moles = 0;
            if (std::fabs(u.f) > 1e-23) model.log_activity(*s) -= 5;
          } else {
            u.moles = phase_moles * u.surface_component->tie_proportion;
            if (was_absent) model.log_activity(*s) = std::log10(u.moles) - 5;
          }
          // The area of the surface goes with the phase [mol of phase].
          if (u.charge_unknown && u.charge_unknown->surface_charge)
            u.charge_unknown->surface_charge->grams = phase_moles > 1e-23 ? phase_moles : 0;
        } else if (u.kind == UNKNOWN_EXCHANGE && u.moles <= 1e-23) {
          u.moles = 0;
          if (std::fabs(u.f) > 1e-23) model.log_activity(*s) -= 5;
        }
        double old = model.log_activity(*s);
        model.log_activity(*s) += d / LN10;
        print_la(old);
        break;
      }
      case UNKNOWN_CHARGE_BALANCE:
      case UNKNOWN_PHASE_BOUNDARY: {
        if (s == nullptr) break;
        double old = model.log_activity(*s);
        model.log_activity(*s) += d / LN10;
        print_la(old);
        break;
      }
      case UNKNOWN_IONIC_STRENGTH: {
        double calculated = 0.5 * u.f / model.mass_water_aq;
        double old = model.mu_x;
        if (model.mu_x + d >= 1e-7) {
          model.mu_x += d;
        } else {
          model.mu_x = std::sqrt(calculated * model.mu_x);
          d = model.mu_x - old;
        }
        if (debug) {
          out.output("Calculated mu: %e\n", calculated);
          out.output("%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e\n", u.description.c_str(), "old mu", old,
                     "new mu", model.mu_x, "delta", d);
        }
        break;
      }
      case UNKNOWN_WATER_ACTIVITY: {
        double& water_la = model.log_activity(*db.species_water);
        double old = water_la;
        water_la += d / LN10;
        if (water_la < -1) water_la = -1;
        if (debug)
          out.output("%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n", u.description.c_str(), "old la",
                     old, "new la", water_la, "delta", d, "delta/c", d * u.moles);
        break;
      }
      case UNKNOWN_MASS_HYDROGEN: {
        double& electron_la = model.log_activity(*db.species_electron);
        double old = -electron_la;
        electron_la += d / LN10;
        if (debug)
          out.output("%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n", u.description.c_str(), "old pe",
                     old, "new pe", -electron_la, "delta", d, "delta/c", d * u.moles);
        break;
      }
      case UNKNOWN_MASS_OXYGEN: {
        if (model.water_switch) break;
        double old = model.mass_water_aq;
        model.mass_water_aq *= std::exp(d);
        model.mass_water_bulk = model.mass_water_aq + model.mass_water_surfaces;
        if (debug)
          out.output("%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e   %-8s%10.2e\n", u.description.c_str(),
                     "old MH2O", old, "new MH2O", model.mass_water_aq, "delta", d, "10**d/c", std::exp(d));
        if (debug && model.dl_charges > 0)
          out.output("mass_water bulk: %e\taq: %e\tsurfaces: %e\n", model.mass_water_bulk, model.mass_water_aq,
                     model.mass_water_surfaces);
        model.moles(*db.species_water) = model.mass_water_aq / db.water_gfw;
        if (model.mass_water_aq < 1e-10) {
          out.report_warning(
              "Mass of water is less than 1e-10 kilogram.\nThe aqueous phase may not be stable relative to given "
              "masses of minerals.");
          model.stop_program = true;
          return OK;
        }
        break;
      }
      case UNKNOWN_PURE_PHASE: {
        double old = u.moles;
        u.moles -= d;
        if (debug)
          out.output("%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e\n", u.description.c_str(), "old mass", old,
                     "new mass", u.moles, "delta", d);
        break;
      }
      case UNKNOWN_SURFACE_CHARGE: {
        if (s == nullptr) break;
        double old = model.log_activity(*s);
        model.log_activity(*s) += d / LN10;
        if (debug)
          out.output("%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e\n", u.description.c_str(), "old f*psi", old,
                     "new f*psi", model.log_activity(*s), "delta", d);
        if (model.dl_charges > 0 && u.surface_charge) apply_g_step(solver, *u.surface_charge, d);
        break;
      }
      case UNKNOWN_GAS_MOLES: {
        double old = u.moles;
        u.moles += d;
        if (u.moles < 1e-25) u.moles = 1e-25;
        if (debug)
          out.output("%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e\n", u.description.c_str(), "old mol", old,
                     "new mol", u.moles, "delta", d);
        break;
      }
      case UNKNOWN_SS_MOLES:
        u.moles -= d;
        if (u.moles < 1e-25) u.moles = 1e-25;
        if (u.s_s_component) u.s_s_component->moles = u.moles;
        break;
      default:
        break;
    }
  }

  if (phases) {
    for (const auto& up : model.unknowns) {
      unknown& u = *up;
      if (u.kind == UNKNOWN_SURFACE) u.delta = 0;
      if (u.kind == UNKNOWN_MASS_BALANCE || u.kind == UNKNOWN_CHARGE_BALANCE || u.kind == UNKNOWN_MASS_HYDROGEN ||
          u.kind == UNKNOWN_MASS_OXYGEN || u.kind == UNKNOWN_EXCHANGE || u.kind == UNKNOWN_SURFACE) {
        double old = u.moles;
        u.moles += u.delta;
        if (debug && u.delta != 0)
          out.output("%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e\n", u.description.c_str(), "old mole", old,
                     "new mole", u.moles, "delta", u.delta);
      }
    }
  }
  return OK;
}

int iterate_model(Solver& solver) {
  Model& model = solver.model;
  Reporter& report = solver.reporter();
  knobs& k = solver.knob;
  const bool debug_model_at_start = k.debug_model;
  bool water_switch_from_delay = false;
  if (!model.water_switch && k.delay_mass_water) {
    model.water_switch = true;
    water_switch_from_delay = true;
  }
  model.current_step_size = k.step_size;
  model.current_pe_step_size = k.pe_step_size;
  report.show_status(0, nullptr);
  model.iterations = 0;
  model.stop_program = false;
  model.remove_unstable_phases = false;
  int infeasible = 0, basis_changes = 0;
  // While on, the output file's lines go to the log and the log's own lines
  // are not written.
  bool output_in_log = false;

  for (;;) {
    test_presence(solver);
    while (calc_residuals(solver) != CONVERGED || model.remove_unstable_phases) {
      ++model.iterations;
      ++solver.iterations_total;
      if (model.iterations > k.iterations - 1 && !k.debug_model && k.logfile && !output_in_log) {
        // The last iterations are printed into the log file.
        k.debug_model = true;
        report.output_to_log(true);
        output_in_log = true;
      }
      if (k.debug_model) {
        report.output("\nIteration %d\tStep_size = %f\n", model.iterations, model.current_step_size);
        report.output("\t\tPe_step_size = %f\n\n", model.current_pe_step_size);
      }
      if (model.iterations > k.iterations) {
        report.report_warning(c_format("Error: maximum iterations exceeded, %d\n", k.iterations));
        model.stop_program = true;
        break;
      }
      fill_jacobian(solver);
      int result = solve_step(solver, 1);
      if (result != OK) {
        std::string line = c_format("Ineq had infeasible solution, kode %d, iteration %d\n", result, model.iterations);
        if (k.debug_model) report.write_output(line);
        if (k.logfile && !output_in_log) report.write_log(line);
        ++infeasible;
      }
      if (result == 2) solve_step(solver, 0);
      apply_step(solver);
      if (model.stop_program) break;
      if (solver.db.pitzer.defined()) pitzer_predict_molalities(solver);
      calc_gammas(solver, model.mu_x);
      if (calc_molalities(solver, false) == ERROR) revise_guesses(solver);
      // The layer of sites tied to a phase grows and shrinks with the phase.
      if (model.dl_charges > 0 && model.surface->tied_to_phases) surface_water(solver);
      mass_balance_sums(solver);
      test_presence(solver);
      if (change_basis(solver)) {
        rebuild_model(solver);
        calc_gammas(solver, model.mu_x);
        calc_molalities(solver, true);
        revise_guesses(solver);
        mass_balance_sums(solver);
        test_presence(solver);
        ++basis_changes;
      }
      if (model.stop_program) break;
    }
    if (model.stop_program) break;
    if (report_unconverged(solver) == FALSE) {
      model.stop_program = true;
      break;
    }
    if (model.remove_unstable_phases) {
      std::string line = c_format("\nRemoving unstable phases. Iteration %d.\n", model.iterations);
      if (k.debug_model) report.write_output(line);
      if (k.logfile && !output_in_log) report.write_log(line);
      continue;
    }
    if (water_switch_from_delay && model.water_switch) {
      if (k.logfile && !output_in_log)
        report.log("\nChanging water switch to FALSE. Iteration %d.\n", model.iterations);
      model.water_switch = false;
      continue;
    }
    break;
  }
  if (output_in_log) report.output_to_log(false);
  if (k.logfile) {
    report.log("\nNumber of infeasible solutions: %d\n", infeasible);
    report.log("Number of basis changes: %d\n\n", basis_changes);
    report.log("Number of iterations: %d\n\n", model.iterations);
  }
  k.debug_model = debug_model_at_start;
  if (water_switch_from_delay) model.water_switch = false;
  return model.stop_program ? FALSE : TRUE;
}

}  // namespace velquar
