// The mass-action, mass-balance and Jacobian lists of the model: every
// equation compiled into sums over addresses, replayed by the solver.
#include <algorithm>
#include <cmath>

#include "chem/log_k.h"
#include "chem/notation.h"
#include "chem/utilities.h"
#include "chem/work_reaction.h"
#include "base/cformat.h"
#include "run/run.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr int MAX_REWRITE_PASSES = 10;

void clear_work(Run& run) {
  run.parse.work_reaction.terms.clear();
  run.parse.work_reaction.log_k_data.fill(0.0);
}

bool is_reaction_state(const Run& run) { return run.driver.calc_state > STATE_INITIAL_GAS; }

void add_mass_balance_term(Model& model, const double* source, double* target, double coef) {
  if (equal_within(coef, 1.0, 1e-9)) model.mb_unit.push_back({source, target});
  else model.mb_weighted.push_back({source, target, coef});
}

void add_jacobian_term(Model& model, const double* source, double* target, double coef) {
  if (equal_within(coef, 1.0, 1e-9)) model.jacob_unit.push_back({source, target});
  else model.jacob_weighted.push_back({source, target, coef});
}

void add_jacobian_constant(Model& model, int row, int column, double coef) {
  model.jacob_constant.push_back({model.jacobian_at(row, column), coef});
}

void add_delta_term(Model& model, const double* source, double* target, double coef) {
  model.delta_sums.push_back({source, target, coef});
}

// The master whose unknown carries a term of a model reaction.
master* term_master(const species* s) {
  if (s == nullptr) return nullptr;
  if (s->secondary != nullptr && s->secondary->in == TRUE) return s->secondary;
  return s->primary;
}

struct mb_entry {
  unknown* u;
  const double* source;
  const double* gamma_source;
  double coef;
};

void add_mb_entry(std::vector<mb_entry>& list, unknown* u, const species& s, double coef) {
  if (u == nullptr || equal_within(coef, 0.0, 1e-9)) return;
  list.push_back({u, &s.moles, &s.dg_term, coef});
}

// The unknowns a species contributes to, with its coefficients.
void mass_balance_unknowns(Run& run, const species& s, const elt_list& elements, std::vector<mb_entry>& out) {
  Model& model = run.model;
  Database& db = run.db;
  out.clear();
  // The electron and the exchange master species (X-) take part in no sum.
  if (s.kind == SP_ELECTRON || (s.kind == SP_EXCHANGE && s.primary != nullptr)) return;
  bool aqueous = s.kind == SP_AQUEOUS || s.kind == SP_HYDROGEN_ION;
  if (aqueous) {
    add_mb_entry(out, model.unknown_charge_balance, s, s.z);
    add_mb_entry(out, model.unknown_alkalinity, s, s.alk);
    add_mb_entry(out, model.unknown_ah2o, s, 1.0);
    add_mb_entry(out, model.unknown_mu, s, s.z * s.z);
  }
  if (aqueous || s.kind == SP_WATER || s.kind == SP_EXCHANGE || s.kind == SP_SURFACE) {
    if (s.kind == SP_EXCHANGE || s.kind == SP_SURFACE) add_mb_entry(out, model.unknown_charge_balance, s, s.z);
    add_mb_entry(out, model.unknown_mass_h, s, s.h - 2 * s.o);
    add_mb_entry(out, model.unknown_mass_o, s, s.o);
  }
  bool reaction = is_reaction_state(run);
  for (const elt_entry& e : elements) {
    if (e.element == nullptr) continue;
    master* m = e.element->master;
    if (m == nullptr) continue;
    if (m->is_primary && m->species && m->species->secondary) m = m->species->secondary;
    if (m->species == db.species_h_plus || m->species == db.species_water || m->species == db.species_electron)
      continue;
    if (m->kind == SP_SURFACE_POTENTIAL) {
      if (s.kind == SP_SURFACE) add_mb_entry(out, m->unknown, s, s.z);
      continue;
    }
    unknown* u = m->unknown;
    if (u == nullptr) continue;
    if (u == model.unknown_ph || u == model.unknown_pe || u == model.unknown_alkalinity) continue;
    if (aqueous || s.kind == SP_WATER) {
      if (u == model.unknown_charge_balance || u->kind == UNKNOWN_PHASE_BOUNDARY) continue;
    }
    if (s.kind == SP_EXCHANGE && !reaction && m->kind != SP_EXCHANGE) continue;
    if (s.kind == SP_SURFACE && !reaction && m->kind != SP_SURFACE) continue;
    add_mb_entry(out, u, s, m->element_count * e.coef);
  }
}

void add_dn_term(Run& run, const species& s, int row, double c, const double* source, const double* gamma_source) {
  Model& model = run.model;
  if (equal_within(c, 0.0, 1e-9)) return;
  if (s.kind != SP_SURFACE && s.kind != SP_WATER && gamma_source != nullptr && model.unknown_mu)
    add_jacobian_term(model, gamma_source, model.jacobian_at(row, model.unknown_mu->number), -c);
  if (model.unknown_mass_o && s.kind != SP_EXCHANGE && s.kind != SP_SURFACE)
    add_jacobian_term(model, source, model.jacobian_at(row, model.unknown_mass_o->number), c);
  if (s.kind == SP_WATER || s.model_reaction == nullptr) return;
  const auto& terms = s.model_reaction->terms;
  for (size_t i = 1; i < terms.size(); ++i) {
    master* m = term_master(terms[i].species);
    if (m == nullptr || m->unknown == nullptr) continue;
    add_jacobian_term(model, source, model.jacobian_at(row, m->unknown->number), c * terms[i].coef);
  }
}

// The mass-balance element list of a species from its secondary reaction,
// with valence states standing for their elements.
bool balance_elements_from_reaction(Run& run, const species& s) {
  parse_context& ctx = run.parse;
  clear_work(run);
  work_add(ctx, *s.secondary_reaction, 1.0, false);
  bool done = false;
  for (int pass = 0; pass < MAX_REWRITE_PASSES && !done; ++pass) {
    done = true;
    const auto terms = ctx.work_reaction.terms;
    for (size_t i = 1; i < terms.size(); ++i) {
      const species* t = terms[i].species;
      if (t && t->secondary && t->secondary->in == IN_REWRITTEN && t->secondary->model_reaction) {
        work_add(ctx, *t->secondary->model_reaction, terms[i].coef, false);
        done = false;
      }
    }
    work_combine(ctx);
  }
  if (!done) {
    run.driver.input_error(c_format(
        "Could not reduce equation to primary and secondary species that are in the model, %s.", s.name.c_str()));
    return false;
  }
  ctx.elt_work.clear();
  const auto terms = ctx.work_reaction.terms;
  for (size_t i = 1; i < terms.size(); ++i) {
    const species* t = terms[i].species;
    if (t == nullptr || !t->formula_elements) continue;
    size_t start = ctx.elt_work.size();
    add_elt_list_to_work(ctx, *t->formula_elements, terms[i].coef);
    const master* m = t->secondary ? t->secondary : t->primary;
    const master* primary = t->primary ? t->primary : (t->secondary && t->secondary->element ? t->secondary->element->primary : nullptr);
    if (m == nullptr) continue;
    for (size_t k = start; k < ctx.elt_work.size(); ++k)
      if (primary && ctx.elt_work[k].element == primary->element) ctx.elt_work[k].coef = 0;
    size_t cursor = 0;
    ctx.paren_depth = 0;
    get_secondary_in_species(run.db, ctx, run.driver, m->element->name, cursor, terms[i].coef);
  }
  return true;
}

void add_species_list_entries(Run& run, species& s, const elt_list& secondary_elements) {
  Model& model = run.model;
  Database& db = run.db;
  const reaction* r = s.secondary_reaction.get();
  bool only_water_terms = true;
  if (r)
    for (size_t i = 1; i < r->terms.size(); ++i) {
      const species* t = r->terms[i].species;
      if (t != db.species_h_plus && t != db.species_water && t != db.species_electron) only_water_terms = false;
    }
  if (s.kind == SP_SURFACE_POTENTIAL) return;
  if (only_water_terms) {
    if (db.species_h_plus && db.species_h_plus->primary)
      model.model_species_list.push_back({db.species_h_plus->primary, &s, 0.0});
    return;
  }
  for (const elt_entry& e : secondary_elements) {
    if (e.element == nullptr || e.element->master == nullptr || equal_within(e.coef, 0.0, 1e-12)) continue;
    master* m = e.element->master;
    if (s.kind == SP_EXCHANGE && s.primary == nullptr) {
      if (m->kind != SP_EXCHANGE) continue;
    } else if (s.kind == SP_SURFACE) {
      if (m->kind != SP_SURFACE) continue;
    } else {
      const reaction* mr = m->species ? m->species->secondary_reaction.get() : nullptr;
      bool water_only = true;
      if (mr)
        for (size_t i = 1; i < mr->terms.size(); ++i) {
          const species* t = mr->terms[i].species;
          if (t != db.species_h_plus && t != db.species_water && t != db.species_electron) water_only = false;
        }
      if (water_only) continue;
    }
    model.model_species_list.push_back({m, &s, e.coef * m->element_count});
  }
}

// The charge-potential unknown of a surface species: the site name of its
// surface master up to the first "_", plus "_CB".
unknown* potential_unknown(Model& model, const master& site) {
  const std::string& name = site.element->name;
  const std::string wanted = name.substr(0, name.find('_')) + "_CB";
  for (const auto& u : model.unknowns)
    if (u->kind == UNKNOWN_SURFACE_CHARGE && u->description == wanted) return u.get();
  return nullptr;
}

bool electrostatic_surface(const Model& model) { return model.surface != nullptr && model.surface->electrostatic; }

// The Boltzmann factor of a surface species of an electrostatic surface:
// the potential master enters its mass action with -2 times the charge that
// the reaction moves from solution to the surface (the log activity of the
// potential master is F psi / (2 RT ln 10)).
void add_potential_term(Run& run, const species& s) {
  parse_context& ctx = run.parse;
  double charge = 0;
  const master* site = nullptr;
  const size_t count = ctx.work_reaction.terms.size();
  for (size_t i = 1; i < count; ++i) {
    const work_token& t = ctx.work_reaction.terms[i];
    if (t.species == nullptr) continue;
    int kind = t.species->kind;
    if (kind == SP_AQUEOUS || kind == SP_HYDROGEN_ION || kind == SP_ELECTRON) charge += t.species->z * t.coef;
    if (kind == SP_SURFACE && t.species->primary != nullptr && site == nullptr) site = t.species->primary;
  }
  unknown* u = site ? potential_unknown(run.model, *site) : nullptr;
  if (u == nullptr) run.driver.report_error(c_format("No potential unknown found for surface species %s.", s.name.c_str()), FATAL);
  if (u->masters.empty() || u->masters[0]->species == nullptr) {
    run.driver.output_stream.print("How did this happen in add potential factor?\n");
    return;
  }
  work_token token;
  token.species = u->masters[0]->species;
  token.name = token.species->name;
  token.coef = -2.0 * charge;
  ctx.work_reaction.terms.push_back(std::move(token));
}

// The element of the surface-potential master of a surface species, so that
// its charge enters the charge-potential row.
elt_entry potential_element(Run& run, const species& s, const elt_list& elements) {
  const master* site = nullptr;
  for (const elt_entry& e : elements)
    if (e.element && e.element->master && e.element->master->kind == SP_SURFACE) {
      site = e.element->master;
      break;
    }
  if (site == nullptr) run.driver.report_error("No surface master species found for surface species.", FATAL);
  unknown* u = potential_unknown(run.model, *site);
  if (u == nullptr || u->masters.empty())
    run.driver.report_error(c_format("No potential unknown found for surface species %s.", s.name.c_str()), FATAL);
  return elt_entry{u->masters[0]->element, 1.0};
}

}  // namespace

void change_hydrogen_in_elt_list(Run& run, double charge) {
  parse_context& ctx = run.parse;
  elt_entry* h = nullptr;
  double o = 0;
  for (elt_entry& e : ctx.elt_work) {
    if (e.element->name == "H") h = &e;
    if (e.element->name == "O") o = e.coef;
  }
  if (o == 0) return;
  if (h == nullptr) {
    // Oxygen without hydrogen: the hydrogen balance still loses 2 H per O.
    const species* hplus = run.db.species_h_plus;
    element* hydrogen = hplus && hplus->primary ? hplus->primary->element : run.db.element_store("H");
    ctx.elt_work.push_back({hydrogen, 0.0});
    h = &ctx.elt_work.back();
  }
  h->coef = h->coef - 2 * o - charge;
}

namespace {

// f = log K + SI - sum(coef * log a), with the Jacobian constants of its terms.
void build_saturation_equation(Model& model, unknown& u, const phase& p) {
  add_mass_balance_term(model, &p.log_k_t, &u.f, 1.0);
  add_mass_balance_term(model, &u.si, &u.f, 1.0);
  const auto& terms = p.model_reaction->terms;
  for (size_t i = 1; i < terms.size(); ++i) {
    if (terms[i].species == nullptr) continue;
    add_mass_balance_term(model, &terms[i].species->log_activity, &u.f, -terms[i].coef);
  }
  for (size_t i = 1; i < terms.size(); ++i) {
    master* m = term_master(terms[i].species);
    if (m == nullptr || m->unknown == nullptr) continue;
    add_jacobian_constant(model, u.number, m->unknown->number, terms[i].coef);
  }
}

void build_pure_phase_equations(Run& run) {
  Model& model = run.model;
  Database& db = run.db;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_PURE_PHASE || u.phase == nullptr || !u.phase->in || !u.phase->model_reaction) continue;
    build_saturation_equation(model, u, *u.phase);
    parse_context& ctx = run.parse;
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    std::string formula = u.pure_phase && !u.pure_phase->alternative_formula.empty()
                              ? u.pure_phase->alternative_formula : u.phase->formula;
    size_t cursor = 0;
    get_elts_in_species(db, ctx, run.driver, formula, cursor, 1.0);
    sort_elt_work(ctx);
    elt_list_combine(ctx, run.driver);
    change_hydrogen_in_elt_list(run, 0);
    for (const elt_entry& e : ctx.elt_work) {
      unknown* target = nullptr;
      double coef = e.coef;
      if (e.element->name == "H") {
        target = model.unknown_mass_h;
      } else if (e.element->name == "O") {
        target = model.unknown_mass_o;
      } else {
        master* m = e.element->primary;
        if (m && m->in == FALSE && m->species && m->species->secondary) m = m->species->secondary;
        if (m == nullptr || m->in == FALSE) {
          if (run.driver.calc_state != STATE_ADVECTION && run.driver.calc_state != STATE_TRANSPORT)
            run.driver.report_warning(c_format("Element in phase, %s, is not in model.", u.phase->name.c_str()));
          if (m && m->species) m->species->log_activity = -999.9;
          continue;
        }
        target = m->unknown;
      }
      if (target == nullptr) continue;
      add_jacobian_constant(model, target->number, u.number, -coef);
      add_delta_term(model, &model.delta[static_cast<size_t>(u.number)], &target->delta, coef);
    }
  }
}

// The unknown whose row holds an element of a gas: H the hydrogen balance, O
// the oxygen balance, any other the total of its primary master (or of the
// secondary master that carries it).
unknown* gas_element_unknown(Model& model, const element& e) {
  if (e.name == "H") return model.unknown_mass_h;
  if (e.name == "O") return model.unknown_mass_o;
  master* m = e.primary;
  if (m == nullptr) return nullptr;
  if (m->unknown == nullptr && m->species && m->species->secondary) return m->species->secondary->unknown;
  return m->unknown;
}

// The gas of each component in the mass balances of its elements, their
// derivatives, and, at fixed pressure, the sum of the partial pressures.
void build_gas_phase_equations(Run& run) {
  Model& model = run.model;
  Driver& driver = run.driver;
  const bool debug = run.settings.knob.debug_prep;
  if (model.unknown_gas == nullptr || model.gas_phase == nullptr) return;
  unknown& gas = *model.unknown_gas;
  const bool fixed_pressure = model.gas_phase->kind == PRESSURE;
  parse_context& ctx = run.parse;
  for (const gas_component& c : model.gas_phase->components) {
    phase* p = c.phase;
    if (p == nullptr || !p->in || !p->model_reaction) continue;
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    size_t cursor = 0;
    get_elts_in_species(run.db, ctx, driver, p->formula, cursor, 1.0);
    sort_elt_work(ctx);
    elt_list_combine(ctx, driver);
    change_hydrogen_in_elt_list(run, 0);
    const elt_list elements = ctx.elt_work;
    const auto& terms = p->model_reaction->terms;

    if (debug) driver.output_stream.print("\n\tMass balance summations %s.\n\n", p->name.c_str());
    for (const elt_entry& e : elements) {
      unknown* row = gas_element_unknown(model, *e.element);
      if (row == nullptr) continue;
      add_mass_balance_term(model, &p->gas_moles, &row->f, e.coef);
      if (debug) driver.output_stream.print("\t\t%-24s%10.3f\n", row->description.c_str(), e.coef);
    }
    if (fixed_pressure) add_mass_balance_term(model, &p->partial_pressure, &gas.f, 1.0);

    if (debug) driver.output_stream.print("\n\tJacobian summations %s.\n\n", p->name.c_str());
    for (const elt_entry& e : elements) {
      unknown* row = gas_element_unknown(model, *e.element);
      if (row == nullptr) continue;
      for (size_t i = 1; i < terms.size(); ++i) {
        master* m = term_master(terms[i].species);
        if (m == nullptr) {
          driver.input_error(c_format("Element needed for gas component, %s, is not in model.", p->name.c_str()));
          continue;
        }
        if (m->in == FALSE || m->unknown == nullptr) {
          driver.input_error(
              c_format("Element, %s, in phase, %s, is not in model.", m->element->name.c_str(), p->name.c_str()));
          continue;
        }
        add_jacobian_term(model, &p->gas_moles, model.jacobian_at(row->number, m->unknown->number),
                          terms[i].coef * e.coef);
      }
      if (fixed_pressure) add_jacobian_term(model, &p->gas_fraction, model.jacobian_at(row->number, gas.number), e.coef);
    }

    if (!fixed_pressure) continue;
    if (debug) driver.output_stream.print("\n\tPartial pressure eqn %s.\n\n", p->name.c_str());
    for (size_t i = 1; i < terms.size(); ++i) {
      master* m = term_master(terms[i].species);
      if (m == nullptr || m->in == FALSE || m->unknown == nullptr) continue;
      add_jacobian_term(model, &p->partial_pressure, model.jacobian_at(gas.number, m->unknown->number),
                        terms[i].coef);
    }
  }
}

}  // namespace

bool terms_in_model(const Run& run) {
  const auto& terms = run.parse.work_reaction.terms;
  for (size_t i = 1; i < terms.size(); ++i) {
    const species* s = terms[i].species;
    if (s == nullptr) return false;
    if (s->primary != nullptr && s->primary->in == TRUE) continue;
    if (s->secondary != nullptr && s->secondary->in != FALSE) continue;
    return false;
  }
  return true;
}

int rewrite_to_model(Run& run) {
  parse_context& ctx = run.parse;
  for (int pass = 0; pass < MAX_REWRITE_PASSES; ++pass) {
    bool replaced = false;
    auto terms = ctx.work_reaction.terms;  // the work reaction grows while terms are replaced
    for (size_t i = 1; i < terms.size(); ++i) {
      const species* s = terms[i].species;
      if (s == nullptr || s->secondary == nullptr || s->secondary->in != IN_REWRITTEN) continue;
      const master& m = *s->secondary;
      if (m.model_reaction == nullptr) continue;
      work_add(ctx, *m.model_reaction, terms[i].coef, false);
      double x = run.db.species_electron ? reaction_coef_of(*m.model_reaction, run.db.species_electron->name) : 0;
      if (!equal_within(x, 0.0, 1e-9) && m.redox_reaction != nullptr)
        work_add(ctx, *m.redox_reaction, x * terms[i].coef, false);
      replaced = true;
    }
    work_combine(ctx);
    if (!replaced) return OK;
  }
  const auto& w = ctx.work_reaction.terms;
  run.driver.report_error(
      c_format("Could not reduce equation to primary and secondary species that are in the model\n\tSpecies: %s.",
               w.empty() ? "" : w[0].name.c_str()),
      NONFATAL);
  return ERROR;
}

void sort_model_species_list(Model& model, bool by_molality) {
  auto key_master = [](const master* m) -> const master* {
    if (m && m->species && m->species->secondary) return m->species->secondary;
    return m;
  };
  std::stable_sort(model.model_species_list.begin(), model.model_species_list.end(),
                   [&](const model_species_entry& a, const model_species_entry& b) {
                     const master* ma = key_master(a.master);
                     const master* mb = key_master(b.master);
                     bool ha = a.coef == 0.0 && a.master && a.master->species && a.master->species->kind == SP_HYDROGEN_ION;
                     bool hb = b.coef == 0.0 && b.master && b.master->species && b.master->species->kind == SP_HYDROGEN_ION;
                     if (ha != hb) return ha;
                     int c = ma->element->name.compare(mb->element->name);
                     if (c != 0) return c < 0;
                     if (by_molality) return a.species->log_molality > b.species->log_molality;
                     return false;
                   });
}

int assemble_model_lists(Run& run) {
  Model& model = run.model;
  Database& db = run.db;
  Driver& driver = run.driver;
  const knobs& k = run.settings.knob;
  if (!db.species_h_plus || !db.species_electron || !db.species_water)
    driver.input_error("Data base is missing H+, H2O, or e- species.");
  model.clear_lists();

  std::vector<mb_entry> entries;
  entries.reserve(16);
  for (const auto& sp : db.species_array()) {
    species& s = *sp;
    if (s.kind != SP_AQUEOUS && s.kind != SP_HYDROGEN_ION && s.kind != SP_WATER && s.kind != SP_EXCHANGE &&
        s.kind != SP_SURFACE)
      continue;
    if (!s.secondary_reaction) continue;
    clear_work(run);
    work_add(run.parse, *s.secondary_reaction, 1.0, false);
    s.in = terms_in_model(run) ? TRUE : FALSE;
    if (!s.in) continue;
    model.species_in_model.push_back(&s);
    rewrite_to_model(run);
    const bool charged_surface = s.kind == SP_SURFACE && electrostatic_surface(model);
    if (charged_surface) add_potential_term(run, s);
    s.model_reaction = work_to_reaction(run.parse);
    if (k.debug_prep) {
      driver.output_stream.print("\nSpecies: %s\n", s.name.c_str());
      work_print(run.parse, driver);
    }

    elt_list elements;
    if (s.balance_elements) {
      elements = *s.balance_elements;
    } else if (balance_elements_from_reaction(run, s)) {
      elements = save_elt_work(run.parse);
    }
    if (charged_surface) elements.push_back(potential_element(run, s, elements));
    if (k.debug_prep) {
      driver.output_stream.print("%s\n", s.name.c_str());
      for (const elt_entry& e : elements) driver.output_stream.print("\t%s\t%f\n", e.element->name.c_str(), e.coef);
    }
    mass_balance_unknowns(run, s, elements, entries);
    if (k.debug_prep) driver.output_stream.print("\n\tMass balance summations.\n\n");
    for (const mb_entry& e : entries) {
      add_mass_balance_term(model, e.source, &e.u->f, e.coef);
      if (k.debug_prep) driver.output_stream.print("\t\t%-24s%10.3f\n", e.u->description.c_str(), e.coef);
    }
    if (k.debug_prep) driver.output_stream.print("\n\tJacobian summations.\n");
    for (const mb_entry& e : entries) {
      if (e.u->kind == UNKNOWN_PHASE_BOUNDARY) continue;
      if (k.debug_prep) driver.output_stream.print("\n\tMass balance eq:  %s\t%f\n", e.u->description.c_str(), e.coef);
      add_dn_term(run, s, e.u->number, e.coef, e.source, e.gamma_source);
    }
    add_species_list_entries(run, s, elements);
  }

  for (const auto& pp : db.phases()) {
    phase& p = *pp;
    p.in = FALSE;
    if (!p.secondary_reaction) continue;
    clear_work(run);
    work_add(run.parse, *p.secondary_reaction, 1.0, false);
    work_negate_log_k(run.parse);
    if (!terms_in_model(run)) continue;
    p.in = TRUE;
    double c = db.species_electron ? work_coef_of(run.parse, db.species_electron->name, 1) : 0;
    if (!equal_within(c, 0.0, 1e-9))
      work_add(run.parse, model.couples[static_cast<size_t>(model.default_couple)].read_reaction, c, true);
    rewrite_to_model(run);
    work_negate_log_k(run.parse);
    p.model_reaction = work_to_reaction(run.parse);
    if (k.debug_prep) {
      driver.output_stream.print("\nPhase: %s\n", p.name.c_str());
      work_print(run.parse, driver);
    }
  }

  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_PHASE_BOUNDARY) continue;
    if (u.phase == nullptr || !u.phase->in || !u.phase->model_reaction) {
      driver.input_error(c_format("Solution does not contain all elements for phase-boundary mineral, %s.",
                                  u.phase ? u.phase->name.c_str() : u.description.c_str()));
      break;
    }
    build_saturation_equation(model, u, *u.phase);
  }
  build_pure_phase_equations(run);
  build_gas_phase_equations(run);

  sort_model_species_list(model, false);
  if (is_reaction_state(run)) remember_model(run);
  return OK;
}

bool change_basis(Run& run) {
  Model& model = run.model;
  bool changed = false;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_MASS_BALANCE || u.masters.size() < 2) continue;
    double reference = u.masters[0]->species->log_activity;
    size_t candidate = 0;
    double best = reference + 10;
    for (size_t i = 1; i < u.masters.size(); ++i) {
      const species* s = u.masters[i]->species;
      double la = s->log_molality + s->log_gamma;
      if (la > best) {
        best = la;
        candidate = i;
      }
    }
    if (candidate == 0) continue;
    std::swap(u.masters[0], u.masters[candidate]);
    u.masters[0]->in = TRUE;
    u.masters[candidate]->in = IN_REWRITTEN;
    if (run.settings.knob.logfile)
      run.driver.log_stream.print("Switching bases to %s.\tIteration %d\n", u.masters[0]->species->name.c_str(),
                                  model.iterations);
    changed = true;
  }
  return changed;
}

int rebuild_model(Run& run) {
  Model& model = run.model;
  for (const auto& m : run.db.masters())
    if (m->in != FALSE) m->model_reaction = copy_reaction(m->primary_reaction.get());
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_MASS_BALANCE || u.masters.empty()) continue;
    master* first = u.masters[0];
    if (first->species && first->species->primary == nullptr && first->species->secondary_reaction)
      first->model_reaction = copy_reaction(first->species->secondary_reaction.get());
    for (size_t i = 1; i < u.masters.size(); ++i)
      if (rewrite_master_to_master(run, *u.masters[i], *first) == OK)
        u.masters[i]->model_reaction = work_to_reaction(run.parse);
  }
  build_redox_couples(run);
  if (run.driver.input_error_count > 0) run.driver.report_error("Program terminating due to input errors.", FATAL);
  assemble_model_lists(run);
  model.same_model = false;
  model.same_temperature = false;
  // The reactions were rewritten in the new basis: their constants follow.
  update_log_k(run.db, model.temp_c);
  return OK;
}

}  // namespace velquar
