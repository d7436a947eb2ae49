// The unknowns of a calculation: one per analytical total, the special
// unknowns (ionic strength, water activity, charge, hydrogen, oxygen) and one
// per phase, site type, charge, gas phase and solid-solution component.
#include <cmath>

#include "chem/utilities.h"
#include "base/keywords.h"
#include "chem/work_reaction.h"
#include "base/cformat.h"
#include "model/build.h"

namespace velquar {

namespace {

// The number is taken before the push, so it is the position the new unknown gets in the list.
// Callers fill in masters, moles and the model's special pointers themselves.
unknown& add_unknown(Model& model, int kind, const std::string& description) {
  auto u = std::make_unique<unknown>();
  u->kind = kind;
  u->description = description;
  u->number = model.count_unknowns();
  model.unknowns.push_back(std::move(u));
  return *model.unknowns.back();
}

bool is_reaction_state(const model_build& build) { return build.calc_state > STATE_INITIAL_GAS; }

std::string first_word(const std::string& text) {
  std::string word;
  size_t cursor = 0;
  take_token(word, text, cursor);
  return word;
}

// An entry that a build leaves out without a message: an amount of 0 or
// less, or a total held to no constraint of less than MIN_TOTAL in
// magnitude (entries for pH and pe always take part, and so does a negative
// alkalinity from MIN_TOTAL on).
bool silently_skipped(const concentration& conc) {
  const std::string& name = conc.description;
  if (name == "H(1)" || name == "E") return false;
  const bool alkalinity = compare_lowered(std::string_view(name).substr(0, 3), "alk") == 0;
  if (conc.moles <= 0 && !(alkalinity && conc.moles < 0)) return true;
  return conc.constraint_name.empty() && std::fabs(conc.moles) < MIN_TOTAL;
}

// Callers pass the word in lower case. The bound adds to i instead of subtracting the sizes, which
// would wrap around for a text shorter than the word.
bool contains_lowered(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (compare_lowered(text.substr(i, word.size()), word) == 0) return true;
  return false;
}

// Compares exactly and in order, without tolerance. A reaction with the same terms in another
// order counts as different, which costs a rebuild but cannot keep lists that do not fit.
bool same_reaction(const reaction& a, const reaction& b) {
  if (a.log_k != b.log_k || a.terms.size() != b.terms.size()) return false;
  for (size_t i = 0; i < a.terms.size(); ++i)
    if (a.terms[i].species != b.terms[i].species || a.terms[i].coef != b.terms[i].coef) return false;
  return true;
}

// TRUE when the unknowns and equation lists built for the last initial
// solution are those that a build for this one would make: the same
// entries (element, constraint, redox couple) in the same order, leaving
// out the same empty ones, and nothing that the build reports. The entries'
// amounts are converted already.
bool initial_solution_fits(const model_build& build) {
  Model& model = build.model;
  const solution& soln = *model.solution;
  if (model.built_for_state != STATE_INITIAL_SOLUTION || build.calc_state != STATE_INITIAL_SOLUTION ||
      model.unknowns.empty() || build.debug_prep || build.report.input_errors() > 0)
    return false;
  if (model.exchange || model.surface || model.pp_assemblage || model.gas_phase || model.s_s_assemblage) return false;
  // pH adjusted to an alkalinity is announced by every build.
  if (model.unknown_alkalinity && model.unknown_ph == model.unknown_alkalinity) return false;
  if (soln.redox_couples.empty()) {
    // The build's default couple: pe, with the reaction of the electron.
    const species* e = build.db.species_electron;
    if (model.couples.size() != 1 || model.couples[0].name != "pe") return false;
    if (e && e->read_reaction ? !same_reaction(model.couples[0].read_reaction, *e->read_reaction)
                              : !model.couples[0].read_reaction.terms.empty())
      return false;
  } else {
    if (soln.redox_couples.size() != model.couples.size()) return false;
    for (size_t i = 0; i < model.couples.size(); ++i)
      if (soln.redox_couples[i].name != model.couples[i].name ||
          !same_reaction(soln.redox_couples[i].read_reaction, model.couples[i].read_reaction))
        return false;
  }
  int default_couple = soln.default_couple;
  if (default_couple < 0 || default_couple >= static_cast<int>(model.couples.size())) default_couple = 0;
  if (default_couple != model.default_couple) return false;
  size_t i = 0;
  for (const concentration& conc : soln.totals) {
    if (silently_skipped(conc)) continue;
    if (i >= model.unknowns.size()) return false;
    const unknown& u = *model.unknowns[i++];
    if (u.description != conc.description || u.masters.empty()) return false;
    if (u.kind != UNKNOWN_MASS_BALANCE && u.kind != UNKNOWN_ALKALINITY && u.kind != UNKNOWN_CHARGE_BALANCE &&
        u.kind != UNKNOWN_PHASE_BOUNDARY)
      return false;
    if (conc.constraint_name.empty()) {
      if (u.kind == UNKNOWN_CHARGE_BALANCE || u.kind == UNKNOWN_PHASE_BOUNDARY) return false;
    } else if (contains_lowered(conc.constraint_name, "charge")) {
      if (u.kind != UNKNOWN_CHARGE_BALANCE) return false;
    } else if (u.kind != UNKNOWN_PHASE_BOUNDARY || u.phase != build.db.find_phase(conc.constraint_name)) {
      return false;
    }
    const int redox = conc.couple_index >= 0 && conc.couple_index < static_cast<int>(model.couples.size())
                          ? conc.couple_index
                          : model.default_couple;
    if (model.state(*u.masters[0]).redox_couple != redox) return false;
  }
  // The ionic strength and the activity of water follow the entries.
  return i + 2 == model.unknowns.size() && model.unknowns[i]->kind == UNKNOWN_IONIC_STRENGTH;
}

// Points the kept unknowns at this solution's entries and takes their
// amounts, as a build would.
void refit_initial_solution(const model_build& build) {
  Model& model = build.model;
  solution& soln = *model.solution;
  size_t i = 0;
  for (concentration& conc : soln.totals) {
    conc.skip = silently_skipped(conc);
    if (conc.skip) continue;
    unknown& u = *model.unknowns[i++];
    u.concentration = &conc;
    u.moles = conc.moles;
    if (u.kind == UNKNOWN_CHARGE_BALANCE && model.unknown_ph == &u) u.moles = soln.cb;
    if (u.kind == UNKNOWN_PHASE_BOUNDARY) {
      u.si = conc.target_si;
      conc.phase = u.phase;
      model.values[static_cast<size_t>(model.si_value_index(u))] = u.si;
    }
  }
  model.model_species_list = model.built_species_list;
}

}  // namespace

void free_model_arrays(Model& model) {
  model.unknowns.clear();
  model.unknown_first = model.unknown_mu = model.unknown_ah2o = model.unknown_mass_h =
      model.unknown_mass_o = model.unknown_charge_balance = model.unknown_ph = model.unknown_pe =
          model.unknown_alkalinity = model.unknown_carbon = model.unknown_first_phase_boundary =
              model.unknown_first_pure_phase = model.unknown_first_surface = model.unknown_gas =
                  model.unknown_first_s_s = nullptr;
  model.clear_lists();
  // A copied model relinks these to its own unknowns: none may outlive them.
  for (master_state& m : model.master_states) m.unknown = nullptr;
}

void clear_model(const model_build& build) {
  Model& model = build.model;
  const ChemDatabase& db = build.db;
  free_model_arrays(model);
  // A species is in a model only where the list building set it, and it
  // marks each one it sets: the marked are cleared, not every record.
  for (int number : model.species_marked_in)
    if (static_cast<size_t>(number) < model.species_states.size())
      model.species_states[static_cast<size_t>(number)].in = FALSE;
  model.couples = model.solution->redox_couples;
  model.default_couple = model.solution->default_couple;
  if (model.couples.empty()) {
    model.couples.push_back(redox_couple{"pe", reaction{}});
    if (db.species_electron && db.species_electron->read_reaction)
      model.couples[0].read_reaction = *db.species_electron->read_reaction;
    model.default_couple = 0;
  }
  if (model.default_couple < 0 || model.default_couple >= static_cast<int>(model.couples.size()))
    model.default_couple = 0;
  for (const master* m : db.masters()) {
    master_state& state = model.state(*m);
    state.in = FALSE;
    state.unknown = nullptr;
    state.redox_couple = model.default_couple;
    set_model_reaction(state.model_reaction, m->primary_reaction.get());
  }
  bool initial = build.calc_state == STATE_INITIAL_SOLUTION;
  for (const species* s : {db.species_water, db.species_h_plus}) {
    if (s == nullptr) continue;
    const master* m = initial ? s->secondary : s->primary;
    if (m != nullptr) model.state(*m).in = TRUE;
  }
  if (db.species_electron && db.species_electron->primary) model.state(*db.species_electron->primary).in = TRUE;
}

std::vector<const master*> masters_for_total(const model_build& build, const std::string& text, const master* m) {
  std::vector<const master*> list;
  const auto masters = build.db.masters();
  size_t next = static_cast<size_t>(m->number) + 1;
  std::string prefix = m->element->name + "(";
  bool has_valence_states = m->is_primary && next < masters.size() &&
                            masters[next]->element->name.compare(0, prefix.size(), prefix) == 0;
  if (has_valence_states) {
    if (m->species == nullptr || m->species->secondary == nullptr) {
      build.report.input_error(c_format(
          "Master species for valence states of element %s are not correct.\n\tPossibly related "
          "to master species for %s.",
          m->element->name.c_str(), m->species ? m->species->name.c_str() : ""));
      list.push_back(m);
      return list;
    }
    list.push_back(m->species->secondary);
    for (size_t i = next; i < masters.size(); ++i) {
      const master* v = masters[i];
      if (v->element->name.compare(0, prefix.size(), prefix) != 0) break;
      if (v == m->species->secondary) continue;
      if (v->species != nullptr && v->species->primary != nullptr) continue;
      list.push_back(v);
    }
    return list;
  }
  list.push_back(m);
  std::string word;
  size_t cursor = 0;
  take_token(word, text, cursor);
  while (take_token(word, text, cursor) != TOKEN_EMPTY)
    if (const master* other = build.db.find_master(word)) list.push_back(other);
  return list;
}

void mark_masters(const model_build& build, const std::vector<const master*>& masters, int redox_couple) {
  Model& model = build.model;
  const ChemDatabase& db = build.db;
  if (masters.empty()) return;
  const master* first = masters[0];
  for (size_t i = 0; i < masters.size(); ++i) {
    const master* m = masters[i];
    master_state& state = model.state(*m);
    if (db.species_water && m == db.species_water->secondary) {
      build.report.input_error(
          "Can not enter concentration data for O(-2),\n\tdissolved oxygen is O(0),\n\tfor mass "
          "of water, use -water identifier.");
      continue;
    }
    bool special = (db.species_electron && m->species == db.species_electron) ||
                   (db.species_h_plus && m->species == db.species_h_plus);
    if (state.in != FALSE && !special) {
      build.report.input_error(c_format("Analytical data entered twice for %s.", m->element->name.c_str()));
      continue;
    }
    if (i == 0) {
      state.in = TRUE;
      if (m->species && m->species->primary == nullptr && m->species->secondary_reaction)
        set_model_reaction(state.model_reaction, m->species->secondary_reaction.get());
    } else {
      state.in = IN_REWRITTEN;
      if (first->species && first->species->primary == nullptr) {
        if (rewrite_master_to_master(build, *m, *first) == OK)
          set_model_reaction(state.model_reaction, work_to_reaction(build.parse).get());
      }
    }
    state.redox_couple = redox_couple;
  }
}

int build_solution_unknowns(const model_build& build) {
  Model& model = build.model;
  Reporter& report = build.report;
  const ChemDatabase& db = build.db;
  solution& soln = *model.solution;
  for (concentration& conc : soln.totals) {
    conc.skip = false;
    const std::string& name = conc.description;
    if (silently_skipped(conc)) {
      conc.skip = true;
      continue;
    }
    std::string word = first_word(name);
    const master* m = db.find_master(word);
    if (m == nullptr) {
      // A misspelled element, or a keyword read as one inside the block.
      std::string near = db.nearest_element_name(word);
      if (near.empty()) near = nearest_keyword(word);
      if (!near.empty()) report.hint_next(near);
      report.report_warning(c_format("Master species not in data base for %s, skipping element.", word.c_str()));
      conc.skip = true;
      continue;
    }
    if (m->kind != SP_AQUEOUS) {
      report.report_warning(c_format("Only aqueous concentrations are allowed in solution data, ignoring %s.",
                                     name.c_str()));
      conc.skip = true;
      continue;
    }
    unknown& u = add_unknown(model, UNKNOWN_MASS_BALANCE, name);
    u.masters = masters_for_total(build, name, m);
    const int redox = conc.couple_index >= 0 && conc.couple_index < static_cast<int>(model.couples.size())
                          ? conc.couple_index
                          : model.default_couple;
    mark_masters(build, u.masters, redox);
    u.concentration = &conc;
    u.moles = conc.moles;
    for (const master* mm : u.masters) model.state(*mm).unknown = &u;

    if (contains_lowered(word, "alk")) {
      u.kind = UNKNOWN_ALKALINITY;
      if (model.unknown_alkalinity) report.input_error("Alkalinity entered more than once.");
      model.unknown_alkalinity = &u;
    } else if (compare_lowered(word, "c") == 0 || compare_lowered(word, "c(4)") == 0) {
      if (model.unknown_carbon) report.input_error("Carbon entered more than once.");
      model.unknown_carbon = &u;
    } else if (compare_lowered(word, "h(1)") == 0) {
      if (model.unknown_ph) report.input_error("pH entered more than once.");
      model.unknown_ph = &u;
    } else if (compare_lowered(word, "e") == 0) {
      if (model.unknown_pe) report.input_error("pe entered more than once.");
      model.unknown_pe = &u;
    }
    if (!conc.constraint_name.empty()) {
      if (contains_lowered(conc.constraint_name, "charge")) {
        u.kind = UNKNOWN_CHARGE_BALANCE;
        if (model.unknown_charge_balance)
          report.input_error("Charge balance specified for more than one species.");
        model.unknown_charge_balance = &u;
        if (model.unknown_ph == &u) u.moles = soln.cb;
      } else {
        const phase* p = db.find_phase(conc.constraint_name);
        if (p == nullptr) {
          if (std::string near = db.nearest_phase_name(conc.constraint_name); !near.empty()) report.hint_next(near);
          report.input_error(c_format("Expected a mineral name, %s.", conc.constraint_name.c_str()));
        } else {
          u.kind = UNKNOWN_PHASE_BOUNDARY;
          u.phase = p;
          u.si = conc.target_si;
          conc.phase = p;
          if (model.unknown_first_phase_boundary == nullptr) model.unknown_first_phase_boundary = &u;
        }
      }
    }
  }
  if (!model.unknowns.empty()) model.unknown_first = model.unknowns.front().get();

  unknown* alk = model.unknown_alkalinity;
  if (alk != nullptr && !alk->masters.empty()) {
    if (model.unknown_carbon == nullptr) {
      const master* valence = nullptr;
      for (const master* m : db.masters())
        if (m != alk->masters[0] && m->species == alk->masters[0]->species && !m->is_primary) {
          valence = m;
          break;
        }
      if (valence == nullptr) {
        report.input_error(
            "Error in definition of Alkalinity in SOLUTION_MASTER_SPECIES and SOLUTION_SPECIES.\n\t"
            "Alkalinity master species should be same as master species for C(4).");
      } else {
        model.state(*valence).in = TRUE;
        model.state(*valence).unknown = alk;
      }
    } else if (model.unknown_ph != nullptr) {
      report.input_error(
          "pH adjustment is needed for alkalinity but charge balance or a phase boundary was also "
          "specified.");
    } else {
      report.output("\npH will be adjusted to obtain desired alkalinity.\n\n");
      model.unknown_ph = alk;
      const master* h1 = db.species_h_plus ? db.species_h_plus->secondary : nullptr;
      if (h1 != nullptr) {
        alk->masters[0] = h1;
        model.state(*h1).in = TRUE;
        model.state(*h1).unknown = alk;
      }
      alk->description = "H(1)";
    }
  }

  unknown& mu = add_unknown(model, UNKNOWN_IONIC_STRENGTH, "Mu");
  model.unknown_mu = &mu;
  unknown& ah2o = add_unknown(model, UNKNOWN_WATER_ACTIVITY, "A(H2O)");
  model.unknown_ah2o = &ah2o;
  if (db.species_water && db.species_water->primary) ah2o.masters.push_back(db.species_water->primary);

  if (is_reaction_state(build)) {
    unknown& ph = add_unknown(model, UNKNOWN_CHARGE_BALANCE, "pH");
    ph.moles = soln.cb;
    if (db.species_h_plus && db.species_h_plus->primary) {
      ph.masters.push_back(db.species_h_plus->primary);
      model.state(*db.species_h_plus->primary).unknown = &ph;
    }
    model.unknown_charge_balance = model.unknown_ph = &ph;
    unknown& h = add_unknown(model, UNKNOWN_MASS_HYDROGEN, "Hydrogen");
    h.moles = soln.total_hydrogen - 2 * soln.total_oxygen;
    if (db.species_electron && db.species_electron->primary) {
      h.masters.push_back(db.species_electron->primary);
      model.state(*db.species_electron->primary).unknown = &h;
    }
    model.unknown_mass_h = model.unknown_pe = &h;
    unknown& o = add_unknown(model, UNKNOWN_MASS_OXYGEN, "Oxygen");
    o.moles = soln.total_oxygen;
    if (db.species_water && db.species_water->primary) {
      o.masters.push_back(db.species_water->primary);
      model.state(*db.species_water->primary).unknown = &o;
    }
    model.unknown_mass_o = &o;
  }

  if (model.unknown_ph && model.unknown_ph == model.unknown_charge_balance && alk != nullptr)
    report.input_error("pH adustment can not attain charge balance when alkalinity is fixed.");
  if (alk != nullptr && (alk->kind == UNKNOWN_CHARGE_BALANCE || alk->kind == UNKNOWN_PHASE_BOUNDARY))
    report.input_error("Alkalinity can not be used with charge balance or solution phase boundary constraints.");
  return OK;
}

int build_exchange_unknowns(const model_build& build) {
  Model& model = build.model;
  if (model.exchange == nullptr) return OK;
  for (exchange_component& c : model.exchange->components) {
    for (const elt_entry& e : c.totals) {
      const master* m = e.element ? e.element->master : nullptr;
      if (m == nullptr) {
        build.report.input_error(c_format("Master species not in data base for %s, skipping element.",
                                          e.element ? e.element->name.c_str() : ""));
        continue;
      }
      if (m->kind != SP_EXCHANGE) continue;
      master_state& state = model.state(*m);
      if (state.in != FALSE && state.unknown != nullptr) {
        state.unknown->moles += e.coef;
        continue;
      }
      unknown& u = add_unknown(model, UNKNOWN_EXCHANGE, e.element->name);
      u.exchange_component = &c;
      u.moles = e.coef;
      u.masters.push_back(m);
      state.in = TRUE;
      state.unknown = &u;
    }
  }
  return OK;
}

int build_surface_unknowns(const model_build& build) {
  Model& model = build.model;
  if (model.surface == nullptr) return OK;
  surface& surf = *model.surface;
  for (surface_component& c : surf.components) {
    for (const elt_entry& e : c.totals) {
      const master* m = e.element ? e.element->master : nullptr;
      if (m == nullptr) {
        build.report.report_warning(c_format("Master species not in data base for %s, skipping element.",
                                             e.element ? e.element->name.c_str() : ""));
        continue;
      }
      if (m->kind != SP_SURFACE) continue;
      if (model.in(*m) != FALSE) {
        build.report.input_error(c_format("Analytical data entered twice for %s.", m->element->name.c_str()));
        continue;
      }
      c.master = m;
      unknown& u = add_unknown(model, UNKNOWN_SURFACE, e.element->name);
      u.surface_component = &c;
      u.moles = e.coef;
      u.masters.push_back(m);
      model.state(*m).in = TRUE;
      model.state(*m).unknown = &u;
      if (model.unknown_first_surface == nullptr) model.unknown_first_surface = &u;
      if (!surf.electrostatic) continue;
      // One charge-potential unknown per surface name, shared by its site types.
      const std::string prefix = e.element->name.substr(0, e.element->name.find('_'));
      const std::string name = prefix + "_CB";
      for (const auto& other : model.unknowns)
        if (other->kind == UNKNOWN_SURFACE_CHARGE && other->description == name) u.charge_unknown = other.get();
      if (u.charge_unknown != nullptr) continue;
      const master* psi = build.db.find_master_exact(prefix + "_psi");
      if (psi == nullptr || c.charge < 0 || c.charge >= static_cast<int>(surf.charge.size())) {
        build.report.input_error(c_format("No potential master species found for surface %s.", prefix.c_str()));
        continue;
      }
      surface_charge& charge = surf.charge[static_cast<size_t>(c.charge)];
      unknown& cu = add_unknown(model, UNKNOWN_SURFACE_CHARGE, name);
      cu.masters.push_back(psi);
      model.state(*psi).in = TRUE;
      model.state(*psi).unknown = &cu;
      charge.potential_master = psi;
      cu.surface_charge = &charge;
      cu.related_moles = charge.grams;
      cu.mass_water = charge.mass_water;
      cu.moles = 0;
      cu.surface_component = &c;
      // `u` stays valid: the unknowns are owned through unique_ptr.
      u.charge_unknown = &cu;
    }
  }
  return OK;
}

int build_pure_phase_unknowns(Model& model) {
  if (model.pp_assemblage == nullptr) return OK;
  for (pure_phase& pp : model.pp_assemblage->pure_phases) {
    unknown& u = add_unknown(model, UNKNOWN_PURE_PHASE, pp.name);
    u.moles = pp.moles;
    u.phase = pp.phase;
    u.si = pp.si;
    u.delta = pp.delta;
    u.pure_phase = &pp;
    u.dissolve_only = pp.dissolve_only;
    if (model.unknown_first_pure_phase == nullptr) model.unknown_first_pure_phase = &u;
  }
  return OK;
}

int build_gas_phase_unknowns(Model& model) {
  if (model.gas_phase == nullptr) return OK;
  unknown& u = add_unknown(model, UNKNOWN_GAS_MOLES, "gas moles");
  double moles = 0;
  for (const gas_component& c : model.gas_phase->components) moles += c.moles;
  u.moles = moles > 0 ? moles : 1e-25;
  u.ln_moles = std::log(u.moles);
  u.gas_phase = model.gas_phase;
  model.unknown_gas = &u;
  return OK;
}

bool model_unchanged(const model_build& build) {
  Model& model = build.model;
  if (model.new_model_requested) {
    model.new_model_requested = false;
    model.same_temperature = false;
    return false;
  }
  model.same_temperature = std::fabs(model.solution->temp_c - model.last_model_temp_c) < 0.05;
  const ChemDatabase& db = build.db;
  std::optional<master_index> scratch;
  for (const master_row& m : links_of(db, scratch).rows) {
    if ((db.species_h_plus && m.species == db.species_h_plus) || (db.species_water && m.species == db.species_water))
      continue;
    const master_state& state = model.master_states[m.number];
    // Whether the element is in the model at all (MIN_TOTAL) must match;
    // a model is kept only for totals above 1e-25.
    const bool in_last = state.in_last_model == TRUE;
    if ((state.total > 1e-25) != in_last || (state.total >= MIN_TOTAL) != in_last) return false;
  }
  // The entities compared in place with what remember_model kept.
  const size_t n_pure = model.pp_assemblage ? model.pp_assemblage->pure_phases.size() : 0;
  if (n_pure != model.last_pure_phases.size() || n_pure != model.last_alternative_formulas.size() ||
      n_pure != model.last_si.size())
    return false;
  for (size_t i = 0; i < n_pure; ++i) {
    const pure_phase& pp = model.pp_assemblage->pure_phases[i];
    if (pp.phase != model.last_pure_phases[i] || pp.alternative_formula != model.last_alternative_formulas[i] ||
        pp.si != model.last_si[i])
      return false;
  }
  const size_t n_gas = model.gas_phase ? model.gas_phase->components.size() : 0;
  if (n_gas != model.last_gas_phases.size()) return false;
  for (size_t i = 0; i < n_gas; ++i)
    if (model.gas_phase->components[i].phase != model.last_gas_phases[i]) return false;
  const size_t n_s_s = model.s_s_assemblage ? model.s_s_assemblage->s_s.size() : 0;
  if (n_s_s != model.last_s_s_names.size()) return false;
  for (size_t i = 0; i < n_s_s; ++i)
    if (s_s_signature(model.s_s_assemblage->s_s[i]) != model.last_s_s_names[i]) return false;
  return true;
}

void remember_model(const model_build& build) {
  Model& model = build.model;
  model.last_model_temp_c = model.temp_c;
  for (const master* m : build.db.masters()) model.state(*m).in_last_model = FALSE;
  for (const master* m : build.db.masters()) {
    // An aqueous element below MIN_TOTAL was left out of the model.
    const double floor = m->kind == SP_AQUEOUS ? MIN_TOTAL : 0;
    if (!(model.total(*m) > 0) || model.total(*m) < floor) continue;
    if (m->is_primary) model.state(*m).in_last_model = TRUE;
    else if (m->element && m->element->primary) model.state(*m->element->primary).in_last_model = TRUE;
  }
  model.last_pure_phases.clear();
  model.last_alternative_formulas.clear();
  model.last_si.clear();
  if (model.pp_assemblage)
    for (const pure_phase& pp : model.pp_assemblage->pure_phases) {
      model.last_pure_phases.push_back(pp.phase);
      model.last_alternative_formulas.push_back(pp.alternative_formula);
      model.last_si.push_back(pp.si);
    }
  model.last_gas_phases.clear();
  if (model.gas_phase)
    for (const gas_component& g : model.gas_phase->components) model.last_gas_phases.push_back(g.phase);
  model.last_s_s_names.clear();
  if (model.s_s_assemblage)
    for (const s_s& s : model.s_s_assemblage->s_s) model.last_s_s_names.push_back(s_s_signature(s));
}

void refresh_unknowns(const model_build& build) {
  Model& model = build.model;
  const ChemDatabase& db = build.db;
  std::optional<master_index> scratch;
  for (const master_row& row : links_of(db, scratch).rows) {
    const double total = model.master_states[row.number].total;
    if (total <= 0 || row.kind == SP_SURFACE_POTENTIAL) continue;
    const species* s = row.species;
    if (s == db.species_electron || s == db.species_h_plus || s == db.species_water ||
        s == db.species_h2 || s == db.species_o2)
      continue;
    const master* m = row.record;
    unknown* u = model.unknown_of(*m);
    if (u == nullptr && s && s->secondary) u = model.unknown_of(*s->secondary);
    if (u != nullptr) u->moles = total;
  }
  solution& soln = *model.solution;
  for (const auto& u : model.unknowns) u->concentration = nullptr;  // the totals were rebuilt
  if (model.unknown_ph) model.unknown_ph->moles = soln.cb;
  if (model.unknown_mass_h) model.unknown_mass_h->moles = soln.total_hydrogen - 2 * soln.total_oxygen;
  if (model.unknown_mass_o) model.unknown_mass_o->moles = soln.total_oxygen;
  if (model.exchange) {
    // Exchange unknowns follow the components of the exchanger in order.
    size_t i = 0;
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_EXCHANGE) continue;
      while (i < model.exchange->components.size()) {
        exchange_component& c = model.exchange->components[i++];
        bool has_master = false;
        for (const elt_entry& e : c.totals)
          if (e.element && e.element->master == u->masters[0]) has_master = true;
        if (has_master) {
          u->exchange_component = &c;
          break;
        }
      }
    }
  }
  if (model.surface) {
    // Sites and charges follow the current surface, matched by their masters.
    surface& surf = *model.surface;
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_SURFACE && u->kind != UNKNOWN_SURFACE_CHARGE) continue;
      if (u->masters.empty()) continue;
      if (u->kind == UNKNOWN_SURFACE) {
        for (surface_component& c : surf.components)
          if (c.master == u->masters[0]) u->surface_component = &c;
        continue;
      }
      for (surface_charge& c : surf.charge) {
        if (c.name + "_psi" != u->masters[0]->element->name) continue;
        c.potential_master = u->masters[0];
        u->surface_charge = &c;
        u->related_moles = c.grams;
        u->mass_water = c.mass_water;
      }
      for (surface_component& c : surf.components)
        if (u->surface_charge && c.charge >= 0 && c.charge < static_cast<int>(surf.charge.size()) &&
            &surf.charge[static_cast<size_t>(c.charge)] == u->surface_charge) {
          u->surface_component = &c;
          break;
        }
    }
  }
  if (model.pp_assemblage) {
    size_t i = 0;
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_PURE_PHASE || i >= model.pp_assemblage->pure_phases.size()) continue;
      pure_phase& pp = model.pp_assemblage->pure_phases[i++];
      // As a model built anew takes them: the amount dissolved in advance
      // (delta) stays with the phase, for the change of moles reported.
      u->moles = pp.moles;
      u->delta = pp.delta;
      u->dissolve_only = pp.dissolve_only;
      u->pure_phase = &pp;
    }
  }
  if (model.unknown_gas && model.gas_phase) {
    unknown& u = *model.unknown_gas;
    double moles = 0;
    for (const gas_component& c : model.gas_phase->components) moles += c.moles;
    u.moles = moles > 0 ? moles : 1e-25;
    u.ln_moles = std::log(u.moles);
    u.gas_phase = model.gas_phase;
  }
  refresh_s_s_unknowns(model);
}

int prepare_model(const model_build& build) {
  Model& model = build.model;
  Reporter& report = build.report;
  model.size_for(build.db);
  if (model.solution == nullptr) report.report_error("Solution needed for calculation not found, stopping.", FATAL);
  model.description = model.solution->description;
  bool reuse = is_reaction_state(build) && !model.unknowns.empty() && model_unchanged(build);
  // Lists built with or without the diffuse-layer terms serve only the same kind of surface.
  if (reuse && (model.dl_charges > 0) != model.diffuse_layer_on) reuse = false;
  // A model built now is the new model asked for (also when there was no
  // model to compare with): the next calculation may keep it.
  if (!reuse) model.new_model_requested = false;
  if (!is_reaction_state(build)) model.new_model_requested = true;
  model.same_model = reuse;
  // Consecutive initial solutions of the same composition keep the model.
  const bool initial_solution = build.calc_state == STATE_INITIAL_SOLUTION;
  if (!reuse && initial_solution) {
    convert_solution_units(build.db, build.parse, report, *model.solution, model.mass_water_aq);
    if (initial_solution_fits(build)) {
      refit_initial_solution(build);
      model.same_model = true;
      return OK;
    }
  }
  if (reuse) {
    refresh_unknowns(build);
    // The sums of the totals run over the species in the order of the build,
    // never in one that printing the last calculation left (sorted by its
    // molalities): a kept model sums as a model built anew does. (After a
    // change of basis the list is that of the new basis.)
    if (model.built_for_state == build.calc_state) model.model_species_list = model.built_species_list;
  } else {
    clear_model(build);
    model.same_temperature = false;
    size_t size = model.solution->totals.size() + 5 + 1 +
                  (model.pp_assemblage ? model.pp_assemblage->pure_phases.size() : 0) +
                  (model.gas_phase ? 1 : 0);
    if (model.exchange)
      for (const exchange_component& c : model.exchange->components) size += c.totals.size();
    if (model.surface) size += model.surface->components.size() + model.surface->charge.size();
    if (model.s_s_assemblage)
      for (const s_s& s : model.s_s_assemblage->s_s) size += s.components.size();
    model.unknowns.reserve(size);
    build_solution_unknowns(build);
    build_exchange_unknowns(build);
    build_surface_unknowns(build);
    build_pure_phase_unknowns(model);
    build_gas_phase_unknowns(model);
    build_s_s_unknowns(model);
    build_related_surface_unknowns(model);
    build_redox_couples(build);
    if (report.input_errors() > 0) report.report_error("Program terminating due to input errors.", FATAL);
    model.size_unknown_values();
    assemble_model_lists(build);
    model.built_for_state = build.calc_state;
    model.built_species_list = model.model_species_list;
  }
  if (report.input_errors() > 0) report.report_error("Program stopping due to input errors.", FATAL);
  return OK;
}

}  // namespace velquar
