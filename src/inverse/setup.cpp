// Preparation of inverse problems and the set-up of their linear system.
#include <algorithm>
#include <cmath>

#include "base/cformat.h"
#include "chem/utilities.h"
#include "inverse/inverse_system.h"
#include "run/new_solutions.h"
#include "run/reaction_run.h"
#include "run/run.h"
#include "solver/solver.h"

namespace velquar {

// Objective weights are 2^-10 / uncertainty, so that the weighted sum of
// residuals stays small next to the other entries of the tableau.
constexpr double WEIGHT = 0.0009765625;

namespace {

// Lengthens a list to n entries by repeating its last value; `fill` is used for an empty list, and
// a longer list is not cut. For n = 4, {0.1, 0.02} becomes {0.1, 0.02, 0.02, 0.02}.
template <class T>
void extend_to(std::vector<T>& list, size_t n, T fill) {
  if (list.size() >= n) return;
  list.resize(n, list.empty() ? fill : list.back());
}

bool is_water_or_h(const ChemDatabase& db, const master* m) {
  return m->species == db.species_h_plus || m->species == db.species_water;
}

// Valence-state masters of the element of a primary master, in master order.
std::vector<const master*> valence_states(const ChemDatabase& db, const master* primary) {
  std::vector<const master*> states;
  for (const master* m : db.masters())
    if (!m->is_primary && m->element && m->element->primary == primary) states.push_back(m);
  return states;
}

// Whether solution n will exist when the problem is set up: defined (alone
// or within a number range still to be copied) or saved by a reaction.
bool solution_exists_or_saved(const Run& run, int n) {
  for (const auto& s : run.entities.solutions)
    if (s->user_number == n || (s->user_number < n && n <= s->user_number_end)) return true;
  const save_slot& save = run.save.solution;
  return save.save && n >= save.n_user && n <= std::max(save.n_user, save.n_user_end);
}

}  // namespace

int prepare_inverse(Run& run) {
  Driver& driver = run.driver;
  const ChemDatabase& db = run.db;
  for (inverse& inv : run.inverses.items) {
    if (!inv.newly_defined) continue;
    const size_t S = inv.solutions.size();
    extend_to(inv.uncertainties, S, 0.05);
    extend_to(inv.ph_uncertainties, S, 0.05);
    inv.force_solutions.resize(std::max(inv.force_solutions.size(), S), false);
    for (int n : inv.solutions)
      if (!solution_exists_or_saved(run, n))
        driver.input_error(c_format("Solution %d for inverse modeling not found.", n));

    std::vector<bool> in_set(db.masters().size(), false);
    // Balances given by the user, with their master species.
    std::vector<const master*> balance_master(inv.elements.size(), nullptr);
    for (size_t i = 0; i < inv.elements.size(); ++i) {
      inv_elts& e = inv.elements[i];
      const master* m = db.find_master(e.name);
      if (m == nullptr) {
        driver.input_error(c_format("No master species for element, %s.", e.name.c_str()));
        continue;
      }
      balance_master[i] = m;
      if (e.uncertainties.empty()) e.uncertainties = inv.uncertainties;
      extend_to(e.uncertainties, S, 0.05);
      in_set[static_cast<size_t>(m->number)] = true;
    }
    for (inv_phase& p : inv.phases) {
      p.phase = db.find_phase(p.name);
      if (p.phase == nullptr) {
        driver.input_error(c_format("Could not find phase, %s.", p.name.c_str()));
        continue;
      }
      if (!p.phase->formula_elements) continue;
      for (const elt_entry& e : *p.phase->formula_elements)
        if (e.element && e.element->primary) in_set[static_cast<size_t>(e.element->primary->number)] = true;
    }
    check_phase_isotopes(run, inv);
    if (db.species_electron && db.species_electron->primary)
      in_set[static_cast<size_t>(db.species_electron->primary->number)] = true;
    if (const master* alk = db.find_master("Alkalinity")) in_set[static_cast<size_t>(alk->number)] = true;
    // An element with valence states is balanced by its valence states.
    for (const master* m : db.masters()) {
      if (!m->is_primary || !in_set[static_cast<size_t>(m->number)]) continue;
      std::vector<const master*> states = valence_states(db, m);
      if (states.empty()) continue;
      in_set[static_cast<size_t>(m->number)] = false;
      for (const master* v : states) in_set[static_cast<size_t>(v->number)] = true;
    }

    std::vector<inv_elts> list;
    inv.carbon_in = false;
    inv.count_redox_rxns = 0;
    for (const master* m : db.masters()) {
      if (!in_set[static_cast<size_t>(m->number)] || is_water_or_h(db, m)) continue;
      inv_elts e;
      e.name = m->element->name;
      e.master = m;
      e.uncertainties = inv.uncertainties;
      for (size_t i = 0; i < inv.elements.size(); ++i) {
        const master* b = balance_master[i];
        if (b == nullptr) continue;
        if (b == m || (b->is_primary && m->element->primary == b)) {
          e.uncertainties = inv.elements[i].uncertainties;
          e.balance = static_cast<int>(i);
        }
      }
      if (!m->is_primary && m->species && m->species->primary == nullptr) ++inv.count_redox_rxns;
      if (db.species_carbonate && m->species == db.species_carbonate) inv.carbon_in = true;
      list.push_back(std::move(e));
    }
    inv.elements = std::move(list);
  }
  return OK;
}

namespace {

struct speciation_result {
  double alkalinity = 0;         // [eq]
  double carbonate = 0;          // moles of the carbonate balance [mol]
  std::vector<double> totals;    // by balance element [mol]
  std::vector<double> isotope_totals;  // by isotope datum of the solution [mol]
};

// Speciates a copy of a solution with every total given as its molality,
// at the given pH and with `carbon_shift` moles added to its carbon.
speciation_result speciate(Run& run, const inverse& inv, const solution& base, double ph, double carbon_shift,
                           int carbonate_element, const std::vector<solution_isotope>* isotopes = nullptr) {
  Solver& solver = run.solver;
  Model& model = solver.model;
  const ChemDatabase& db = run.db;
  solution copy = new_solution(run.db);
  copy.user_number = copy.user_number_end = base.user_number;
  copy.description = base.description;
  copy.temp_c = base.temp_c;
  copy.ph = ph;
  copy.pe_value = base.pe_value;
  copy.density = base.density;
  copy.mass_water = base.mass_water;
  copy.units = "Mol/kgw";
  copy.redox_couples = base.redox_couples;
  copy.default_couple = 0;
  const master* carbon_primary =
      carbonate_element >= 0 ? inv.elements[static_cast<size_t>(carbonate_element)].master->element->primary : nullptr;
  bool shifted = carbon_shift == 0;
  for (const concentration& c : base.totals) {
    concentration entry;
    entry.description = c.description;
    entry.moles = c.moles;
    entry.input_value = c.moles / base.mass_water;
    const master* m = db.find_master(c.description);
    if (!shifted && m && m->element && m->element->primary == carbon_primary) {
      entry.input_value += carbon_shift / base.mass_water;
      shifted = true;
    }
    entry.units = "Mol/kgw";
    entry.couple_index = 0;
    copy.totals.push_back(std::move(entry));
  }
  if (!shifted && carbon_shift > 0 && carbon_primary) {
    concentration entry;
    entry.description = carbon_primary->element->name;
    entry.input_value = carbon_shift / base.mass_water;
    entry.units = "Mol/kgw";
    entry.couple_index = 0;
    copy.totals.push_back(std::move(entry));
  }

  run.use.clear_entities();
  model.solution = nullptr;
  model.pp_assemblage = nullptr;
  model.exchange = nullptr;
  model.surface = nullptr;
  model.gas_phase = nullptr;
  model.s_s_assemblage = nullptr;
  run.use.solution.entity = &copy;
  model_entities_from_use(run);
  solver.calc_state = STATE_INITIAL_SOLUTION;
  solver.knob = run.settings.knob;
  int converged = solver.solve(true);
  int satisfied = report_unconverged(solver);
  total_species(solver);
  entities_back_to_use(run);
  speciation_result result;
  if (converged == FALSE || satisfied == FALSE) {
    free_model_arrays(model);
    run.use.solution.entity = nullptr;
    run.driver.report_error("Model failed to converge for initial solution.", FATAL);
  }
  result.alkalinity = model.total_alkalinity;
  for (const inv_elts& e : inv.elements) {
    double total = 0;
    if (e.name == "Alkalinity") total = model.total_alkalinity;
    else if (e.master->species != db.species_electron) total = model.total(*e.master);
    // Totals too small to be stored with a solution are none.
    result.totals.push_back(std::fabs(total) > 1e-25 ? total : 0.0);
  }
  if (carbonate_element >= 0) result.carbonate = result.totals[static_cast<size_t>(carbonate_element)];
  if (isotopes != nullptr)
    for (const solution_isotope& d : *isotopes) {
      // Hydrogen and oxygen of the water itself.
      double water = base.mass_water / db.water_gfw;
      if (d.master->species == db.species_water) result.isotope_totals.push_back(water);
      else if (d.master->species == db.species_h_plus) result.isotope_totals.push_back(2 * water);
      else result.isotope_totals.push_back(model.total(*d.master));
    }
  free_model_arrays(model);
  run.use.solution.entity = nullptr;
  return result;
}

// The balance row of the master species of a reaction term; -1 for none.
int element_row(const inverse& inv, const master* m) {
  for (size_t e = 0; e < inv.elements.size(); ++e)
    if (inv.elements[e].master == m) return static_cast<int>(e);
  return -1;
}

const master* master_of(const species* s) {
  if (s == nullptr) return nullptr;
  return s->secondary ? s->secondary : s->primary;
}

}  // namespace

bool setup_inverse(Run& run, inverse& inv, inverse_system& sys) {
  Driver& driver = run.driver;
  const ChemDatabase& db = run.db;
  sys = inverse_system{};
  sys.inv = &inv;
  const int S = sys.S = static_cast<int>(inv.solutions.size());
  const int P = sys.P = static_cast<int>(inv.phases.size());
  const int E = sys.E = static_cast<int>(inv.elements.size());
  const int R = sys.R = inv.count_redox_rxns;
  for (int n : inv.solutions) {
    const solution* s = run.entities.solutions.find(n);
    if (s == nullptr) driver.report_error(c_format("Solution %d for inverse modeling not found.", n), FATAL);
    sys.solutions.push_back(s);
  }
  int alkalinity_element = -1, carbonate_element = -1, electron_element = -1;
  for (int e = 0; e < E; ++e) {
    const master* m = inv.elements[static_cast<size_t>(e)].master;
    if (inv.elements[static_cast<size_t>(e)].name == "Alkalinity") alkalinity_element = e;
    else if (db.species_carbonate && m->species == db.species_carbonate) carbonate_element = e;
    if (m->species == db.species_electron) electron_element = e;
  }

  // Element totals and alkalinity derivatives, from speciations of each
  // water at its pH, pH +- its uncertainty and carbon +- its uncertainty.
  inv.dalk_dph.assign(static_cast<size_t>(S), 0.0);
  inv.dalk_dc.assign(static_cast<size_t>(S), 0.0);
  // The isotope data of the waters, with their masters.
  sys.solution_isotopes.assign(static_cast<size_t>(S), {});
  for (int s = 0; s < S; ++s)
    for (const isotope& datum : sys.solutions[static_cast<size_t>(s)]->isotopes) {
      const master* m = db.find_master_exact(datum.elt_name);
      if (m == nullptr || m->element == nullptr || m->element->primary == nullptr) continue;
      solution_isotope d;
      d.isotope_number = datum.isotope_number;
      d.elt_name = datum.elt_name;
      d.master = m;
      d.primary = m->element->primary;
      d.ratio = datum.ratio;
      d.solution_uncertainty = datum.ratio_uncertainty;
      d.in_problem = std::any_of(inv.isotopes.begin(), inv.isotopes.end(), [&](const inv_isotope& iso) {
        return iso.isotope_number == d.isotope_number && db.find_master(iso.elt_name) == d.primary;
      });
      sys.solution_isotopes[static_cast<size_t>(s)].push_back(std::move(d));
    }
  for (int s = 0; s < S; ++s) {
    const solution& sol = *sys.solutions[static_cast<size_t>(s)];
    speciation_result base =
        speciate(run, inv, sol, sol.ph, 0, carbonate_element, &sys.solution_isotopes[static_cast<size_t>(s)]);
    sys.totals.push_back(base.totals);
    for (size_t i = 0; i < base.isotope_totals.size(); ++i)
      sys.solution_isotopes[static_cast<size_t>(s)][i].total = base.isotope_totals[i];
    sys.ph.push_back(sol.ph);
    double u_ph = inv.ph_uncertainties[static_cast<size_t>(s)];
    if (u_ph > 0) {
      double up = speciate(run, inv, sol, sol.ph + u_ph, 0, carbonate_element).alkalinity;
      double down = speciate(run, inv, sol, sol.ph - u_ph, 0, carbonate_element).alkalinity;
      inv.dalk_dph[static_cast<size_t>(s)] = (up - down) / (2 * u_ph);
    }
    if (carbonate_element >= 0) {
      double u = inv.elements[static_cast<size_t>(carbonate_element)].uncertainties[static_cast<size_t>(s)];
      double dc = u < 0 ? -u : (u > 0 ? u * base.carbonate : 0);
      if (dc > 0) {
        double up = speciate(run, inv, sol, sol.ph, dc, carbonate_element).alkalinity;
        double down = speciate(run, inv, sol, sol.ph, -dc, carbonate_element).alkalinity;
        inv.dalk_dc[static_cast<size_t>(s)] = (up - down) / (2 * dc);
      }
    }
    if (run.settings.knob.debug_inverse)
      driver.output_stream.print("dAlk/dph = %e\tdAlk/dC = %e\n", inv.dalk_dph[static_cast<size_t>(s)],
                                 inv.dalk_dc[static_cast<size_t>(s)]);
    for (const concentration& c : sol.totals) {
      const master* m = db.find_master(c.description);
      if (m == nullptr || m->element == nullptr) continue;
      bool balanced = std::any_of(inv.elements.begin(), inv.elements.end(), [&](const inv_elts& e) {
        return e.master->element->primary == m->element->primary;
      });
      if (!balanced)
        driver.report_warning(c_format("%s is included in solution %d, but is not included as a mass-balance constraint.",
                                       c.description.c_str(), sol.user_number));
    }
  }
  // A balance that no water contains and no phase carries cannot be balanced
  // by anything the user gave.
  std::vector<int> balance_found;
  for (const inv_elts& e : inv.elements) {
    if (e.balance < 0) continue;
    if (static_cast<int>(balance_found.size()) <= e.balance) balance_found.resize(static_cast<size_t>(e.balance) + 1, -1);
    int& found = balance_found[static_cast<size_t>(e.balance)];
    if (found < 0) found = 0;
    if (e.name == "Alkalinity" || e.master->species == db.species_electron) found = 1;
    for (int s = 0; s < S; ++s)
      if (sys.totals[static_cast<size_t>(s)][static_cast<size_t>(&e - inv.elements.data())] != 0) found = 1;
  }
  for (const inv_elts& e : inv.elements) {
    if (e.balance < 0 || balance_found[static_cast<size_t>(e.balance)] != 0) continue;
    balance_found[static_cast<size_t>(e.balance)] = 1;
    driver.input_error(c_format("Inverse %d: the balance %s is in none of its solutions.", inv.n_user,
                                e.master->element->primary ? e.master->element->primary->element->name.c_str()
                                                           : e.name.c_str()));
  }

  sys.I = static_cast<int>(inv.isotopes.size());
  sys.Iu = isotope_unknowns(run, sys);
  check_isotopes(run, sys);
  if (driver.input_error_count > 0) driver.report_error("Stopping because of input errors.", FATAL);
  const int I = sys.I, Iu = sys.Iu;

  // Columns.
  sys.col_phases = S;
  sys.col_redox = S + P;
  sys.col_epsilon = sys.col_redox + R;
  sys.col_ph = sys.col_epsilon + E * S;
  sys.col_water = sys.col_ph + S;
  sys.col_isotopes = sys.col_water + 1;
  sys.col_phase_isotopes = sys.col_isotopes + Iu * S;
  sys.count_unknowns = sys.col_phase_isotopes + I * P;
  for (int s = 0; s < S; ++s) sys.col_name.push_back(c_format("soln %d", s));
  for (const inv_phase& p : inv.phases) sys.col_name.push_back(p.name);
  std::vector<int> redox_element;
  for (int e = 0; e < E; ++e) {
    const master* m = inv.elements[static_cast<size_t>(e)].master;
    if (!m->is_primary && m->species && m->species->primary == nullptr) {
      sys.col_name.push_back(m->element->name);
      redox_element.push_back(e);
    }
  }
  for (int e = 0; e < E; ++e)
    for (int s = 0; s < S; ++s) sys.col_name.push_back(c_format("%s %d", inv.elements[static_cast<size_t>(e)].name.c_str(), s));
  for (int s = 0; s < S; ++s) sys.col_name.push_back(c_format("ph %d", s));
  sys.col_name.push_back("water");
  for (int s = 0; s < S; ++s)
    for (const isotope_unknown& u : sys.isotope_unknowns)
      sys.col_name.push_back(c_format("%d%s %d", static_cast<int>(u.isotope_number), u.elt_name.c_str(), s));
  for (const inv_phase& p : inv.phases)
    for (const inv_isotope& iso : inv.isotopes)
      sys.col_name.push_back(
          c_format("%d%s %s", static_cast<int>(iso.isotope_number), iso.elt_name.c_str(), p.name.c_str()));
  sys.delta.assign(static_cast<size_t>(sys.count_unknowns), 0.0);

  // Objective rows, one per adjustment column.
  for (int e = 0; e < E; ++e)
    for (int s = 0; s < S; ++s)
      sys.add_row(c_format("%s %s %d", "optimize", inv.elements[static_cast<size_t>(e)].name.c_str(),
                           inv.solutions[static_cast<size_t>(s)]));
  for (int s = 0; s < S; ++s)
    sys.add_row(c_format("%s %s %d", "optimize", "pH", inv.solutions[static_cast<size_t>(s)]));
  sys.add_row(c_format("%s %s", "optimize", "water"));
  for (int s = 0; s < S; ++s)
    for (const isotope_unknown& u : sys.isotope_unknowns)
      sys.add_row(c_format("%s %d%s %d", "optimize", static_cast<int>(u.isotope_number), u.elt_name.c_str(),
                           inv.solutions[static_cast<size_t>(s)]));
  for (const inv_phase& p : inv.phases)
    for (const inv_isotope& iso : inv.isotopes)
      sys.add_row(c_format("%s %s %d%s", "optimize", p.name.c_str(), static_cast<int>(iso.isotope_number),
                           iso.elt_name.c_str()));
  sys.count_optimize = sys.count_rows();

  // Mass balances.
  sys.row_mb = sys.count_rows();
  for (const inv_elts& e : inv.elements) sys.add_row(e.name);
  for (int s = 0; s < S; ++s) {
    double sign = s == S - 1 ? -1.0 : 1.0;
    for (int e = 0; e < E; ++e) {
      if (e == electron_element) continue;
      sys.at(sys.row_mb + e, s) = sign * sys.totals[static_cast<size_t>(s)][static_cast<size_t>(e)];
      sys.at(sys.row_mb + e, sys.epsilon_col(e, s)) = sign;
    }
  }
  sys.row_fract = sys.count_rows();
  sys.add_row("H2O");
  for (int p = 0; p < P; ++p) {
    const phase* ph = inv.phases[static_cast<size_t>(p)].phase;
    const reaction* r = ph->secondary_reaction ? ph->secondary_reaction.get() : ph->read_reaction.get();
    if (r == nullptr) driver.report_error(c_format("Setup_inverse, reaction for phase, %s.", ph->name.c_str()), FATAL);
    const int col = sys.col_phases + p;
    double alkalinity = 0;
    for (size_t t = 1; t < r->terms.size(); ++t) {
      const reaction_token& term = r->terms[t];
      if (term.species == db.species_h_plus) {
        alkalinity += term.coef * term.species->alk;
        continue;
      }
      alkalinity += term.coef * (term.species ? term.species->alk : 0);
      if (term.species == db.species_water) {
        if (inv.mineral_water) sys.at(sys.row_fract, col) += term.coef;
        continue;
      }
      const master* m = master_of(term.species);
      if (m == nullptr)
        driver.report_error(c_format("Setup_inverse, reaction for phase, %s.", ph->name.c_str()), FATAL);
      int e = element_row(inv, m);
      if (e < 0) continue;
      double count = m->element_count != 0 ? m->element_count : 1.0;
      sys.at(sys.row_mb + e, col) += term.coef * count;
    }
    if (alkalinity_element >= 0) sys.at(sys.row_mb + alkalinity_element, col) = alkalinity;
  }
  for (int i = 0; i < R; ++i) {
    const master* m = inv.elements[static_cast<size_t>(redox_element[static_cast<size_t>(i)])].master;
    const int col = sys.col_redox + i;
    const reaction* r = m->primary_reaction.get();
    if (r == nullptr) continue;
    double count = m->element_count != 0 ? m->element_count : 1.0;
    double alkalinity = 0;
    for (size_t t = 0; t < r->terms.size(); ++t) {
      const reaction_token& term = r->terms[t];
      if (term.species == nullptr) continue;
      const bool self = term.species == m->species;
      double coef = self ? term.coef : term.coef / count;
      if (t > 0) alkalinity += term.coef * term.species->alk;
      if (term.species == db.species_h_plus) continue;
      if (term.species == db.species_water) {
        if (inv.mineral_water) sys.at(sys.row_fract, col) += coef;
        continue;
      }
      const master* tm = self ? m : master_of(term.species);
      if (tm == nullptr)
        driver.report_error(c_format("Subroutine setup_inverse, element not found, %s.", term.species->name.c_str()),
                            FATAL);
      int e = element_row(inv, tm);
      if (e >= 0) sys.at(sys.row_mb + e, col) += coef;
    }
    if (alkalinity_element >= 0) sys.at(sys.row_mb + alkalinity_element, col) = (alkalinity - m->alk) / count;
  }
  for (int s = 0; s < S; ++s) {
    double sign = s == S - 1 ? -1.0 : 1.0;
    sys.at(sys.row_fract, s) = sign * sys.solutions[static_cast<size_t>(s)]->mass_water / db.water_gfw;
  }
  if (inv.water_uncertainty > 0) sys.at(sys.row_fract, sys.col_water) = 1.0;
  int final_row = sys.add_row("fract, final");
  sys.at(final_row, S - 1) = 1.0;
  sys.rhs(final_row) = 1.0;

  // Charge balances: cations count positive, alkalinity negative, carbonate
  // through its alkalinity (charge plus alkalinity of CO3-2 is 0).
  sys.row_charge = sys.count_rows();
  std::vector<double> charge_factor(static_cast<size_t>(E), 0.0);
  for (int e = 0; e < E; ++e) {
    const master* m = inv.elements[static_cast<size_t>(e)].master;
    if (e == alkalinity_element) charge_factor[static_cast<size_t>(e)] = -1.0;
    else if (e != electron_element) charge_factor[static_cast<size_t>(e)] = (m->species ? m->species->z : 0) + m->alk;
  }
  for (int s = 0; s < S; ++s) {
    int row = sys.add_row(c_format("%s %d", "charge", s));
    double charge = 0;
    for (int e = 0; e < E; ++e) {
      charge += sys.totals[static_cast<size_t>(s)][static_cast<size_t>(e)] * charge_factor[static_cast<size_t>(e)];
      sys.at(row, sys.epsilon_col(e, s)) = charge_factor[static_cast<size_t>(e)];
    }
    sys.at(row, s) = std::fabs(charge) < inv.tolerance ? 0 : charge;
  }
  // Alkalinity tied to the pH and carbonate adjustments.
  sys.row_carbon = sys.count_rows();
  for (int s = 0; s < S; ++s) {
    int row = sys.add_row(c_format("%s %d", "dAlk", s));
    double dph = inv.dalk_dph[static_cast<size_t>(s)], dc = inv.dalk_dc[static_cast<size_t>(s)];
    if (dph == 0 && dc == 0) continue;
    sys.at(row, sys.col_ph + s) = dph;
    if (alkalinity_element >= 0) sys.at(row, sys.epsilon_col(alkalinity_element, s)) = -1.0;
    if (carbonate_element >= 0) sys.at(row, sys.epsilon_col(carbonate_element, s)) = dc;
  }
  // Isotope balances: the isotope of the final water is that of the mixed
  // waters plus that of the phases.
  sys.row_isotopes = sys.count_rows();
  for (const inv_isotope& iso : inv.isotopes) {
    int row = sys.add_row(c_format("%d%s", static_cast<int>(iso.isotope_number), iso.elt_name.c_str()));
    const master* primary = db.find_master(iso.elt_name);
    if (primary == nullptr) {
      driver.input_error(c_format("In isotope calculation: element not defined: %s.", iso.elt_name.c_str()));
      continue;
    }
    if (!primary->is_primary) {
      driver.input_error(c_format("Isotope mass-balance may only be used for total element concentrations.\nSecondary species not allowed: %s.",
                                  iso.elt_name.c_str()));
      continue;
    }
    isotope_balance_row(sys, row, iso, primary);
  }

  // Inequalities: every adjustment within its uncertainty times the fraction.
  sys.row_epsilon = sys.count_rows();
  for (int s = 0; s < S; ++s) {
    for (int e = 0; e < E; ++e) {
      if (e == electron_element) continue;
      const int col = sys.epsilon_col(e, s);
      double u = inv.elements[static_cast<size_t>(e)].uncertainties[static_cast<size_t>(s)];
      double coef = sys.at(sys.row_mb + e, s);
      double b = u > 0 ? std::fabs(u * coef) : -u;
      if (b < inv.tolerance || b == 0) {
        sys.clear_column(col);
        continue;
      }
      sys.at(e * S + s, col) = WEIGHT / b;
      const std::string& name = inv.elements[static_cast<size_t>(e)].name;
      int plus = sys.add_row(name + " eps+");
      sys.at(plus, col) = 1.0;
      sys.at(plus, s) = -b;
      if (coef != 0) {
        // Never adjusted below zero: the bound is cut at the datum itself.
        double b_minus = (b > std::fabs(coef) && e != alkalinity_element) ? std::fabs(coef) + inv.tolerance : b;
        int minus = sys.add_row(name + " eps-");
        sys.at(minus, col) = -1.0;
        sys.at(minus, s) = -b_minus;
      } else {
        sys.delta[static_cast<size_t>(col)] = 1.0;
      }
    }
  }
  for (int s = 0; s < S; ++s) {
    const int col = sys.col_ph + s;
    double u = inv.ph_uncertainties[static_cast<size_t>(s)];
    // A pH uncertainty of 0: the pH is not adjusted.
    if (!inv.carbon_in || u <= 0) {
      sys.clear_column(col);
      continue;
    }
    sys.at(E * S + s, col) = WEIGHT / u;
    int plus = sys.add_row("pH eps+");
    sys.at(plus, col) = 1.0;
    sys.at(plus, s) = -u;
    int minus = sys.add_row("pH eps-");
    sys.at(minus, col) = -1.0;
    sys.at(minus, s) = -u;
  }
  if (inv.water_uncertainty > 0) {
    int plus = sys.add_row("water eps+");
    sys.at(plus, sys.col_water) = 1.0;
    sys.rhs(plus) = inv.water_uncertainty;
    int minus = sys.add_row("water eps-");
    sys.at(minus, sys.col_water) = -1.0;
    sys.rhs(minus) = inv.water_uncertainty;
  }

  // Each water's isotope ratios within their uncertainties, like its
  // concentrations; then the isotope ratios of the phases.
  sys.row_isotope_epsilon = sys.count_rows();
  for (int s = 0; s < S; ++s) {
    for (int i = 0; i < Iu; ++i) {
      const isotope_unknown& u = sys.isotope_unknowns[static_cast<size_t>(i)];
      const int col = sys.isotope_col(i, s);
      const solution_isotope* datum = nullptr;
      for (const solution_isotope& d : sys.solution_isotopes[static_cast<size_t>(s)])
        if (d.master == u.master && d.isotope_number == u.isotope_number) datum = &d;
      if (datum == nullptr) continue;
      double b = datum->ratio_uncertainty;
      if (b == NOT_GIVEN || b <= 0) {
        sys.clear_column(col);
        continue;
      }
      sys.at(col - sys.col_epsilon, col) = WEIGHT / b;
      std::string name = c_format("%d%s", static_cast<int>(u.isotope_number), u.elt_name.c_str());
      int plus = sys.add_row(name + " eps+");
      sys.at(plus, col) = 1.0;
      sys.at(plus, s) = -b;
      int minus = sys.add_row(name + " eps-");
      sys.at(minus, col) = -1.0;
      sys.at(minus, s) = -b;
    }
  }
  phase_isotope_rows(run, sys, WEIGHT);

  // Signs of the unknowns.
  for (int p = 0; p < P; ++p) sys.delta[static_cast<size_t>(sys.col_phases + p)] = inv.phases[static_cast<size_t>(p)].constraint;
  for (int s = 0; s < S - 1; ++s) sys.delta[static_cast<size_t>(s)] = 1.0;

  if (run.settings.knob.debug_inverse) {
    Stream& out = driver.output_stream;
    for (int c = 0; c < sys.count_unknowns; ++c) out.print("%d\t%s\n", c, sys.col_name[static_cast<size_t>(c)].c_str());
    for (int r = 0; r < sys.count_rows(); ++r) {
      out.print("%d\t%s\n", r, sys.row_name[static_cast<size_t>(r)].c_str());
      for (int c = 0; c <= sys.count_unknowns; ++c) {
        out.print("%11.2e", sys.rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        if (c % 8 == 7) out.print("\n");
      }
      out.print("\n");
    }
    out.print("row_mb %d\n", sys.row_mb);
    out.print("row_fract %d\n", sys.row_fract);
    out.print("row_charge %d\n", sys.row_charge);
    out.print("row_carbon %d\n", sys.row_carbon);
    out.print("row_isotopes %d\n", sys.row_isotopes);
    out.print("row_epsilon %d\n", sys.row_epsilon);
    out.print("col_phases %d\n", sys.col_phases);
    out.print("col_redox %d\n", sys.col_redox);
    out.print("col_epsilon %d\n", sys.col_epsilon);
    out.print("col_ph %d\n", sys.col_ph);
    out.print("col_water %d\n", sys.col_water);
    out.print("col_isotopes %d\n", sys.col_isotopes);
    out.print("col_phase_isotopes %d\n", sys.col_phase_isotopes);
    out.print("count_unknowns %d\n", sys.count_unknowns);
  }
  if (driver.input_error_count > 0) driver.report_error("Stopping because of input errors.", FATAL);
  return true;
}

}  // namespace velquar
