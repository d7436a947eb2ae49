// The mass-action, mass-balance and Jacobian lists of the model: every
// equation compiled into sums over indices of the model's working values,
// replayed by the solver.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "chem/balance_terms.h"
#include "chem/log_k.h"
#include "chem/notation.h"
#include "chem/utilities.h"
#include "chem/work_reaction.h"
#include "base/cformat.h"
#include "model/build.h"
#include "model/list_terms.h"

namespace velquar {

namespace {

constexpr int MAX_REWRITE_PASSES = 10;

void clear_work(const model_build& build) {
  build.parse.work_reaction.terms.clear();
  build.parse.work_reaction.log_k_data.fill(0.0);
}

bool is_reaction_state(const model_build& build) { return build.calc_state > STATE_INITIAL_GAS; }

// A model-reaction slot made when it is empty, with room enough that it
// seldom grows.
reaction& reaction_slot(std::optional<reaction>& slot) {
  if (!slot) {
    slot.emplace();
    slot->terms.reserve(MODEL_REACTION_TERMS);
  }
  return *slot;
}

// The work reaction stored in a model-reaction slot, reusing its storage.
void store_work_reaction(std::optional<reaction>& slot, const parse_context& ctx) {
  work_to_reaction(ctx, reaction_slot(slot));
}

// A stored reaction's log K data with the terms the index made of it.
void store_prebuilt_reaction(std::optional<reaction>& slot, const reaction& stored, const model_candidates& index,
                             model_candidates::span terms) {
  reaction& r = reaction_slot(slot);
  r.log_k = stored.log_k;
  const auto first = index.terms.begin() + terms.first;
  r.terms.assign(first, first + terms.count);
}

void add_jacobian_constant(Model& model, int target, double coef) {
  model.jacob_constant.push_back({target, coef});
}

// `source` is the unknown whose step the term reads (the solver's delta);
// `target` is the number of the unknown whose delta receives the term.
void add_delta_term(Model& model, int source, int target, double coef) {
  model.delta_sums.push_back({source, target, coef});
}

// A species' term of one sum: indices into model.values of its moles and of
// its dg_term.
using mb_entry = balance_entry;

void add_mb_entry(const Model& model, std::vector<mb_entry>& list, unknown* u, const species& s, double coef) {
  if (u == nullptr || equal_within(coef, 0.0, 1e-9)) return;
  list.push_back({u, model.species_value_index(SV_MOLES, s), model.species_value_index(SV_DG_TERM, s), coef});
}

// With an explicit diffuse layer in a reaction calculation the element, H
// and O balances of aqueous species and water count their moles in the
// layers too.
bool layer_in_balances(const model_build& build) {
  return build.model.dl_charges > 0 && build.calc_state > STATE_INITIAL_GAS;
}

void add_layer_mb_entry(const Model& model, std::vector<mb_entry>& list, unknown* u, const species& s, double coef) {
  if (u == nullptr || equal_within(coef, 0.0, 1e-9)) return;
  list.push_back({u, model.dl_species_index(DL_TOT_G_MOLES, s), model.dl_species_index(DL_DG_TOTAL_G, s), coef});
}

// The charge of a species in the diffuse layer of each surface charge enters
// that charge's balance of surface plus layer.
void add_layer_charge_entries(const Model& model, std::vector<mb_entry>& list, const species& s) {
  int k = 0;
  for (const auto& u : model.unknowns) {
    if (u->kind != UNKNOWN_SURFACE_CHARGE) continue;
    if (!equal_within(s.z, 0.0, 1e-9))
      list.push_back(
          {u.get(), model.dl_charge_index(DL_G_MOLES, k, s), model.dl_charge_index(DL_DG_G_MOLES, k, s), s.z});
    ++k;
  }
}

// The unknowns a species contributes to, with its coefficients.
void mass_balance_unknowns(const model_build& build, const species& s, const elt_list& elements,
                           std::vector<mb_entry>& out) {
  Model& model = build.model;
  const ChemDatabase& db = build.db;
  out.clear();
  // The electron and the exchange master species (X-) take part in no sum.
  if (s.kind == SP_ELECTRON || (s.kind == SP_EXCHANGE && s.primary != nullptr)) return;
  bool aqueous = s.kind == SP_AQUEOUS || s.kind == SP_HYDROGEN_ION;
  const bool layer = layer_in_balances(build) && (aqueous || s.kind == SP_WATER);
  auto add_balance = layer ? add_layer_mb_entry : add_mb_entry;
  if (aqueous) {
    add_mb_entry(model, out, model.unknown_charge_balance, s, s.z);
    add_mb_entry(model, out, model.unknown_alkalinity, s, s.alk);
    add_mb_entry(model, out, model.unknown_ah2o, s, 1.0);
    add_mb_entry(model, out, model.unknown_mu, s, s.z * s.z);
    if (model.dl_charges > 0) add_layer_charge_entries(model, out, s);
  }
  if (aqueous || s.kind == SP_WATER || s.kind == SP_EXCHANGE || s.kind == SP_SURFACE) {
    // With a diffuse layer a surface and its layer are neutral together: the
    // surface's charge is in its charge-potential row, not in the solution's.
    if (s.kind == SP_EXCHANGE || (s.kind == SP_SURFACE && model.dl_charges == 0))
      add_mb_entry(model, out, model.unknown_charge_balance, s, s.z);
    add_balance(model, out, model.unknown_mass_h, s, s.h - 2 * s.o);
    add_balance(model, out, model.unknown_mass_o, s, s.o);
  }
  bool reaction = is_reaction_state(build);
  for (const elt_entry& e : elements) {
    if (e.element == nullptr) continue;
    const master* m = e.element->master;
    if (m == nullptr) continue;
    if (m->is_primary && m->species && m->species->secondary) m = m->species->secondary;
    if (m->species == db.species_h_plus || m->species == db.species_water || m->species == db.species_electron)
      continue;
    if (m->kind == SP_SURFACE_POTENTIAL) {
      if (s.kind == SP_SURFACE) add_mb_entry(model, out, model.unknown_of(*m), s, s.z);
      continue;
    }
    unknown* u = model.unknown_of(*m);
    if (u == nullptr) continue;
    if (u == model.unknown_ph || u == model.unknown_pe || u == model.unknown_alkalinity) continue;
    if (aqueous || s.kind == SP_WATER) {
      if (u == model.unknown_charge_balance || u->kind == UNKNOWN_PHASE_BOUNDARY) continue;
    }
    if (s.kind == SP_EXCHANGE && !reaction && m->kind != SP_EXCHANGE) continue;
    if (s.kind == SP_SURFACE && !reaction && m->kind != SP_SURFACE) continue;
    add_balance(model, out, u, s, m->element_count * e.coef);
  }
}

// The layers' moles of an aqueous species change with the potential of each
// surface charge (g) and with the aqueous water (the layer water is fixed):
// in the element, H and O rows of a reaction calculation the derivatives of
// its moles in all layers, in the row of a surface charge those of its moles
// in that charge's layer. The charge rows have them in initial calculations
// too: the step moves g along dg there as well, and without its derivative
// the layer's charge, often larger than the surface's, stalls the iteration.
void add_layer_dn_terms(const model_build& build, const species& s, int row, double c) {
  Model& model = build.model;
  const unknown& u = *model.unknowns[static_cast<size_t>(row)];
  const bool balance = u.kind == UNKNOWN_MASS_BALANCE || u.kind == UNKNOWN_MASS_HYDROGEN ||
                       u.kind == UNKNOWN_MASS_OXYGEN;
  if (balance && layer_in_balances(build)) {
    if (model.unknown_mass_o)
      add_jacobian_term(model, model.dl_species_index(DL_TOT_DH2O_MOLES, s),
                        model.jacobian_index(row, model.unknown_mass_o->number), c);
    int k = 0;
    for (const auto& cu : model.unknowns) {
      if (cu->kind != UNKNOWN_SURFACE_CHARGE) continue;
      add_jacobian_term(model, model.dl_charge_index(DL_DX_MOLES, k, s), model.jacobian_index(row, cu->number), c);
      ++k;
    }
    return;
  }
  if (u.kind != UNKNOWN_SURFACE_CHARGE) return;
  int k = 0;
  for (const auto& cu : model.unknowns) {
    if (cu->kind != UNKNOWN_SURFACE_CHARGE) continue;
    if (cu.get() == &u) {
      add_jacobian_term(model, model.dl_charge_index(DL_DX_MOLES, k, s), model.jacobian_index(row, u.number), c);
      if (model.unknown_mass_o)
        add_jacobian_term(model, model.dl_charge_index(DL_DH2O_MOLES, k, s),
                          model.jacobian_index(row, model.unknown_mass_o->number), c);
    }
    ++k;
  }
}

// `source` and `gamma_source` index model.values (gamma_source < 0: none).
// The unknowns of the terms of species s's model reaction into
// model.term_unknowns, for add_dn_term (the same for each of its rows).
void find_term_unknowns(Model& model, const species& s) {
  model.term_unknowns.clear();
  const reaction* r = model.model_reaction(s);
  if (s.kind == SP_WATER || r == nullptr) return;
  const auto& terms = r->terms;
  for (size_t i = 1; i < terms.size(); ++i) {
    const master* m = term_master(model, terms[i].species);
    if (m == nullptr || model.unknown_of(*m) == nullptr) continue;
    model.term_unknowns.push_back({model.unknown_of(*m)->number, terms[i].coef});
  }
}

// The Jacobian terms of species s in row `row` (model.term_unknowns found
// for s).
void add_dn_term(const model_build& build, const species& s, int row, double c, int source, int gamma_source) {
  Model& model = build.model;
  if (equal_within(c, 0.0, 1e-9)) return;
  if (s.kind != SP_SURFACE && s.kind != SP_WATER && gamma_source >= 0 && model.unknown_mu)
    add_jacobian_term(model, gamma_source, model.jacobian_index(row, model.unknown_mu->number), -c);
  if (model.unknown_mass_o && s.kind != SP_EXCHANGE && s.kind != SP_SURFACE)
    add_jacobian_term(model, source, model.jacobian_index(row, model.unknown_mass_o->number), c);
  const reaction* r = model.model_reaction(s);
  if (s.kind == SP_WATER || r == nullptr) return;
  for (const Model::term_unknown& t : model.term_unknowns)
    add_jacobian_term(model, source, model.jacobian_index(row, t.unknown), c * t.coef);
  if (model.dl_charges > 0 && (s.kind == SP_AQUEOUS || s.kind == SP_HYDROGEN_ION))
    add_layer_dn_terms(build, s, row, c);
}

// The species and coefficients of the work reaction.
void copy_terms(const parse_context& ctx, std::vector<reaction_token>& out) {
  out.clear();
  for (const work_token& t : ctx.work_reaction.terms) out.push_back({t.species, t.coef});
}

// The elements of a master's valence name (Fe(3) reads as the element
// Fe(3)) added to the element accumulator with coef, as
// get_secondary_in_species adds them. A name that reads as single elements
// is read once per model; the database does not change under a model.
void append_secondary_elements(const model_build& build, const master& m, double coef) {
  Model& model = build.model;
  const size_t number = static_cast<size_t>(m.number);
  if (number >= model.secondary_spans.size()) model.secondary_spans.resize(number + 1);
  append_master_name_elements(build.db, build.parse, build.report, m, coef, model.secondary_spans[number],
                              model.secondary_entries);
}

// The mass-balance element list of a species from its secondary reaction,
// with valence states standing for their elements, into ctx.elt_work. The
// master of every term examined is appended to `read`; `names_kept` tells
// whether every master name read is kept read (so that reading it again
// reports nothing).
bool balance_elements_from_reaction(const model_build& build, const species& s, std::vector<const master*>& read,
                                    bool& names_kept) {
  const Model& model = build.model;
  parse_context& ctx = build.parse;
  clear_work(build);
  work_add(ctx, *s.secondary_reaction, 1.0, false);
  bool done = false;
  for (int pass = 0; pass < MAX_REWRITE_PASSES && !done; ++pass) {
    done = true;
    std::vector<reaction_token>& terms = build.model.term_scratch;
    copy_terms(ctx, terms);
    for (size_t i = 1; i < terms.size(); ++i) {
      const species* t = terms[i].species;
      if (t && t->secondary) read.push_back(t->secondary);
      if (t && t->secondary && model.in(*t->secondary) == IN_REWRITTEN && model.model_reaction(*t->secondary)) {
        work_add(ctx, *model.model_reaction(*t->secondary), terms[i].coef, false);
        done = false;
      }
    }
    work_combine(ctx);
  }
  if (!done) {
    build.report.input_error(c_format(
        "Could not reduce equation to primary and secondary species that are in the model, %s.", s.name.c_str()));
    return false;
  }
  ctx.elt_work.clear();
  std::vector<reaction_token>& terms = build.model.term_scratch;
  copy_terms(ctx, terms);
  names_kept = true;
  add_balance_elements_of_terms(ctx, terms, [&](const master& m, double coef) {
    append_secondary_elements(build, m, coef);
    if (build.model.secondary_spans[static_cast<size_t>(m.number)].first < 0) names_kept = false;
  });
  return true;
}

// Bit for bit the same reaction.
bool identical_reaction(const reaction& a, const reaction& b) {
  return a.terms.size() == b.terms.size() && std::memcmp(a.log_k.data(), b.log_k.data(), sizeof a.log_k) == 0 &&
         std::equal(a.terms.begin(), a.terms.end(), b.terms.begin(), [](const reaction_token& x, const reaction_token& y) {
           return x.species == y.species && std::memcmp(&x.coef, &y.coef, sizeof x.coef) == 0;
         });
}
bool identical_reaction(const std::optional<reaction>& kept, const reaction* now) {
  return kept.has_value() == (now != nullptr) && (!kept || identical_reaction(*kept, *now));
}

// The reaction a rewriting made earlier of species or phase `number` from
// exactly what a rewriting would read now (the same masters in the same
// states with the same reactions, the same stored reactions); null when
// there is none. A rewriting reads nothing else, so it would make the same.
const Model::rewritten_reaction* earlier_rewriting(const model_build& build, bool phase, int number) {
  const Model& model = build.model;
  for (const Model::rewritten_reaction& r : model.rewritten) {
    if (r.phase != phase || r.number != number) continue;
    if (r.db != &build.db || r.definitions != build.db.definitions_revision()) return nullptr;
    for (const Model::rewrite_input& in : r.inputs)
      if (model.in(*in.m) != in.in || !identical_reaction(in.model_reaction, model.model_reaction(*in.m)) ||
          !identical_reaction(in.redox, model.redox_reaction(*in.m)))
        return nullptr;
    if (r.couple) {
      const size_t c = static_cast<size_t>(model.default_couple);
      if (c >= model.couples.size() || !identical_reaction(*r.couple, model.couples[c].read_reaction)) return nullptr;
    }
    return &r;
  }
  return nullptr;
}

// The record of a rewriting of species or phase `number` just made, with
// what it read now (the masters in model.rewrite_read), in place of an
// earlier one; the caller sets its result.
Model::rewritten_reaction& keep_rewriting(const model_build& build, bool phase, int number) {
  Model& model = build.model;
  Model::rewritten_reaction* r = nullptr;
  for (Model::rewritten_reaction& e : model.rewritten)
    if (e.phase == phase && e.number == number) r = &e;
  if (r == nullptr) r = &model.rewritten.emplace_back();
  r->db = &build.db;
  r->definitions = build.db.definitions_revision();
  r->phase = phase;
  r->number = number;
  std::vector<const master*>& read = model.rewrite_read;
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  r->inputs.resize(read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    Model::rewrite_input& in = r->inputs[i];
    in.m = read[i];
    in.in = model.in(*read[i]);
    in.model_reaction.reset();
    in.redox.reset();
    if (const reaction* x = model.model_reaction(*read[i])) in.model_reaction = *x;
    if (const reaction* x = model.redox_reaction(*read[i])) in.redox = *x;
  }
  r->couple.reset();
  r->has_elements = false;
  r->elements.clear();
  return *r;
}

void add_species_list_entries(const model_build& build, const species& s, const elt_list& secondary_elements) {
  Model& model = build.model;
  const ChemDatabase& db = build.db;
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
    const master* m = e.element->master;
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
void add_potential_term(const model_build& build, const species& s) {
  parse_context& ctx = build.parse;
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
  unknown* u = site ? potential_unknown(build.model, *site) : nullptr;
  if (u == nullptr)
    build.report.report_error(c_format("No potential unknown found for surface species %s.", s.name.c_str()),
                              FATAL);
  if (u->masters.empty() || u->masters[0]->species == nullptr) {
    build.report.output("How did this happen in add potential factor?\n");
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
elt_entry potential_element(const model_build& build, const species& s, const elt_list& elements) {
  const master* site = nullptr;
  for (const elt_entry& e : elements)
    if (e.element && e.element->master && e.element->master->kind == SP_SURFACE) {
      site = e.element->master;
      break;
    }
  if (site == nullptr) build.report.report_error("No surface master species found for surface species.", FATAL);
  unknown* u = potential_unknown(build.model, *site);
  if (u == nullptr || u->masters.empty())
    build.report.report_error(c_format("No potential unknown found for surface species %s.", s.name.c_str()),
                              FATAL);
  return elt_entry{u->masters[0]->element, 1.0};
}

}  // namespace

void change_hydrogen_in_elt_list(const model_build& build, double charge) {
  parse_context& ctx = build.parse;
  elt_entry* h = nullptr;
  double o = 0;
  for (elt_entry& e : ctx.elt_work) {
    if (e.element->name == "H") h = &e;
    if (e.element->name == "O") o = e.coef;
  }
  if (o == 0) return;
  if (h == nullptr) {
    // Oxygen without hydrogen: the hydrogen balance still loses 2 H per O.
    const species* hplus = build.db.species_h_plus;
    const element* hydrogen = hplus && hplus->primary ? hplus->primary->element : build.db.find_element("H");
    if (hydrogen == nullptr) return;  // no hydrogen in the database: nothing to balance against
    ctx.elt_work.push_back({hydrogen, 0.0});
    h = &ctx.elt_work.back();
  }
  h->coef = h->coef - 2 * o - charge;
}

namespace {

// f = log K + SI - sum(coef * log a), with the Jacobian constants of its terms.
void build_saturation_equation(Model& model, unknown& u, const phase& p) {
  // The sums read the SI from the working values.
  model.values[static_cast<size_t>(model.si_value_index(u))] = u.si;
  add_mass_balance_term(model, model.phase_value_index(PV_LOG_K_T, p), u.number, 1.0);
  add_mass_balance_term(model, model.si_value_index(u), u.number, 1.0);
  const auto& terms = model.model_reaction(p)->terms;
  for (size_t i = 1; i < terms.size(); ++i) {
    if (terms[i].species == nullptr) continue;
    add_mass_balance_term(model, model.species_value_index(SV_LOG_ACTIVITY, *terms[i].species), u.number,
                          -terms[i].coef);
  }
  for (size_t i = 1; i < terms.size(); ++i) {
    const master* m = term_master(model, terms[i].species);
    if (m == nullptr || model.unknown_of(*m) == nullptr) continue;
    add_jacobian_constant(model, model.jacobian_index(u.number, model.unknown_of(*m)->number), terms[i].coef);
  }
}

}  // namespace

void add_phase_element_terms(const model_build& build, const unknown& u, const phase& p, const std::string& formula) {
  Model& model = build.model;
  Reporter& report = build.report;
  parse_context& ctx = build.parse;
  ctx.elt_work.clear();
  ctx.paren_depth = 0;
  size_t cursor = 0;
  get_elts_in_species(build.db, ctx, report, formula, cursor, 1.0);
  sort_elt_work(ctx);
  elt_list_combine(ctx, report);
  change_hydrogen_in_elt_list(build, 0);
  for (const elt_entry& e : ctx.elt_work) {
    unknown* target = nullptr;
    if (e.element->name == "H") {
      target = model.unknown_mass_h;
    } else if (e.element->name == "O") {
      target = model.unknown_mass_o;
    } else {
      const master* m = e.element->primary;
      if (m && model.in(*m) == FALSE && m->species && m->species->secondary) m = m->species->secondary;
      if (m == nullptr || model.in(*m) == FALSE) {
        if (build.calc_state != STATE_ADVECTION && build.calc_state != STATE_TRANSPORT)
          report.report_warning(c_format("Element in phase, %s, is not in model.", p.name.c_str()));
        if (m && m->species) model.log_activity(*m->species) = -999.9;
        continue;
      }
      target = model.unknown_of(*m);
    }
    if (target == nullptr) continue;
    add_jacobian_constant(model, model.jacobian_index(target->number, u.number), -e.coef);
    add_delta_term(model, u.number, target->number, e.coef);
  }
}

namespace {

void build_pure_phase_equations(const model_build& build) {
  Model& model = build.model;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_PURE_PHASE || u.phase == nullptr || !model.in(*u.phase) || !model.model_reaction(*u.phase))
      continue;
    build_saturation_equation(model, u, *u.phase);
    add_phase_element_terms(build, u, *u.phase,
                            u.pure_phase && !u.pure_phase->alternative_formula.empty()
                                ? u.pure_phase->alternative_formula
                                : u.phase->formula);
  }
}

// The unknown whose row holds an element of a gas: H the hydrogen balance, O
// the oxygen balance, any other the total of its primary master (or of the
// secondary master that carries it).
unknown* gas_element_unknown(Model& model, const element& e) {
  if (e.name == "H") return model.unknown_mass_h;
  if (e.name == "O") return model.unknown_mass_o;
  const master* m = e.primary;
  if (m == nullptr) return nullptr;
  if (model.unknown_of(*m) == nullptr && m->species && m->species->secondary)
    return model.unknown_of(*m->species->secondary);
  return model.unknown_of(*m);
}

// The gas of each component in the mass balances of its elements, their
// derivatives, and, at fixed pressure, the sum of the partial pressures.
void build_gas_phase_equations(const model_build& build) {
  Model& model = build.model;
  Reporter& report = build.report;
  const bool debug = build.debug_prep;
  if (model.unknown_gas == nullptr || model.gas_phase == nullptr) return;
  unknown& gas = *model.unknown_gas;
  const bool fixed_pressure = model.gas_phase->kind == PRESSURE;
  parse_context& ctx = build.parse;
  for (const gas_component& c : model.gas_phase->components) {
    const phase* p = c.phase;
    if (p == nullptr || !model.in(*p) || !model.model_reaction(*p)) continue;
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    size_t cursor = 0;
    get_elts_in_species(build.db, ctx, report, p->formula, cursor, 1.0);
    sort_elt_work(ctx);
    elt_list_combine(ctx, report);
    change_hydrogen_in_elt_list(build, 0);
    const elt_list elements = ctx.elt_work;
    const auto& terms = model.model_reaction(*p)->terms;
    const int gas_moles = model.phase_value_index(PV_GAS_MOLES, *p);
    const int partial_pressure = model.phase_value_index(PV_PARTIAL_PRESSURE, *p);
    const int gas_fraction = model.phase_value_index(PV_GAS_FRACTION, *p);

    if (debug) report.output("\n\tMass balance summations %s.\n\n", p->name.c_str());
    for (const elt_entry& e : elements) {
      unknown* row = gas_element_unknown(model, *e.element);
      if (row == nullptr) continue;
      add_mass_balance_term(model, gas_moles, row->number, e.coef);
      if (debug) report.output("\t\t%-24s%10.3f\n", row->description.c_str(), e.coef);
    }
    if (fixed_pressure) add_mass_balance_term(model, partial_pressure, gas.number, 1.0);

    if (debug) report.output("\n\tJacobian summations %s.\n\n", p->name.c_str());
    for (const elt_entry& e : elements) {
      unknown* row = gas_element_unknown(model, *e.element);
      if (row == nullptr) continue;
      for (size_t i = 1; i < terms.size(); ++i) {
        const master* m = term_master(model, terms[i].species);
        if (m == nullptr) {
          report.input_error(c_format("Element needed for gas component, %s, is not in model.", p->name.c_str()));
          continue;
        }
        if (model.in(*m) == FALSE || model.unknown_of(*m) == nullptr) {
          report.input_error(
              c_format("Element, %s, in phase, %s, is not in model.", m->element->name.c_str(), p->name.c_str()));
          continue;
        }
        add_jacobian_term(model, gas_moles, model.jacobian_index(row->number, model.unknown_of(*m)->number),
                          terms[i].coef * e.coef);
      }
      if (fixed_pressure) add_jacobian_term(model, gas_fraction, model.jacobian_index(row->number, gas.number), e.coef);
    }

    if (!fixed_pressure) continue;
    if (debug) report.output("\n\tPartial pressure eqn %s.\n\n", p->name.c_str());
    for (size_t i = 1; i < terms.size(); ++i) {
      const master* m = term_master(model, terms[i].species);
      if (m == nullptr || model.in(*m) == FALSE || model.unknown_of(*m) == nullptr) continue;
      add_jacobian_term(model, partial_pressure, model.jacobian_index(gas.number, model.unknown_of(*m)->number),
                        terms[i].coef);
    }
  }
}

}  // namespace

namespace {

// terms_in_model for a stored reaction: its terms are those the work
// reaction gets when the reaction is added to an empty one.
bool reaction_in_model(const Model& model, const reaction& r) {
  for (size_t i = 1; i < r.terms.size(); ++i) {
    const species* s = r.terms[i].species;
    if (s == nullptr) return false;
    if (s->primary != nullptr && model.in(*s->primary) == TRUE) continue;
    if (s->secondary != nullptr && model.in(*s->secondary) != FALSE) continue;
    return false;
  }
  return true;
}

}  // namespace

bool terms_in_model(const model_build& build) {
  const Model& model = build.model;
  const auto& terms = build.parse.work_reaction.terms;
  for (size_t i = 1; i < terms.size(); ++i) {
    const species* s = terms[i].species;
    if (s == nullptr) return false;
    if (s->primary != nullptr && model.in(*s->primary) == TRUE) continue;
    if (s->secondary != nullptr && model.in(*s->secondary) != FALSE) continue;
    return false;
  }
  return true;
}

int rewrite_to_model(const model_build& build, std::vector<const master*>* read) {
  const Model& model = build.model;
  parse_context& ctx = build.parse;
  for (int pass = 0; pass < MAX_REWRITE_PASSES; ++pass) {
    bool replaced = false;
    // A copy: the work reaction grows while terms are replaced.
    std::vector<reaction_token>& terms = build.model.term_scratch;
    copy_terms(ctx, terms);
    for (size_t i = 1; i < terms.size(); ++i) {
      const species* s = terms[i].species;
      if (read && s && s->secondary) read->push_back(s->secondary);
      if (s == nullptr || s->secondary == nullptr || model.in(*s->secondary) != IN_REWRITTEN) continue;
      const master& m = *s->secondary;
      const reaction* model_reaction = model.model_reaction(m);
      if (model_reaction == nullptr) continue;
      work_add(ctx, *model_reaction, terms[i].coef, false);
      double x = build.db.species_electron ? reaction_coef_of(*model_reaction, build.db.species_electron->name) : 0;
      const reaction* redox = model.redox_reaction(m);
      if (!equal_within(x, 0.0, 1e-9) && redox != nullptr) work_add(ctx, *redox, x * terms[i].coef, false);
      replaced = true;
    }
    work_combine(ctx);
    if (!replaced) return OK;
  }
  const auto& w = ctx.work_reaction.terms;
  build.report.report_error(
      c_format("Could not reduce equation to primary and secondary species that are in the model\n\tSpecies: %s.",
               w.empty() ? "" : std::string(w[0].label()).c_str()),
      NONFATAL);
  return ERROR;
}

void sort_model_species_list(Model& model, bool by_molality) {
  auto key_master = [](const master* m) -> const master* {
    if (m && m->species && m->species->secondary) return m->species->secondary;
    return m;
  };
  auto before = [&](const model_species_entry& a, const model_species_entry& b) {
                     const master* ma = key_master(a.master);
                     const master* mb = key_master(b.master);
                     bool ha = a.coef == 0.0 && a.master && a.master->species && a.master->species->kind == SP_HYDROGEN_ION;
                     bool hb = b.coef == 0.0 && b.master && b.master->species && b.master->species->kind == SP_HYDROGEN_ION;
                     if (ha != hb) return ha;
                     int c = ma->element->name.compare(mb->element->name);
                     if (c != 0) return c < 0;
                     if (by_molality) return model.log_molality(*a.species) > model.log_molality(*b.species);
                     return false;
  };
  std::vector<model_species_entry>& list = model.model_species_list;
  if (!by_molality) {
    // The order of `before` without a comparison of names per pair: each
    // distinct master ranked once by its element name, then a stable
    // counting sort on (hydrogen-ion entry first, rank).
    Model::species_sort_scratch& st = model.species_sort;
    st.keys.clear();
    for (const model_species_entry& e : list) {
      const master* m = key_master(e.master);
      const size_t number = static_cast<size_t>(m->number);
      if (number >= st.rank.size()) st.rank.resize(number + 1, -1);
      if (st.rank[number] >= 0) continue;
      st.rank[number] = 0;
      st.keys.push_back(m);
    }
    std::sort(st.keys.begin(), st.keys.end(), [](const master* a, const master* b) {
      const int c = a->element->name.compare(b->element->name);
      return c != 0 ? c < 0 : a->number < b->number;
    });
    // Masters of one element name share a rank, as they compare equal.
    int rank = -1;
    for (size_t i = 0; i < st.keys.size(); ++i) {
      if (i == 0 || st.keys[i]->element->name != st.keys[i - 1]->element->name) ++rank;
      st.rank[static_cast<size_t>(st.keys[i]->number)] = rank;
    }
    const size_t ranks = static_cast<size_t>(rank + 1);
    auto bucket = [&](const model_species_entry& e) {
      const bool h = e.coef == 0.0 && e.master && e.master->species && e.master->species->kind == SP_HYDROGEN_ION;
      return static_cast<size_t>(st.rank[static_cast<size_t>(key_master(e.master)->number)]) + (h ? 0 : ranks);
    };
    st.count.assign(2 * ranks + 1, 0);
    for (const model_species_entry& e : list) ++st.count[bucket(e) + 1];
    for (size_t b = 1; b < st.count.size(); ++b) st.count[b] += st.count[b - 1];
    if (st.sorted.capacity() < list.capacity()) st.sorted.reserve(list.capacity());
    st.sorted.resize(list.size());
    for (const model_species_entry& e : list) st.sorted[static_cast<size_t>(st.count[bucket(e)]++)] = e;
    std::copy(st.sorted.begin(), st.sorted.end(), list.begin());  // the list keeps its storage
    for (const master* m : st.keys) st.rank[static_cast<size_t>(m->number)] = -1;
    return;
  }
  // A stable insertion sort, which needs no buffer.
  for (size_t i = 1; i < list.size(); ++i) {
    const model_species_entry e = list[i];
    size_t j = i;
    for (; j > 0 && before(e, list[j - 1]); --j) list[j] = list[j - 1];
    list[j] = e;
  }
}

void build_species_rows(Model& model) {
  model.molality_rows.clear();
  model.molality_terms.clear();
  model.gamma_rows.clear();
  for (const species* sp : model.species_in_model) {
    const species& s = *sp;
    model.gamma_rows.push_back({&s, s.number, s.gamma_model, s.z * s.z, s.gamma_a, s.gamma_b});
    if (s.kind != SP_AQUEOUS && s.kind != SP_HYDROGEN_ION && s.kind != SP_EXCHANGE && s.kind != SP_SURFACE)
      continue;
    const reaction* r = model.model_reaction(s);
    if (r == nullptr) continue;
    const auto& terms = r->terms;
    const int begin = static_cast<int>(model.molality_terms.size());
    for (size_t i = 1; i < terms.size(); ++i) model.molality_terms.push_back({terms[i].coef, terms[i].species->number});
    model.molality_rows.push_back({&s, s.number, begin, static_cast<int>(model.molality_terms.size()),
                                   s.kind == SP_EXCHANGE || s.kind == SP_SURFACE});
  }
}

int assemble_model_lists(const model_build& build) {
  Model& model = build.model;
  const ChemDatabase& db = build.db;
  Reporter& report = build.report;
  const bool debug_prep = build.debug_prep;
  if (!db.species_h_plus || !db.species_electron || !db.species_water)
    report.input_error("Data base is missing H+, H2O, or e- species.");
  model.clear_lists();
  // The masters' in flags are settled before the lists are built and do not
  // change while they are.
  for (const master* m : db.masters())
    if (model.in(*m) != FALSE) model.masters_in_model.push_back(m);

  // Only the candidates of the model's masters can be in it; every other
  // species and phase is not (its flag was cleared, or never set).
  const bool indexed = db.candidates.current_for(db);
  std::vector<int>& candidates = model.candidate_scratch;
  auto unmark = [](std::vector<int>& marked, std::vector<record_state>& states) {
    for (int number : marked)
      if (static_cast<size_t>(number) < states.size()) states[static_cast<size_t>(number)].in = FALSE;
    marked.clear();
  };
  // The candidates in database order, each once: a bit per record number,
  // read out word by word.
  std::vector<uint64_t>& bits = model.candidate_bits;
  auto gather = [&](const std::vector<int>& always, const std::vector<std::vector<int>>& by_master) {
    bits.clear();
    auto mark = [&](int number) {
      const size_t word = static_cast<size_t>(number) / 64;
      if (word >= bits.size()) bits.resize(word + 1, 0);
      bits[word] |= uint64_t{1} << (static_cast<unsigned>(number) % 64);
    };
    for (int number : always) mark(number);
    for (const master* m : model.masters_in_model)
      for (int number : by_master[static_cast<size_t>(m->number)]) mark(number);
    candidates.clear();
    for (size_t word = 0; word < bits.size(); ++word)
      for (uint64_t w = bits[word]; w != 0; w &= w - 1)
        candidates.push_back(static_cast<int>(word * 64 + static_cast<size_t>(std::countr_zero(w))));
  };
  if (indexed && model.marked_generation != db.candidates.generation) {
    // Marks of another numbering of the records: every flag is cleared.
    for (record_state& st : model.species_states) st.in = FALSE;
    for (record_state& st : model.phase_states) st.in = FALSE;
    model.species_marked_in.clear();
    model.phases_marked_in.clear();
    model.marked_generation = db.candidates.generation;
  }
  // reaction_in_model from the index's table of the terms' masters.
  auto needs_met = [&](const std::vector<int>& start, int number) {
    const auto& needs = db.candidates.needs;
    for (int k = start[static_cast<size_t>(number)]; k < start[static_cast<size_t>(number) + 1]; ++k) {
      const model_candidates::term_need& t = needs[static_cast<size_t>(k)];
      if (t.primary >= 0 && model.master_states[static_cast<size_t>(t.primary)].in == TRUE) continue;
      if (t.secondary >= 0 && model.master_states[static_cast<size_t>(t.secondary)].in != FALSE) continue;
      return false;
    }
    return true;
  };
  // Whether a term of a filed reaction is a master species rewritten to
  // another master of its unknown.
  auto rewritten_term = [&](const std::vector<int>& start, int number) {
    const auto& needs = db.candidates.needs;
    for (int k = start[static_cast<size_t>(number)]; k < start[static_cast<size_t>(number) + 1]; ++k) {
      const int secondary = needs[static_cast<size_t>(k)].secondary;
      if (secondary >= 0 && model.master_states[static_cast<size_t>(secondary)].in == IN_REWRITTEN) return true;
    }
    return false;
  };
  if (indexed) {
    unmark(model.species_marked_in, model.species_states);
    gather(db.candidates.species_always, db.candidates.species_by_master);
  } else {
    model.species_marked_in.clear();
    model.phases_marked_in.clear();
    model.marked_generation = -1;
    candidates.clear();
    for (const species* sp : db.species_array()) candidates.push_back(sp->number);
  }

  std::vector<mb_entry>& entries = model.balance_scratch;
  for (int number : candidates) {
    // Decided on the stored reaction, before anything is copied: most
    // species of a database are not in a model. The index files species of
    // the model's kinds with a stored reaction only, and decides from its
    // own table, without the species record.
    if (indexed && !needs_met(db.candidates.species_start, number)) {
      model.species_states[static_cast<size_t>(number)].in = FALSE;
      continue;
    }
    const species& s = *db.species_array()[static_cast<size_t>(number)];
    if (s.kind != SP_AQUEOUS && s.kind != SP_HYDROGEN_ION && s.kind != SP_WATER && s.kind != SP_EXCHANGE &&
        s.kind != SP_SURFACE)
      continue;
    if (!s.secondary_reaction) continue;
    record_state& state = model.state(s);
    state.in = indexed || reaction_in_model(model, *s.secondary_reaction) ? TRUE : FALSE;
    if (!state.in) continue;
    model.species_marked_in.push_back(s.number);
    model.species_in_model.push_back(&s);
    const bool charged_surface = s.kind == SP_SURFACE && electrostatic_surface(model);
    // With nothing to rewrite the model reaction and the balance elements
    // are those the index made of the stored reaction.
    const model_candidates::span prebuilt =
        indexed && !charged_surface && !debug_prep && !rewritten_term(db.candidates.species_start, s.number)
            ? db.candidates.species_reaction[static_cast<size_t>(s.number)]
            : model_candidates::span{};
    // A reaction rewritten through the model's masters: as an earlier
    // building rewrote it from the same, or rewritten now.
    const bool keepable = prebuilt.count < 0 && !charged_surface && !debug_prep;
    const Model::rewritten_reaction* earlier = keepable ? earlier_rewriting(build, false, s.number) : nullptr;
    bool rewritten = false;
    if (prebuilt.count >= 0) {
      store_prebuilt_reaction(state.model_reaction, *s.secondary_reaction, db.candidates, prebuilt);
    } else if (earlier != nullptr) {
      set_model_reaction(state.model_reaction, &earlier->result);
    } else {
      clear_work(build);
      work_add(build.parse, *s.secondary_reaction, 1.0, false);
      model.rewrite_read.clear();
      rewritten = rewrite_to_model(build, keepable ? &model.rewrite_read : nullptr) == OK;
      if (charged_surface) add_potential_term(build, s);
      store_work_reaction(state.model_reaction, build.parse);
    }
    if (debug_prep) {
      report.output("\nSpecies: %s\n", s.name.c_str());
      work_print(build.parse, report);
    }

    elt_list& elements = build.parse.elements;
    elements.clear();
    const model_candidates::span balance = prebuilt.count >= 0
                                               ? db.candidates.species_balance[static_cast<size_t>(s.number)]
                                               : model_candidates::span{};
    bool balanced = false, names_kept = false;
    if (s.balance_elements) {
      elements = *s.balance_elements;
    } else if (balance.count >= 0) {
      const auto first = db.candidates.balance_entries.begin() + balance.first;
      elements.assign(first, first + balance.count);
    } else if (earlier != nullptr && earlier->has_elements) {
      elements = earlier->elements;
    } else if (balance_elements_from_reaction(build, s, model.rewrite_read, names_kept)) {
      save_elt_work(build.parse, elements);
      balanced = true;
    }
    if (keepable && rewritten && model.keep_rewritings && (s.balance_elements || (balanced && names_kept))) {
      Model::rewritten_reaction& kept = keep_rewriting(build, false, s.number);
      kept.result = *state.model_reaction;
      kept.has_elements = balanced;
      if (balanced) kept.elements = elements;
    }
    if (charged_surface) elements.push_back(potential_element(build, s, elements));
    if (debug_prep) {
      report.output("%s\n", s.name.c_str());
      for (const elt_entry& e : elements) report.output("\t%s\t%f\n", e.element->name.c_str(), e.coef);
    }
    mass_balance_unknowns(build, s, elements, entries);
    if (debug_prep) report.output("\n\tMass balance summations.\n\n");
    for (const mb_entry& e : entries) {
      add_mass_balance_term(model, e.source, e.u->number, e.coef);
      if (debug_prep) report.output("\t\t%-24s%10.3f\n", e.u->description.c_str(), e.coef);
    }
    if (debug_prep) report.output("\n\tJacobian summations.\n");
    find_term_unknowns(model, s);
    for (const mb_entry& e : entries) {
      if (e.u->kind == UNKNOWN_PHASE_BOUNDARY) continue;
      if (debug_prep) report.output("\n\tMass balance eq:  %s\t%f\n", e.u->description.c_str(), e.coef);
      add_dn_term(build, s, e.u->number, e.coef, e.source, e.gamma_source);
    }
    add_species_list_entries(build, s, elements);
  }

  // The water of the diffuse layers is in the oxygen balance of a reaction.
  if (layer_in_balances(build) && model.unknown_mass_o) {
    int k = 0;
    for (const auto& u : model.unknowns) {
      if (u->kind != UNKNOWN_SURFACE_CHARGE) continue;
      add_mass_balance_term(model, model.dl_water_index(k++), model.unknown_mass_o->number, 1.0 / db.water_gfw);
    }
  }

  if (indexed) {
    unmark(model.phases_marked_in, model.phase_states);
    gather(db.candidates.phases_always, db.candidates.phases_by_master);
  } else {
    candidates.clear();
    for (const phase* pp : db.phases()) candidates.push_back(pp->number);
  }
  for (int number : candidates) {
    if (indexed && !needs_met(db.candidates.phase_start, number)) {  // as for the species
      model.phase_states[static_cast<size_t>(number)].in = FALSE;
      continue;
    }
    const phase& p = *db.phases()[static_cast<size_t>(number)];
    record_state& state = model.state(p);
    state.in = FALSE;
    if (!p.secondary_reaction) continue;
    if (!indexed && !reaction_in_model(model, *p.secondary_reaction)) continue;
    model.phases_marked_in.push_back(p.number);
    state.in = TRUE;
    model.phases_in_model.push_back(&p);
    const model_candidates::span prebuilt =
        indexed && !debug_prep && !rewritten_term(db.candidates.phase_start, p.number)
            ? db.candidates.phase_reaction[static_cast<size_t>(p.number)]
            : model_candidates::span{};
    if (prebuilt.count >= 0) {
      store_prebuilt_reaction(state.model_reaction, *p.secondary_reaction, db.candidates, prebuilt);
      continue;
    }
    const Model::rewritten_reaction* earlier = debug_prep ? nullptr : earlier_rewriting(build, true, p.number);
    if (earlier != nullptr) {
      set_model_reaction(state.model_reaction, &earlier->result);
      continue;
    }
    clear_work(build);
    work_add(build.parse, *p.secondary_reaction, 1.0, false);
    work_negate_log_k(build.parse);
    double c = db.species_electron ? work_coef_of(build.parse, db.species_electron->name, 1) : 0;
    const bool couple_added = !equal_within(c, 0.0, 1e-9);
    if (couple_added)
      work_add(build.parse, model.couples[static_cast<size_t>(model.default_couple)].read_reaction, c, true);
    model.rewrite_read.clear();
    const bool rewritten = rewrite_to_model(build, debug_prep ? nullptr : &model.rewrite_read) == OK;
    work_negate_log_k(build.parse);
    store_work_reaction(state.model_reaction, build.parse);
    if (rewritten && !debug_prep && model.keep_rewritings) {
      Model::rewritten_reaction& kept = keep_rewriting(build, true, p.number);
      kept.result = *state.model_reaction;
      if (couple_added) kept.couple = model.couples[static_cast<size_t>(model.default_couple)].read_reaction;
    }
    if (debug_prep) {
      report.output("\nPhase: %s\n", p.name.c_str());
      work_print(build.parse, report);
    }
  }

  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_PHASE_BOUNDARY) continue;
    if (u.phase == nullptr || !model.in(*u.phase) || !model.model_reaction(*u.phase)) {
      report.input_error(c_format("Solution does not contain all elements for phase-boundary mineral, %s.",
                                  u.phase ? u.phase->name.c_str() : u.description.c_str()));
      break;
    }
    build_saturation_equation(model, u, *u.phase);
  }
  build_pure_phase_equations(build);
  build_phase_tie_equations(build);
  build_gas_phase_equations(build);
  build_s_s_equations(build);

  sort_model_species_list(model, false);
  build_species_rows(model);
  if (is_reaction_state(build)) remember_model(build);
  return OK;
}

bool change_basis(const model_build& build) {
  Model& model = build.model;
  bool changed = false;
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_MASS_BALANCE || u.masters.size() < 2) continue;
    double reference = model.log_activity(*u.masters[0]->species);
    size_t candidate = 0;
    double best = reference + 10;
    for (size_t i = 1; i < u.masters.size(); ++i) {
      const species* s = u.masters[i]->species;
      double la = model.log_molality(*s) + model.log_gamma(*s);
      if (la > best) {
        best = la;
        candidate = i;
      }
    }
    if (candidate == 0) continue;
    std::swap(u.masters[0], u.masters[candidate]);
    model.state(*u.masters[0]).in = TRUE;
    model.state(*u.masters[candidate]).in = IN_REWRITTEN;
    if (build.logfile)
      build.report.log("Switching bases to %s.\tIteration %d\n", u.masters[0]->species->name.c_str(),
                       model.iterations);
    changed = true;
  }
  return changed;
}

int rebuild_model(const model_build& build) {
  Model& model = build.model;
  for (const master* m : build.db.masters()) {
    master_state& state = model.state(*m);
    if (state.in != FALSE) set_model_reaction(state.model_reaction, m->primary_reaction.get());
  }
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_MASS_BALANCE || u.masters.empty()) continue;
    const master* first = u.masters[0];
    if (first->species && first->species->primary == nullptr && first->species->secondary_reaction)
      set_model_reaction(model.state(*first).model_reaction, first->species->secondary_reaction.get());
    for (size_t i = 1; i < u.masters.size(); ++i)
      if (rewrite_master_to_master(build, *u.masters[i], *first) == OK)
        store_work_reaction(model.state(*u.masters[i]).model_reaction, build.parse);
  }
  build_redox_couples(build);
  if (build.report.input_errors() > 0)
    build.report.report_error("Program terminating due to input errors.", FATAL);
  // Within the iterations nothing is allocated: the rewritings of this
  // basis are taken where kept, not kept.
  {
    struct resume_keeping {
      Model& model;
      ~resume_keeping() { model.keep_rewritings = true; }
    } resume{model};
    model.keep_rewritings = false;
    assemble_model_lists(build);
  }
  model.built_for_state = -1;
  model.same_model = false;
  model.same_temperature = false;
  // The reactions were rewritten in the new basis: their constants follow.
  update_log_k(model, model.temp_c);
  return OK;
}

void update_log_k(Model& model, double tc) {
  model.log_k_temp_c = tc;
  double t = tc + 273.15;
  const double log10_t = std::log10(t);
  // Each value depends on its own record only, so visiting the model's
  // records gives what visiting the whole database gave.
  for (const species* s : model.species_in_model) {
    const reaction* r = model.model_reaction(*s);
    if (model.in(*s) == TRUE && r != nullptr) model.log_k_t(*s) = log_k_at(r->log_k, t, log10_t);
  }
  for (const phase* p : model.phases_in_model) {
    const reaction* r = model.model_reaction(*p);
    if (model.in(*p) == TRUE && r != nullptr) model.log_k_t(*p) = log_k_at(r->log_k, t, log10_t);
  }
}

}  // namespace velquar
