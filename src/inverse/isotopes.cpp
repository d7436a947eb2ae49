// Isotopes in inverse models: the isotope data of new solutions expanded
// over valence states, the isotope unknowns of a problem, the checks of
// solutions and phases, and the isotope rows of the linear system.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/cformat.h"
#include "chem/utilities.h"
#include "inverse/inverse_system.h"
#include "run/run.h"

namespace velquar {

namespace {

// Takes isotope ratios from input to rows of the inverse problem's linear system. Data of new
// solutions are spread over valence states, phase data get the master and formula coefficient that
// the balance rows depend on, and each solution datum in the problem is given an uncertainty. The
// row builders find their columns by position in the problem's isotopes and isotope unknowns, so
// those lists must keep their order once columns are laid out. An element counts as having valence
// states when its primary species has a secondary master.
bool has_valence_states(const master* primary) {
  return primary->species != nullptr && primary->species->secondary != nullptr;
}

// The masters of an element: the primary one, then its valence states in
// master order.
std::vector<const master*> element_masters(const ChemDatabase& db, const master* primary) {
  std::vector<const master*> list{primary};
  for (const master* m : db.masters())
    if (!m->is_primary && m->element && m->element->primary == primary) list.push_back(m);
  return list;
}

// Written with %g, a whole number shows no decimals, so 13 and C(4) give 13C(4), the spelling
// default_isotope_uncertainty looks up.
std::string isotope_name(double number, const std::string& element) { return c_format("%g%s", number, element.c_str()); }

void sort_by_element(std::vector<isotope>& list) {
  std::stable_sort(list.begin(), list.end(), [](const isotope& a, const isotope& b) {
    int by_name = compare_no_case(a.elt_name, b.elt_name);
    if (by_name != 0) return by_name < 0;
    return a.isotope_number < b.isotope_number;
  });
}

}  // namespace

double default_isotope_uncertainty(const std::string& name) {
  static const std::pair<const char*, double> table[] = {
      {"13C", 1},   {"13C(4)", 1},    {"13C(-4)", 5}, {"34S", 1},     {"34S(6)", 1},
      {"34S(-2)", 5}, {"2H", 1},      {"18O", 0.1},   {"87Sr", 0.01}};
  // The whole name has to match, so the entry for 34S does not serve 34S(4), which yields
  // NOT_GIVEN.
  for (const auto& [n, u] : table)
    if (name == n) return u;
  return NOT_GIVEN;
}

int prepare_solution_isotopes(Run& run) {
  Driver& driver = run.driver;
  const ChemDatabase& db = run.db;
  for (const auto& sp : run.entities.solutions) {
    solution& s = *sp;
    if (!s.newly_defined || s.isotopes.empty()) continue;
    // The distinct (isotope number, element) pairs, in order of appearance.
    std::vector<std::pair<double, const master*>> pairs;
    for (const isotope& datum : s.isotopes) {
      const master* primary = db.find_primary_master(datum.elt_name, driver);
      if (primary == nullptr) {
        ++driver.input_error_count;
        driver.input_error(c_format("In isotope calculation: element not defined: %s.", datum.elt_name.c_str()));
        continue;
      }
      std::pair<double, const master*> key{datum.isotope_number, primary};
      if (std::find(pairs.begin(), pairs.end(), key) == pairs.end()) pairs.push_back(key);
    }
    if (driver.input_error_count > 0) return FALSE;

    std::vector<isotope> expanded;
    std::vector<int> set(db.masters().size(), 0);
    std::vector<double> ratio(db.masters().size(), 0), uncertainty(db.masters().size(), NOT_GIVEN);
    for (const auto& [n, primary] : pairs) {
      std::fill(set.begin(), set.end(), 0);
      const std::vector<const master*> masters = element_masters(db, primary);
      const bool valences = has_valence_states(primary);
      for (const isotope& datum : s.isotopes) {
        const master* m = db.find_master_exact(datum.elt_name);
        if (m == nullptr) {
          driver.input_error(c_format("In isotope calculation: element not defined: %s.", datum.elt_name.c_str()));
          continue;
        }
        if (m->element->primary != primary || datum.isotope_number != n) continue;
        std::vector<const master*> targets;
        if (m == primary && valences) targets.assign(masters.begin() + 1, masters.end());
        else targets.push_back(m);
        for (const master* t : targets) {
          size_t i = static_cast<size_t>(t->number);
          if (set[i])
            driver.report_error(c_format("In isotope calculation: redefinition of isotope ratio for %s.",
                                         datum.elt_name.c_str()),
                                NONFATAL);
          set[i] = 1;
          ratio[i] = datum.ratio;
          uncertainty[i] = datum.ratio_uncertainty;
        }
      }
      for (const master* m : masters) {
        if (m == primary && valences) continue;
        size_t i = static_cast<size_t>(m->number);
        if (!set[i]) {
          driver.input_error(c_format("Isotopic ratio not defined for element or valence state %g%s.", n,
                                      m->element->name.c_str()));
          continue;
        }
        expanded.push_back(isotope{n, m->element->name, ratio[i], uncertainty[i]});
      }
    }
    sort_by_element(expanded);
    s.isotopes = std::move(expanded);
  }
  return TRUE;
}

int check_phase_isotopes(Run& run, inverse& inv) {
  Driver& driver = run.driver;
  const ChemDatabase& db = run.db;
  for (inv_phase& p : inv.phases) {
    if (p.phase == nullptr) continue;
    for (inv_phase_isotope& iso : p.isotopes) {
      const master* m = db.find_master(iso.elt_name);
      if (m == nullptr) {
        driver.input_error(c_format("Element not found for isotope calculation: %s.", iso.elt_name.c_str()));
        continue;
      }
      if (!m->is_primary) {
        driver.input_error(c_format("Isotope ratio may only be used for total element in phase.\nSecondary species not allowed: %s.",
                                    iso.elt_name.c_str()));
        continue;
      }
      iso.master = m;
      iso.coef = 0;
      bool found = false;
      if (p.phase->formula_elements)
        for (const elt_entry& e : *p.phase->formula_elements)
          if (e.element && e.element->primary == m) {
            iso.coef = e.coef;
            found = true;
          }
      if (!found)
        driver.input_error(c_format("Element, %s,for which isotope ratio was defined is not found in phase, %s",
                                    iso.elt_name.c_str(), p.name.c_str()));
    }
    std::stable_sort(p.isotopes.begin(), p.isotopes.end(), [](const inv_phase_isotope& a, const inv_phase_isotope& b) {
      int by_name = compare_no_case(a.elt_name, b.elt_name);
      if (by_name != 0) return by_name < 0;
      return a.isotope_number < b.isotope_number;
    });
  }
  return OK;
}

int isotope_unknowns(Run& run, inverse_system& sys) {
  Driver& driver = run.driver;
  const ChemDatabase& db = run.db;
  sys.isotope_unknowns.clear();
  for (const inv_isotope& iso : sys.inv->isotopes) {
    const master* m = db.find_master(iso.elt_name);
    if (m == nullptr) {
      driver.input_error(c_format("Element not found for isotope calculation: %s.", iso.elt_name.c_str()));
      continue;
    }
    if (!m->is_primary) {
      driver.input_error(c_format("Isotope mass-balance may only be used for total element concentrations.\nSecondary species not allowed: %s.",
                                  iso.elt_name.c_str()));
      continue;
    }
    std::vector<const master*> masters = element_masters(db, m);
    if (has_valence_states(m)) masters.erase(masters.begin());
    else masters.resize(1);
    for (const master* v : masters)
      sys.isotope_unknowns.push_back(isotope_unknown{iso.isotope_number, v->element->name, v, m});
  }
  return static_cast<int>(sys.isotope_unknowns.size());
}

void check_isotopes(Run& run, inverse_system& sys) {
  Driver& driver = run.driver;
  const ChemDatabase& db = run.db;
  inverse& inv = *sys.inv;
  for (int s = 0; s < sys.S; ++s) {
    const solution& sol = *sys.solutions[static_cast<size_t>(s)];
    std::vector<solution_isotope>& data = sys.solution_isotopes[static_cast<size_t>(s)];
    for (const inv_isotope& iso : inv.isotopes) {
      const master* primary = db.find_master(iso.elt_name);
      if (primary == nullptr) continue;
      bool has = std::any_of(data.begin(), data.end(), [&](const solution_isotope& d) {
        return d.primary == primary && d.isotope_number == iso.isotope_number;
      });
      if (has) continue;
      bool contains = iso.elt_name == "H" || iso.elt_name == "O";
      for (const concentration& c : sol.totals) {
        const master* m = db.find_master(c.description);
        if (m && m->element && m->element->primary == primary && c.moles > 0) contains = true;
      }
      if (contains)
        driver.input_error(c_format("In solution %d, isotope ratio(s) are needed for element: %g%s.", sol.user_number,
                                    iso.isotope_number, iso.elt_name.c_str()));
    }
    for (solution_isotope& d : data) {
      d.ratio_uncertainty = NOT_GIVEN;
      if (!d.in_problem) continue;
      const inv_isotope* entry = nullptr;
      for (const inv_isotope& u : inv.isotope_uncertainties)
        if (u.isotope_number == d.isotope_number && db.find_master(u.elt_name) == d.master) {
          entry = &u;
          break;
        }
      if (entry == nullptr)
        for (const inv_isotope& u : inv.isotope_uncertainties)
          if (u.isotope_number == d.isotope_number && db.find_master(u.elt_name) == d.primary) entry = &u;
      if (entry && static_cast<size_t>(s) < entry->uncertainties.size())
        d.ratio_uncertainty = entry->uncertainties[static_cast<size_t>(s)];
      if (d.ratio_uncertainty == NOT_GIVEN && d.solution_uncertainty != NOT_GIVEN)
        d.ratio_uncertainty = d.solution_uncertainty;
      if (d.ratio_uncertainty == NOT_GIVEN) {
        double u = default_isotope_uncertainty(isotope_name(d.isotope_number, d.elt_name));
        if (u != NOT_GIVEN) {
          d.ratio_uncertainty = u;
          driver.report_warning(c_format("Solution %d,  element %g%s: default isotope ratio uncertainty is used, %g.",
                                         sol.user_number, d.isotope_number, d.elt_name.c_str(), u));
        }
      }
      if (d.ratio_uncertainty == NOT_GIVEN)
        driver.input_error(c_format("In solution %d, isotope ratio uncertainty is needed for element: %g%s.",
                                    sol.user_number, d.isotope_number, d.elt_name.c_str()));
    }
  }
  for (const inv_phase& p : inv.phases) {
    if (p.phase == nullptr || !p.phase->formula_elements) continue;
    for (const inv_isotope& iso : inv.isotopes) {
      if (iso.elt_name == "H" || iso.elt_name == "O") continue;
      bool has = std::any_of(p.isotopes.begin(), p.isotopes.end(), [&](const inv_phase_isotope& d) {
        return d.elt_name == iso.elt_name && d.isotope_number == iso.isotope_number;
      });
      if (has) continue;
      const master* primary = db.find_master(iso.elt_name);
      for (const elt_entry& e : *p.phase->formula_elements)
        if (e.element && primary && e.element->primary == primary)
          driver.input_error(c_format("In phase %s, isotope ratio(s) are needed for element: %g%s.", p.name.c_str(),
                                      iso.isotope_number, iso.elt_name.c_str()));
    }
  }
}

// Fills the balance of initial solutions plus phase transfers minus the final solution. A
// solution's term f(R + dR)(T + dT) is made linear by dropping dR dT, and f dT and f dR are
// themselves unknowns. With R = -10 and T = 0.002 in an initial solution, the coefficients are
// -0.02 on the fraction, -10 on the total's adjustment and 0.002 on the ratio's.
void isotope_balance_row(inverse_system& sys, int row, const inv_isotope& iso, const master* primary) {
  const inverse& inv = *sys.inv;
  for (int s = 0; s < sys.S; ++s) {
    const double sign = s == sys.S - 1 ? -1.0 : 1.0;
    for (const solution_isotope& d : sys.solution_isotopes[static_cast<size_t>(s)]) {
      if (d.primary != primary || d.isotope_number != iso.isotope_number) continue;
      sys.at(row, s) += sign * d.ratio * d.total;
      const std::string& element = primary->element->name;
      // For H and O the total is taken as exact here, leaving the ratio as the adjustable part.
      if (element != "H" && element != "O")
        for (int e = 0; e < sys.E; ++e)
          if (inv.elements[static_cast<size_t>(e)].master == d.master) sys.at(row, sys.epsilon_col(e, s)) += sign * d.ratio;
      for (int i = 0; i < sys.Iu; ++i) {
        const isotope_unknown& u = sys.isotope_unknowns[static_cast<size_t>(i)];
        if (u.master == d.master && u.isotope_number == d.isotope_number)
          sys.at(row, sys.isotope_col(i, s)) += sign * d.total;
      }
    }
  }
  // The index comes from pointer arithmetic, so iso must refer to an element of inv.isotopes
  // itself; a copy would give a meaningless column.
  const int i = static_cast<int>(&iso - inv.isotopes.data());
  for (int p = 0; p < sys.P; ++p)
    for (const inv_phase_isotope& d : inv.phases[static_cast<size_t>(p)].isotopes) {
      if (d.master != primary || d.isotope_number != iso.isotope_number) continue;
      sys.at(row, sys.col_phases + p) += d.coef * d.ratio;
      // This unknown is the transfer times the change in ratio, which is why coef alone multiplies
      // it and print_inverse_model divides it by the transfer.
      sys.at(row, sys.phase_isotope_col(p, i)) += d.coef;
    }
}

// Call it after the objective and isotope balance rows exist: it writes into the former, and
// clear_column reaches just the rows already built.
void phase_isotope_rows(Run& run, inverse_system& sys, double weight) {
  inverse& inv = *sys.inv;
  for (int p = 0; p < sys.P; ++p) {
    const inv_phase& ph = inv.phases[static_cast<size_t>(p)];
    for (const inv_phase_isotope& d : ph.isotopes) {
      int i = -1;
      for (size_t k = 0; k < inv.isotopes.size(); ++k)
        if (inv.isotopes[k].elt_name == d.elt_name && inv.isotopes[k].isotope_number == d.isotope_number)
          i = static_cast<int>(k);
      if (i < 0) continue;
      const int col = sys.phase_isotope_col(p, i);
      const int phase_col = sys.col_phases + p;
      const double u = d.ratio_uncertainty;
      // An exact ratio cannot have weight / u; zeroing its column takes the adjustment out of the
      // balance, so the ratio enters as given.
      if (u == 0) {
        sys.clear_column(col);
        continue;
      }
      // The limits below need the sign of the transfer, which a phase free to dissolve or
      // precipitate does not fix.
      if (ph.constraint == INV_EITHER) {
        run.driver.input_error(c_format("In isotope calculations, all phases containing isotopes must be constrained.\nPhase %s is not constrained.\n",
                                        ph.name.c_str()));
        continue;
      }
      // Objective rows line up with the adjustment columns, row 0 belonging to col_epsilon.
      // Dividing by u measures the change in units of its uncertainty.
      sys.at(col - sys.col_epsilon, col) = weight / u;
      // The two rows, each held to at most 0, keep the unknown y within u times the size of the
      // transfer. Dissolving 0.001 mol with u = 2 bounds -0.002 - y and -0.002 + y, so y stays
      // between -0.002 and 0.002; for precipitation the transfer is negative and side flips to
      // match.
      const double side = ph.constraint == INV_PRECIPITATE ? 1.0 : -1.0;
      int pos = sys.add_row(ph.name + " iso pos");
      sys.at(pos, phase_col) = side * u;
      sys.at(pos, col) = side;
      int neg = sys.add_row(ph.name + " iso neg");
      sys.at(neg, phase_col) = side * u;
      sys.at(neg, col) = -side;
    }
  }
}

}  // namespace velquar
