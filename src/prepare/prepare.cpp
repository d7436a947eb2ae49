#include "prepare/prepare.h"

#include <algorithm>
#include <cmath>

#include "chem/log_k.h"
#include "chem/notation.h"
#include "chem/utilities.h"
#include "chem/work_reaction.h"
#include "base/cformat.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr int MAX_REWRITE_PASSES = 10;
constexpr const char* TERMINATING = "Calculations terminating due to input errors.";

// While it lives, messages name line `line` of the input (none when the line
// or the input's name is unknown), as those of the calculations do.
class at_input_line {
 public:
  at_input_line(preparation& prep, int line) : driver_(prep.driver) {
    if (line > 0 && !prep.entities.input_file_name.empty())
      driver_.location = prep.entities.input_file_name + ":" + std::to_string(line);
  }
  ~at_input_line() { driver_.location.clear(); }
  at_input_line(const at_input_line&) = delete;
  at_input_line& operator=(const at_input_line&) = delete;

 private:
  Driver& driver_;
};

// The input error that `name` is no phase of the database, with the nearest
// phase name as a hint for the screen.
void phase_not_found(preparation& prep, const std::string& name, const std::string& message) {
  if (std::string near = prep.db.nearest_phase_name(name); !near.empty()) prep.driver.hint_next(near);
  prep.driver.input_error(message);
}

// The work reaction of a species that is a master species: term 0 and the
// species itself with coefficient 1, log K 0.
void load_identity(preparation& prep, const reaction& r) {
  prep.parse.work_reaction.terms.clear();
  prep.parse.work_reaction.log_k_data.fill(0.0);
  work_add(prep.parse, r, 1.0, false);
  work_add(prep.parse, r, -1.0, true);
}

int reduce(preparation& prep, bool to_secondaries) {
  work_reaction& w = prep.parse.work_reaction;
  for (int pass = 0; pass < MAX_REWRITE_PASSES; ++pass) {
    if (w.terms.size() < 2) {
      work_combine(prep.parse);
      return OK;
    }
    size_t found = 0;
    for (size_t i = 1; i < w.terms.size(); ++i) {
      const species* s = w.terms[i].species;
      bool master = s != nullptr && (s->primary != nullptr || (to_secondaries && s->secondary != nullptr));
      if (!master) {
        found = i;
        break;
      }
    }
    if (found == 0) {
      work_combine(prep.parse);
      return OK;
    }
    const species* s = w.terms[found].species;
    if (s == nullptr || s->read_reaction == nullptr) break;
    double coef = w.terms[found].coef;
    work_add(prep.parse, *s->read_reaction, coef, true);
  }
  const species* defined = w.terms.empty() ? nullptr : w.terms[0].species;
  std::string name = defined != nullptr ? defined->name : (w.terms.empty() ? "" : std::string(w.terms[0].label()));
  prep.driver.report_error(
      c_format(to_secondaries ? "Could not reduce equation to secondary master species, %s."
                              : "Could not reduce equation to primary master species, %s.",
               name.c_str()),
      NONFATAL);
  ++prep.driver.parse_error_count;
  work_combine(prep.parse);
  return ERROR;
}

bool check_species_complete(preparation& prep) {
  bool ok = true;
  for (const auto& s : prep.db.species_array()) {
    if (!s->formula_elements) {
      prep.driver.input_error(c_format("Elements in species have not been tabulated, %s.", s->name.c_str()));
      ok = false;
    }
    if (s->read_reaction == nullptr) {
      prep.driver.input_error(c_format("Reaction for species has not been defined, %s.", s->name.c_str()));
      ok = false;
    } else {
      choose_log_k_form(s->log_k_data, *s->read_reaction);
    }
  }
  return ok;
}

// The entity kinds whose ranges preparation expands at once.
template <class T>
void expand_ranges(entity_list<T>& list, Driver& driver) {
  for (size_t i = 0; i < list.size(); ++i) {
    T& e = list[i];
    int first = e.user_number, last = e.user_number_end;
    if (last <= first) continue;
    e.user_number_end = first;
    list.copy_over_range(first, last, driver, driver.simulation_number);
  }
}


}  // namespace

// The elements named in the formulas of irreversible reactions are made
// records of the database here, as the first step that adds a reaction would
// have made them: the step reads the database only, and reports an element
// without a master species itself. Nothing is reported here; a formula that
// does not parse is reported by the step.
void register_reaction_elements(preparation& prep) {
  parse_context scratch;
  CollectingReporter quiet;
  for (const auto& r : prep.entities.irrevs) {
    if (!r->elements.empty()) continue;
    for (const name_coef& nc : r->list) {
      if (prep.db.find_phase(nc.name) != nullptr) continue;
      size_t cursor = 0;
      scratch.elt_work.clear();
      scratch.paren_depth = 0;
      try {
        get_elts_in_species(prep.db, scratch, quiet, nc.name, cursor, nc.coef);
      } catch (const Fatal&) {
      }
    }
  }
}

void check_required_species(preparation& prep) {
  Driver& driver = prep.driver;
  ChemDatabase& db = prep.db;
  if (db.species_water == nullptr) {
    driver.input_error("H2O not defined.");
  } else {
    if (db.species_water->primary == nullptr)
      driver.input_error("H2O, primary master species for O, not defined.");
    if (db.species_water->secondary == nullptr)
      driver.input_error("H2O, secondary master species for O(-2), not defined.");
  }
  if (db.species_h_plus == nullptr) {
    driver.input_error("H+ not defined in solution_species.");
  } else {
    if (db.species_h_plus->primary == nullptr)
      driver.input_error("H+, primary master species for H, not defined.");
    if (db.species_h_plus->secondary == nullptr)
      driver.input_error("H+, secondary master species for H(1), not defined.");
  }
  if (db.species_electron == nullptr) {
    driver.input_error("e- not defined in solution_species.");
  } else if (db.species_electron->primary == nullptr) {
    driver.input_error("e-, primary master species for E-, not defined.");
  }
  if (db.species_h2 == nullptr) driver.input_error("H2(aq) not defined in solution_species.");
  if (db.species_o2 == nullptr) driver.input_error("O2(aq) not defined in solution_species.");
}

namespace {

constexpr const char* PITZER_TERM_NAMES[] = {"-B0", "-B1", "-B2", "-C0", "-THETA", "-LAMBDA", "-ZETA", "-PSI",
                                             "-ALPHAS"};

// The species of a parameter in the order the model reads them (cation
// before anion; the two like-charged ions of a PSI before the third; the
// neutral species first): an empty text when they were written so or in
// another order that says the same, else what the parameter expects.
const char* order_pitzer_species(pitzer_parameter& p, std::array<double, 3> z) {
  auto& s = p.species;
  auto positive = [&](size_t i) { return z[i] > 1e-9; };
  auto negative = [&](size_t i) { return z[i] < -1e-9; };
  auto neutral = [&](size_t i) { return !positive(i) && !negative(i); };
  auto swap = [&](size_t i, size_t j) {
    std::swap(s[i], s[j]);
    std::swap(z[i], z[j]);
    return true;
  };
  switch (p.term) {
    case pitzer_term::b0:
    case pitzer_term::b1:
    case pitzer_term::b2:
    case pitzer_term::c0:
    case pitzer_term::alphas:
      if (positive(0) && negative(1)) return "";
      if (negative(0) && positive(1) && swap(0, 1)) return "";
      return "expected a cation and an anion";
    case pitzer_term::theta:
      if ((positive(0) && positive(1)) || (negative(0) && negative(1))) return "";
      return "expected two cations or two anions";
    case pitzer_term::psi:
      for (size_t odd = 0; odd < 3; ++odd) {
        size_t a = odd == 0 ? 1 : 0, b = odd == 2 ? 1 : 2;
        if ((positive(a) && positive(b) && negative(odd)) || (negative(a) && negative(b) && positive(odd))) {
          if (odd != 2) swap(odd, 2);
          return "";
        }
      }
      return "expected two cations and an anion, or two anions and a cation";
    case pitzer_term::lambda:
      if (neutral(0)) return "";
      if (neutral(1) && swap(0, 1)) return "";
      return "expected a neutral species and an ion or another neutral species";
    case pitzer_term::zeta:
      for (size_t n = 0; n < 3; ++n) {
        if (!neutral(n)) continue;
        if (n != 0) swap(0, n);
        if (negative(1) && positive(2)) swap(1, 2);
        if (positive(1) && negative(2)) return "";
        break;
      }
      return "expected a neutral species, a cation and an anion";
  }
  return "";
}

}  // namespace

void check_pitzer_species(preparation& prep) {
  ChemDatabase& db = prep.db;
  Driver& driver = prep.driver;
  std::vector<pitzer_parameter>& list = db.pitzer.parameters;
  const std::vector<std::string>& places = db.pitzer_origin.locations;
  for (size_t i = 0; i < list.size(); ++i) {
    pitzer_parameter& p = list[i];
    const size_t term = static_cast<size_t>(p.term);
    const char* option = term < std::size(PITZER_TERM_NAMES) ? PITZER_TERM_NAMES[term] : "";
    struct at_place {
      Driver& driver;
      ~at_place() { driver.location.clear(); }
    } place{driver};
    if (i < places.size()) driver.location = places[i];
    std::array<double, 3> z{};
    bool known = true;
    std::string names;
    for (size_t k = 0; k < p.species.size(); ++k) {
      const std::string& name = p.species[k];
      if (name.empty()) continue;
      names += (names.empty() ? "" : " ") + name;
      const species* s = db.find_species(name);
      if (s == nullptr || (s->kind != SP_AQUEOUS && s->kind != SP_HYDROGEN_ION)) {
        driver.input_error(c_format("PITZER %s: %s is not an aqueous species of SOLUTION_SPECIES.", option,
                                    name.c_str()));
        known = false;
        continue;
      }
      z[k] = s->z;
    }
    if (!known) continue;
    if (const char* problem = order_pitzer_species(p, z); *problem != '\0')
      driver.input_error(c_format("PITZER %s: %s: %s.", option, names.c_str(), problem));
  }
}

void check_pitzer_surfaces(preparation& prep) {
  if (!prep.db.pitzer.defined()) return;
  for (const auto& sp : prep.entities.surfaces) {
    const surface& s = *sp;
    if (!s.newly_defined || !s.diffuse_layer) continue;
    at_input_line at(prep, s.defined_line);
    prep.driver.input_error(c_format(
        "Surface %d: the explicit diffuse layer (-diffuse_layer) cannot be calculated with the Pitzer activity "
        "model of the database.",
        s.user_number));
  }
}

int reduce_to_primaries(preparation& prep) { return reduce(prep, false); }
int reduce_to_secondaries(preparation& prep) { return reduce(prep, true); }

double master_element_count(preparation& prep, const master& m) {
  if (m.element == nullptr || m.species == nullptr || !m.species->formula_elements) return 0;
  std::string name;
  size_t cursor = 0;
  get_elt(prep.driver, m.element->name, cursor, name);
  for (const elt_entry& e : *m.species->formula_elements)
    if (e.element != nullptr && e.element->name == name) return e.coef;
  return 0;
}

double reaction_alkalinity(preparation& prep, const reaction& r) {
  double alk = 0;
  for (size_t i = 1; i < r.terms.size(); ++i) {
    const species* s = r.terms[i].species;
    const master* m = s == nullptr ? nullptr : (s->secondary != nullptr ? s->secondary : s->primary);
    if (m == nullptr) {
      const species* defined = r.terms.empty() ? nullptr : r.terms[0].species;
      prep.driver.input_error(c_format("Non-master species in secondary reaction, %s.",
                                      defined ? defined->name.c_str() : ""));
      break;
    }
    alk += r.terms[i].coef * m->alk;
  }
  return alk;
}

int prepare_species(preparation& prep) {
  Driver& driver = prep.driver;
  ChemDatabase& db = prep.db;
  if (!check_species_complete(prep)) stop_for_input_errors(driver);

  for (const auto& s : db.species_array()) {
    s->primary = nullptr;
    s->secondary = nullptr;
  }
  for (const auto& s : db.species_array()) {
    if (!s->balance_check) continue;
    species_reaction_to_work(prep.parse, *s->read_reaction);
    if (check_reaction_balance(db, prep.parse, driver, true) != OK)
      driver.input_error(c_format("Equation for species %s does not balance.", s->name.c_str()));
  }

  const auto& masters = db.masters();
  for (size_t i = 0; i < masters.size(); ++i) {
    master& m = *masters[i];
    const std::string& name = m.element->name;
    for (size_t k = 1; k < name.size(); ++k)
      if (is_upper(name[k])) {
        driver.input_error(c_format(
            "Element or valence name in SOLUTION_MASTER_SPECIES should include only one element, %s.",
            name.c_str()));
        break;
      }
    m.number = static_cast<int>(i);
    if (m.species != nullptr) {
      species& s = *db.edit(m.species);
      if (m.is_primary) s.primary = &m;
      else s.secondary = &m;
    }
    if (name == "C") db.species_carbonate = m.species;
    if (!m.weight_formula.empty()) {
      double gfw = 0;
      if (formula_weight(db, prep.parse, driver, m.weight_formula, gfw) == OK) {
        m.gfw = gfw;
      } else {
        driver.input_error(c_format("Calculating gfw for master species, %s, formula %s.",
                                    name.c_str(), m.weight_formula.c_str()));
      }
    }
  }

  for (const auto& mp : masters) {
    master& m = *mp;
    if (m.species == nullptr || m.species->read_reaction == nullptr) continue;
    if (m.species->primary != nullptr) {
      load_identity(prep, *m.species->read_reaction);
    } else {
      prep.parse.work_reaction.terms.clear();
      prep.parse.work_reaction.log_k_data.fill(0.0);
      work_add(prep.parse, *m.species->read_reaction, 1.0, false);
      reduce_to_primaries(prep);
    }
    m.primary_reaction = work_to_reaction(prep.parse);
    m.element_count = master_element_count(prep, m);
  }

  for (const auto& sp : db.species_array()) {
    species& s = *sp;
    if (s.primary != nullptr || s.secondary != nullptr) {
      load_identity(prep, *s.read_reaction);
    } else {
      prep.parse.work_reaction.terms.clear();
      prep.parse.work_reaction.log_k_data.fill(0.0);
      work_add(prep.parse, *s.read_reaction, 1.0, false);
      reduce_to_secondaries(prep);
    }
    s.secondary_reaction = work_to_reaction(prep.parse);
    s.alk = reaction_alkalinity(prep, *s.secondary_reaction);
    s.co2 = db.species_carbonate != nullptr
                ? reaction_coef_of(*s.secondary_reaction, db.species_carbonate->name)
                : 0.0;
  }

  for (const auto& e : db.elements()) {
    e->master = db.find_master(e->name);
    if (e->master == nullptr)
      driver.input_error(c_format("No master species for element %s.", e->name.c_str()));
    e->primary = db.find_primary_master(e->name, driver);
    if (e->primary == nullptr)
      driver.input_error(c_format("No master species for element %s.", e->name.c_str()));
  }

  for (const auto& mp : masters) {
    const master& m = *mp;
    if (m.is_primary || m.element == nullptr) continue;
    master* primary = db.find_primary_master(m.element->name, driver);
    if (primary == nullptr || primary->species == nullptr || primary->species->secondary != nullptr)
      continue;
    const char* s = primary->species->name.c_str();
    const char* e = primary->element->name.c_str();
    driver.input_error(c_format(
        "Every primary master species for a redox element\n\tmust also be a secondary master "
        "species.\n\t%s is the primary master species for element %s.\n\tAnother entry in "
        "SOLUTION_MASTER_SPECIES is needed.\n\tDefine species %s as a secondary master species "
        "for a valence state.\n\tFor example: \n\t%s(0)\t%s alk gfw",
        s, e, s, e, s));
  }

  for (const auto& sp : db.species_array()) {
    species& s = *sp;
    if (!s.balance_elements) continue;
    s.h = s.o = 0;
    bool equiv_found = false;
    for (const elt_entry& e : *s.balance_elements) {
      const master* primary = e.element != nullptr ? e.element->primary : nullptr;
      if (primary == nullptr) continue;
      if (primary->species == db.species_h_plus) s.h += e.coef;
      if (primary->species == db.species_water) s.o += e.coef;
      if (s.kind == SP_EXCHANGE && !equiv_found && primary->kind == SP_EXCHANGE) {
        s.equiv = e.coef;
        equiv_found = true;
      }
    }
  }
  return OK;
}

int prepare_phases(preparation& prep) {
  Driver& driver = prep.driver;
  for (const auto& pp : prep.db.phases()) {
    phase& p = *pp;
    if (p.read_reaction == nullptr) continue;
    if (p.balance_check) {
      if (phase_reaction_to_work(prep.parse, driver, p) != OK ||
          check_reaction_balance(prep.db, prep.parse, driver, false) != OK)
        driver.input_error(c_format("Equation for phase %s does not balance.", p.name.c_str()));
    }
    choose_log_k_form(p.log_k_data, *p.read_reaction);
    prep.parse.work_reaction.terms.clear();
    prep.parse.work_reaction.log_k_data.fill(0.0);
    work_add(prep.parse, *p.read_reaction, 1.0, false);
    work_negate_log_k(prep.parse);
    reduce_to_secondaries(prep);
    work_negate_log_k(prep.parse);
    p.secondary_reaction = work_to_reaction(prep.parse);
  }
  return OK;
}

int link_surface_masters(preparation& prep) {
  Driver& driver = prep.driver;
  for (auto& sp : prep.entities.surfaces) {
    surface& s = *sp;
    for (surface_component& c : s.components) {
      c.master = nullptr;
      for (const elt_entry& e : c.totals) {
        const master* m = e.element ? e.element->master : nullptr;
        if (m == nullptr) {
          driver.report_warning(c_format("Master species not in data base for %s, skipping element.",
                                         e.element ? e.element->name.c_str() : ""));
          ++driver.input_error_count;
          continue;
        }
        if (m->kind == SP_SURFACE) {
          c.master = m;
          break;
        }
      }
    }
    if (driver.input_error_count > 0) continue;
    std::stable_sort(s.components.begin(), s.components.end(),
                     [](const surface_component& a, const surface_component& b) {
                       if (a.master == nullptr || b.master == nullptr) return a.master != nullptr && b.master == nullptr;
                       return compare_no_case(a.master->element->name, b.master->element->name) < 0;
                     });
  }
  return OK;
}

int prepare_gas_phases(preparation& prep) {
  Driver& driver = prep.driver;
  // 1/R [mol K / (L atm)], with R = 0.0820597 L atm / (mol K).
  constexpr double ONE_OVER_R = 12.186249766937973;
  entity_list<gas_phase>& list = prep.entities.gas_phases;
  std::vector<int> ranges;
  for (auto& gp : list) {
    gas_phase& g = *gp;
    if (!g.newly_defined) continue;
    g.newly_defined = false;
    for (gas_component& c : g.components) {
      c.phase = prep.db.find_phase(c.name);
      if (c.phase == nullptr) {
        at_input_line at(prep, c.line);
        phase_not_found(prep, c.name, c_format("Gas not found in PHASES data base, %s.", c.name.c_str()));
      }
    }
    // Moles from pressures need a temperature, and a fixed-pressure gas phase
    // a pressure to share among its gases.
    if (!(g.temperature_k > 0))
      driver.input_error(c_format("Gas phase %d: temperature must be above -273.15 degrees Celsius.", g.user_number));
    if (g.kind == PRESSURE && !(g.total_pressure > 0))
      driver.input_error(c_format("Gas phase %d: total pressure must be positive.", g.user_number));
    if (g.kind == PRESSURE && g.equilibrate)
      driver.input_error(c_format(
          "Gas phase %d: can not use '-equilibrium' option with fixed pressure gas phase.", g.user_number));
    if (g.kind == PRESSURE || !g.equilibrate) {
      for (gas_component& c : g.components) {
        if (c.pressure_read == NOT_GIVEN) {
          driver.input_error(c_format(g.kind == PRESSURE
                                          ? "Gas phase %d: partial pressure of gas component %s not defined."
                                          : "Gas phase %d: moles of gas component %s not defined.",
                                      g.user_number, c.name.c_str()));
          continue;
        }
        c.moles = c.pressure_read * g.volume * ONE_OVER_R / g.temperature_k;
      }
    }
    // An equilibrated gas phase gets its composition, and its copies, from
    // the initial gas-phase calculation.
    if (g.equilibrate) g.newly_defined = true;
    else ranges.push_back(g.user_number);
  }
  for (int n : ranges) {
    gas_phase* g = list.find(n);
    if (g == nullptr) continue;
    const int last = g->user_number_end;
    g->user_number_end = n;
    list.copy_over_range(n, last, driver, driver.simulation_number);
  }
  return OK;
}

int prepare_pp_assemblages(preparation& prep) {
  Driver& driver = prep.driver;
  parse_context& ctx = prep.parse;
  for (auto& ap : prep.entities.pp_assemblages) {
    pp_assemblage& a = *ap;
    if (!a.newly_defined) continue;
    a.newly_defined = false;
    ctx.elt_work.clear();
    for (pure_phase& pp : a.pure_phases) {
      pp.phase = prep.db.find_phase(pp.name);
      at_input_line at(prep, pp.line);
      if (pp.phase == nullptr) {
        phase_not_found(prep, pp.name, c_format("Phase not found in data base, %s.", pp.name.c_str()));
        continue;
      }
      if (pp.phase->formula_elements) add_elt_list_to_work(ctx, *pp.phase->formula_elements, 1.0);
      if (pp.alternative_formula.empty()) continue;
      if (const phase* alt = prep.db.find_phase(pp.alternative_formula)) pp.alternative_formula = alt->formula;
      size_t cursor = 0;
      ctx.paren_depth = 0;
      if (get_elts_in_species(prep.db, ctx, driver, pp.alternative_formula, cursor, 1.0) != OK)
        driver.input_error(c_format("Formula %s of phase %s in equilibrium-phase assemblage %d does not parse.",
                                    pp.alternative_formula.c_str(), pp.name.c_str(), a.user_number));
    }
    a.formula_elements = save_elt_work(ctx);
  }
  expand_ranges(prep.entities.pp_assemblages, driver);
  return OK;
}

int prepare_s_s_assemblages(preparation& prep) {
  Driver& driver = prep.driver;
  for (auto& ap : prep.entities.s_s_assemblages) {
    s_s_assemblage& a = *ap;
    bool ok = true;
    for (s_s& s : a.s_s)
      for (s_s_component& c : s.components) {
        c.phase = prep.db.find_phase(c.name);
        at_input_line at(prep, c.line);
        if (c.phase == nullptr) {
          phase_not_found(prep, c.name,
                          c_format("Phase not found in data base, %s, assemblage %d.", c.name.c_str(), a.user_number));
          ok = false;
        }
        if (c.moles == NOT_GIVEN) {
          driver.input_error(c_format("Moles of solid solution component not defined, %s, assemblage %d.",
                                      c.name.c_str(), a.user_number));
          ok = false;
        }
      }
    if (a.newly_defined && ok)
      for (s_s& s : a.s_s) prepare_s_s(s, prep.settings.print.solid_solutions && prep.settings.print.all, driver);
    a.newly_defined = false;
  }
  expand_ranges(prep.entities.s_s_assemblages, driver);
  return OK;
}

namespace {

// Elements of a formula times coef (empty when it does not parse, after the
// parser's message).
elt_list elements_of(preparation& prep, const std::string& formula, double coef) {
  parse_context& ctx = prep.parse;
  ctx.elt_work.clear();
  ctx.paren_depth = 0;
  size_t cursor = 0;
  if (get_elts_in_species(prep.db, ctx, prep.driver, formula, cursor, coef) != OK) return {};
  return save_elt_work(ctx);
}

// The reactant of that name in kinetics n (names compared ignoring case).
const kinetic_reactant* tied_reactant(preparation& prep, int n, const std::string& name, const kinetics*& k) {
  k = prep.entities.kinetics_list.find(n);
  if (k == nullptr) return nullptr;
  for (const kinetic_reactant& r : k->components)
    if (compare_no_case(r.rate_name, name) == 0) return &r;
  return nullptr;
}

}  // namespace

int prepare_kinetics(preparation& prep) {
  Driver& driver = prep.driver;
  for (const auto& kp : prep.entities.kinetics_list)
    for (const kinetic_reactant& r : kp->components)
      for (const kinetic_name_coef& nc : r.list) {
        if (prep.db.find_phase(nc.name) != nullptr) continue;
        at_input_line at(prep, nc.line);
        // The formula's elements must be known when the reaction is summed.
        parse_context& ctx = prep.parse;
        ctx.elt_work.clear();
        ctx.paren_depth = 0;
        size_t cursor = 0;
        if (get_elts_in_species(prep.db, ctx, driver, nc.name, cursor, 1.0) != OK) {
          driver.input_error(c_format("Kinetic reactant %s: formula %s can not be read.", r.rate_name.c_str(),
                                      nc.name.c_str()));
          continue;
        }
        for (const elt_entry& e : ctx.elt_work)
          if (e.element->master == nullptr && e.element->primary == nullptr &&
              prep.db.find_master(e.element->name) == nullptr) {
            // A misspelled phase is read as a formula of unknown elements.
            std::string near = prep.db.nearest_phase_name(nc.name);
            if (near.empty()) near = prep.db.nearest_element_name(e.element->name);
            if (!near.empty()) driver.hint_next(near);
            driver.input_error(c_format("Element or phase not defined in database, %s.", e.element->name.c_str()));
          }
      }
  return OK;
}

namespace {

// The pure phase of that name (ignoring case) in equilibrium-phase assemblage
// n; `a` is null when there is no such assemblage.
const pure_phase* tied_pure_phase(preparation& prep, int n, const std::string& name, const pp_assemblage*& a) {
  a = prep.entities.pp_assemblages.find(n);
  if (a == nullptr) return nullptr;
  for (const pure_phase& pp : a->pure_phases)
    if (compare_no_case(pp.name, name) == 0) return &pp;
  return nullptr;
}

// The exchange master of a tied component's formula; false (with the input
// error) when the formula holds none.
bool find_exchange_master(Driver& driver, exchange_component& c) {
  c.master = nullptr;
  for (const elt_entry& e : c.formula_composition) {
    if (e.element == nullptr || e.element->master == nullptr) {
      driver.input_error(c_format("Master species not in data base for %s, skipping element.",
                                  e.element ? e.element->name.c_str() : ""));
      continue;
    }
    if (e.element->master->kind == SP_EXCHANGE) {
      c.master = e.element->master;
      return true;
    }
  }
  driver.input_error(c_format("Exchange formula does not contain an exchange master species, %s", c.formula.c_str()));
  return false;
}

}  // namespace

int prepare_exchange_phase_ties(preparation& prep) {
  Driver& driver = prep.driver;
  for (const auto& xp : prep.entities.exchangers) {
    exchange& x = *xp;
    if (!x.newly_defined || x.user_number < 0 || !x.tied_to_phases) continue;
    for (exchange_component& c : x.components) {
      if (c.tied_phase.empty()) continue;
      if (!find_exchange_master(driver, c)) continue;
      const pp_assemblage* a = nullptr;
      const pure_phase* pp = tied_pure_phase(prep, x.user_number, c.tied_phase, a);
      if (a == nullptr) {
        driver.input_error(c_format("Equilibrium_phases %d must be defined to use exchange related to mineral phase, %s",
                                    x.user_number, c.formula.c_str()));
        continue;
      }
      if (pp == nullptr) {
        driver.input_error(c_format("Mineral, %s, related to exchanger, %s, not found in Equilibrium_Phases %d",
                                    c.tied_phase.c_str(), c.formula.c_str(), x.user_number));
        continue;
      }
      c.tied_phase = pp->name;
      c.moles = pp->moles * c.tie_proportion;
      c.totals = elements_of(prep, c.formula, c.moles);
      // The sites are part of the phase: what they hold, apart from the
      // exchange element, must be in its formula.
      if (pp->phase == nullptr || !pp->phase->formula_elements) continue;
      const elt_list sites = elements_of(prep, c.formula, 1.0);  // uses the accumulator
      parse_context& ctx = prep.parse;
      ctx.elt_work.clear();
      add_elt_list_to_work(ctx, *pp->phase->formula_elements, 1.0);
      add_elt_list_to_work(ctx, sites, -c.tie_proportion);
      sort_elt_work(ctx);
      elt_list_combine(ctx, driver);
      for (const elt_entry& e : ctx.elt_work) {
        if (e.element == nullptr || e.coef >= 0) continue;
        if (e.element->master && e.element->master->kind == SP_EXCHANGE) continue;
        driver.input_error(c_format(
            "Stoichiometry of exchanger, %s * %g mol sites/mol phase,\n\tmust be a subset of the related phase %s, %s.",
            c.formula.c_str(), c.tie_proportion, pp->name.c_str(), pp->phase->formula.c_str()));
        break;
      }
    }
  }
  return OK;
}

int prepare_surface_phase_ties(preparation& prep) {
  Driver& driver = prep.driver;
  for (const auto& sp : prep.entities.surfaces) {
    surface& s = *sp;
    if (!s.newly_defined || s.user_number < 0 || !s.tied_to_phases) continue;
    for (surface_component& c : s.components) {
      if (c.tied_phase.empty()) continue;
      if (c.master == nullptr) {
        driver.input_error(
            c_format("Surface formula does not contain a surface master species, %s", c.formula.c_str()));
        continue;
      }
      const pp_assemblage* a = nullptr;
      const pure_phase* pp = tied_pure_phase(prep, s.user_number, c.tied_phase, a);
      if (a == nullptr) {
        driver.input_error(c_format("Equilibrium_phases %d must be defined to use surface related to mineral phase, %s",
                                    s.user_number, c.formula.c_str()));
        continue;
      }
      if (pp == nullptr) {
        driver.input_error(c_format("Mineral, %s, related to surface, %s, not found in Equilibrium_Phases %d",
                                    c.tied_phase.c_str(), c.formula.c_str(), s.user_number));
        continue;
      }
      c.tied_phase = pp->name;
      c.moles = pp->moles * c.tie_proportion;
      c.totals = elements_of(prep, c.formula, c.moles);
      if (c.charge >= 0 && static_cast<size_t>(c.charge) < s.charge.size())
        s.charge[static_cast<size_t>(c.charge)].grams = pp->moles;
    }
    // Every site of a charge record tied to a phase: uncharged masters, and
    // all sites together a part of the phase's formula.
    for (size_t k = 0; k < s.charge.size(); ++k) {
      const surface_component* tied = nullptr;
      for (const surface_component& c : s.components)
        if (c.charge == static_cast<int>(k) && !c.tied_phase.empty()) tied = &c;
      if (tied == nullptr) continue;
      const pp_assemblage* a = nullptr;
      const pure_phase* pp = tied_pure_phase(prep, s.user_number, tied->tied_phase, a);
      if (pp == nullptr || pp->phase == nullptr || !pp->phase->formula_elements) continue;
      parse_context& ctx = prep.parse;
      elt_list sites;
      bool charged = false;
      for (const surface_component& c : s.components) {
        if (c.charge != static_cast<int>(k) || c.master == nullptr) continue;
        if (c.master->species && c.master->species->z != 0) {
          driver.input_error(c_format(
              "Master species of surface, %s, must be uncharged if the number of sites is related to a phase.",
              c.master->species->name.c_str()));
          charged = true;
          continue;
        }
        ctx.elt_work.clear();
        add_elt_list_to_work(ctx, sites, 1.0);
        if (c.master->species && c.master->species->formula_elements)
          add_elt_list_to_work(ctx, *c.master->species->formula_elements, c.tie_proportion);
        sort_elt_work(ctx);
        elt_list_combine(ctx, driver);
        sites = save_elt_work(ctx);
      }
      if (charged) continue;
      ctx.elt_work.clear();
      add_elt_list_to_work(ctx, *pp->phase->formula_elements, 1.0);
      add_elt_list_to_work(ctx, sites, -1.0);
      sort_elt_work(ctx);
      elt_list_combine(ctx, driver);
      for (const elt_entry& e : ctx.elt_work) {
        if (e.element == nullptr || e.coef >= 0) continue;
        if (e.element->master && e.element->master->kind == SP_SURFACE) continue;
        driver.input_error(c_format(
            "Element %s in sum of surface sites,\n\tincluding %s * %g mol sites/mol phase,\n\texceeds stoichiometry "
            "in the related phase %s, %s.",
            e.element->name.c_str(), tied->formula.c_str(), tied->tie_proportion, pp->name.c_str(),
            pp->phase->formula.c_str()));
        break;
      }
    }
  }
  return OK;
}

int prepare_exchange_kinetic_ties(preparation& prep) {
  Driver& driver = prep.driver;
  for (const auto& xp : prep.entities.exchangers) {
    exchange& x = *xp;
    if (!x.newly_defined || x.user_number < 0 || !x.tied_to_kinetics) continue;
    for (exchange_component& c : x.components) {
      if (c.tied_rate.empty()) continue;
      if (!find_exchange_master(driver, c)) continue;
      const kinetics* k = nullptr;
      const kinetic_reactant* r = tied_reactant(prep, x.user_number, c.tied_rate, k);
      if (k == nullptr) {
        driver.input_error(c_format("Kinetics %d must be defined to use exchange related to kinetic reaction, %s",
                                    x.user_number, c.formula.c_str()));
        continue;
      }
      if (r == nullptr) {
        driver.input_error(c_format("Kinetic reaction, %s, related to exchanger, %s, not found in KINETICS %d",
                                    c.tied_rate.c_str(), c.formula.c_str(), x.user_number));
        continue;
      }
      c.tied_rate = r->rate_name;
      c.moles = r->m * c.tie_proportion;
      c.totals = elements_of(prep, c.formula, c.moles);
    }
  }
  return OK;
}

int prepare_surface_kinetic_ties(preparation& prep) {
  Driver& driver = prep.driver;
  for (const auto& sp : prep.entities.surfaces) {
    surface& s = *sp;
    if (!s.newly_defined || s.user_number < 0 || !s.tied_to_kinetics) continue;
    bool ok = true;
    for (surface_component& c : s.components) {
      if (c.tied_rate.empty()) continue;
      if (c.master == nullptr) {
        driver.input_error(
            c_format("Surface formula does not contain a surface master species, %s", c.formula.c_str()));
        ok = false;
        continue;
      }
      const kinetics* k = nullptr;
      const kinetic_reactant* r = tied_reactant(prep, s.user_number, c.tied_rate, k);
      if (k == nullptr) {
        driver.input_error(c_format("Kinetics %d must be defined to use surface related to kinetic reaction, %s",
                                    s.user_number, c.formula.c_str()));
        ok = false;
        continue;
      }
      if (r == nullptr) {
        driver.input_error(c_format("Kinetic reaction, %s, related to surface, %s, not found in Kinetics %d",
                                    c.tied_rate.c_str(), c.formula.c_str(), s.user_number));
        ok = false;
        continue;
      }
      c.tied_rate = r->rate_name;
      c.moles = r->m * c.tie_proportion;
      c.totals = elements_of(prep, c.formula, c.moles);
      if (c.charge >= 0 && static_cast<size_t>(c.charge) < s.charge.size()) s.charge[static_cast<size_t>(c.charge)].grams = r->m;
    }
    if (!ok) continue;

    // The sites leave with the reactant: the reactant's formula must hold
    // their aqueous elements (H and O included).
    const kinetics* k = prep.entities.kinetics_list.find(s.user_number);
    if (k == nullptr) continue;
    for (const kinetic_reactant& r : k->components) {
      parse_context& ctx = prep.parse;
      ctx.elt_work.clear();
      if (const phase* p = prep.db.find_phase(r.list.size() == 1 ? r.list[0].name : std::string());
          p && p->formula_elements) {
        add_elt_list_to_work(ctx, *p->formula_elements, 1.0);
      } else {
        for (const kinetic_name_coef& nc : r.list) {
          if (const phase* ph = prep.db.find_phase(nc.name); ph && ph->formula_elements) {
            add_elt_list_to_work(ctx, *ph->formula_elements, 1.0);
            continue;
          }
          ctx.paren_depth = 0;
          size_t cursor = 0;
          get_elts_in_species(prep.db, ctx, driver, nc.name, cursor, nc.coef);
        }
      }
      const elt_list reactant = save_elt_work(ctx);
      const surface_component* last = nullptr;
      ctx.elt_work.clear();
      for (const surface_component& c : s.components) {
        if (c.tied_rate.empty() || compare_no_case(c.tied_rate, r.rate_name) != 0) continue;
        add_elt_list_to_work(ctx, elements_of(prep, c.formula, 1.0), -c.tie_proportion);
        last = &c;
      }
      if (last == nullptr) continue;
      const elt_list sites = save_elt_work(ctx);
      for (const elt_entry& e : sites) {
        const master* m = e.element ? e.element->primary : nullptr;
        if (m == nullptr || !(m->kind == SP_AQUEOUS || m->species == prep.db.species_h_plus ||
                              m->species == prep.db.species_water))
          continue;
        auto in_reactant = std::find_if(reactant.begin(), reactant.end(),
                                        [&](const elt_entry& a) { return a.element == e.element; });
        const char* problem = nullptr;
        if (in_reactant == reactant.end()) problem = "Element %s is not present in reactant formula.";
        else if (std::fabs(in_reactant->coef) < std::fabs(e.coef))
          problem = "Coefficient of element %s in surface exceeds amount present in reactant formula.";
        if (problem == nullptr) continue;
        driver.input_error(
            c_format("Stoichiometry of surface, %s * %g mol sites/mol reactant,\n\tmust be a subset of the formula "
                     "defined for the related reactant %s.\n\t",
                     last->formula.c_str(), last->tie_proportion, r.rate_name.c_str()) +
            c_format(problem, e.element->name.c_str()));
      }
    }
  }
  return OK;
}

int prepare_definitions(preparation& prep) {
  Driver& driver = prep.driver;
  ChemDatabase& db = prep.db;
  entity_store& entities = prep.entities;

  register_reaction_elements(prep);

  // Definitions that did not change since they were last prepared are as
  // that preparation left them; its index is current.
  const bool prepared = db.prepared_definitions == db.definitions_revision() && db.master_links() != nullptr &&
                        db.candidates.current_for(db);
  if (!prepared) {
    db.sort_species();
    db.sort_masters();
    db.sort_elements();
    db.sort_phases();
  }

  entities.pp_assemblages.sort();
  entities.s_s_assemblages.sort();
  entities.exchangers.sort();
  entities.surfaces.sort();
  entities.mixes.sort();
  entities.gas_phases.sort();
  entities.kinetics_list.sort();

  if (!prepared) {
    prepare_species(prep);
    prepare_phases(prep);
  }
  link_surface_masters(prep);
  check_pitzer_species(prep);
  check_pitzer_surfaces(prep);

  prepare_gas_phases(prep);
  prepare_pp_assemblages(prep);
  prepare_s_s_assemblages(prep);
  prepare_kinetics(prep);
  prepare_exchange_phase_ties(prep);
  prepare_exchange_kinetic_ties(prep);
  prepare_surface_phase_ties(prep);
  prepare_surface_kinetic_ties(prep);

  double water_weight = 0;
  if (formula_weight(db, prep.parse, driver, "H2O", water_weight) == OK) db.water_gfw = water_weight * 0.001;

  return OK;
}

int index_definitions(preparation& prep) {
  Driver& driver = prep.driver;
  ChemDatabase& db = prep.db;
  entity_store& entities = prep.entities;
  const bool prepared = db.prepared_definitions == db.definitions_revision() && db.master_links() != nullptr &&
                        db.candidates.current_for(db);

  expand_ranges(entities.irrevs, driver);
  expand_ranges(entities.kinetics_list, driver);
  expand_ranges(entities.temperatures, driver);

  // Every link is set: the calculations read the masters' relations from here.
  if (!prepared || db.master_links() == nullptr || !db.candidates.current_for(db)) {
    db.index_masters();
    build_model_candidates(db, prep.parse);
    db.prepared_definitions = db.definitions_revision();
  }
  return OK;
}

void stop_for_input_errors(Driver& driver) {
  driver.log_stream.print("%s\n", TERMINATING);
  driver.log_stream.flush();
  driver.report_error(TERMINATING, FATAL);
}


}  // namespace velquar
