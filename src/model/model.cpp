#include "model/model.h"

#include <algorithm>

namespace velquar {

namespace {

// The record of `to` that stands where `p` stands in `from`; p itself when it
// does not point into `from`.
template <class T>
T* same_record(T* p, const std::vector<T>& from, std::vector<T>& to) {
  // Null and pointers into a lent entity come back unchanged. Otherwise the offset is carried
  // over, which needs `to` to be as long as `from`, as a fresh copy is: a pointer to from[2]
  // becomes one to to[2].
  if (p == nullptr || from.empty() || p < from.data() || p >= from.data() + from.size()) return p;
  return &to[static_cast<size_t>(p - from.data())];
}

// Moves a pointer from the other model's own entity to this model's copy of it. A pointer to a
// lent entity is kept, so both models then share that entity. When `from` holds a value `to` must
// too, as it does right after the copy.
template <class T>
T* same_entity(T* p, const std::optional<T>& from, std::optional<T>& to) {
  return from && p == &*from ? &*to : p;
}

}  // namespace

void Model::relink(const model_data& other) {
  // Reads the number from the other model's record, so that model must still exist, and uses it as
  // a position here: the unknown numbered k has to stand at unknowns[k].
  auto same = [this](const unknown* u) -> unknown* {
    return u == nullptr ? nullptr : unknowns[static_cast<size_t>(u->number)].get();
  };
  for (auto& u : unknowns) {
    u->charge_unknown = same(u->charge_unknown);
    u->related_phase_unknown = same(u->related_phase_unknown);
  }
  // The list holds the addresses of the members, so that each is rewritten in place; a link that
  // is null stays null.
  for (unknown** p : {&unknown_first, &unknown_mu, &unknown_ah2o, &unknown_mass_h, &unknown_mass_o,
                      &unknown_charge_balance, &unknown_ph, &unknown_pe, &unknown_alkalinity, &unknown_carbon,
                      &unknown_first_phase_boundary, &unknown_first_pure_phase, &unknown_first_surface,
                      &unknown_gas, &unknown_first_s_s})
    *p = same(*p);
  for (master_state& m : master_states) m.unknown = same(m.unknown);

  const owned_entities& from = other.own;
  solution = same_entity(solution, from.solution, own.solution);
  pp_assemblage = same_entity(pp_assemblage, from.pp_assemblage, own.pp_assemblage);
  exchange = same_entity(exchange, from.exchange, own.exchange);
  surface = same_entity(surface, from.surface, own.surface);
  gas_phase = same_entity(gas_phase, from.gas_phase, own.gas_phase);
  s_s_assemblage = same_entity(s_s_assemblage, from.s_s_assemblage, own.s_s_assemblage);
  for (auto& u : unknowns) {
    // A value in from.solution means own.solution has one as well, being its copy; the same holds
    // for the other entities tested below.
    if (from.solution) u->concentration = same_record(u->concentration, from.solution->totals, own.solution->totals);
    if (from.exchange)
      u->exchange_component = same_record(u->exchange_component, from.exchange->components, own.exchange->components);
    if (from.pp_assemblage)
      u->pure_phase = same_record(u->pure_phase, from.pp_assemblage->pure_phases, own.pp_assemblage->pure_phases);
    if (from.surface) {
      u->surface_component = same_record(u->surface_component, from.surface->components, own.surface->components);
      u->surface_charge = same_record(u->surface_charge, from.surface->charge, own.surface->charge);
    }
    u->gas_phase = same_entity(u->gas_phase, from.gas_phase, own.gas_phase);
    if (from.s_s_assemblage) {
      const std::vector<struct s_s>& f = from.s_s_assemblage->s_s;
      std::vector<struct s_s>& t = own.s_s_assemblage->s_s;
      struct s_s* before = u->s_s;
      u->s_s = same_record(u->s_s, f, t);
      // Components are stored in a separate vector per solid solution, so the component can be
      // found only after its solid solution. If s_s did not move it is null or lent, and the
      // component pointer is left as it is.
      if (u->s_s != before && u->s_s_component != nullptr) {
        const size_t i = static_cast<size_t>(u->s_s - t.data());
        u->s_s_component = same_record(u->s_s_component, f[i].components, t[i].components);
      }
    }
  }
}

void model_data::size_for(const ChemDatabase& db) {
  size_records(db.species_array().size(), db.phases().size(), db.masters().size());
}

void model_data::size_records(size_t n_species, size_t n_phases, size_t n_masters) {
  if (master_states.size() != n_masters) master_states.resize(n_masters);
  // An empty array always goes on to the layout below, even when the counts agree.
  if (n_species == species_count && n_phases == phase_count && !values.empty()) return;
  // New layout; the values of every record keep their numbers.
  const size_t records = species_count * SPECIES_VALUES + phase_count * PHASE_VALUES;
  // The tail behind the record blocks keeps its length but not its contents, which become 0. With
  // 10 species and 4 phases the records take 10 * 7 + 4 * 4 = 86 places, so an array of 98 has a
  // tail of 12.
  const size_t unknown_values = values.size() > records ? values.size() - records : 0;
  const size_t size = n_species * SPECIES_VALUES + n_phases * PHASE_VALUES + unknown_values;
  if (species_count == 0 && phase_count == 0) {
    // No record's values to keep: all 0, in the storage the array has.
    values.assign(size, 0.0);
    species_count = n_species;
    phase_count = n_phases;
    species_states.resize(n_species);
    phase_states.resize(n_phases);
    return;
  }
  std::vector<double> fresh(size, 0.0);
  // Values are grouped by field, so a new species count shifts all fields but the first. Going
  // from 10 to 12 species, field 2 of species 3 moves from 2 * 10 + 3 = 23 to 2 * 12 + 3 = 27.
  // Added records start at 0.
  for (size_t f = 0; f < SPECIES_VALUES; ++f)
    for (size_t i = 0; i < std::min(n_species, species_count); ++i)
      fresh[f * n_species + i] = values[f * species_count + i];
  // The phase blocks begin where the species blocks end, so they move even if only the number of
  // species changed: from 70 to 84 in that example.
  const size_t old_phase_base = species_count * SPECIES_VALUES, new_phase_base = n_species * SPECIES_VALUES;
  for (size_t f = 0; f < PHASE_VALUES; ++f)
    for (size_t i = 0; i < std::min(n_phases, phase_count); ++i)
      fresh[new_phase_base + f * n_phases + i] = values[old_phase_base + f * phase_count + i];
  values = std::move(fresh);
  species_count = n_species;
  phase_count = n_phases;
  species_states.resize(n_species);
  phase_states.resize(n_phases);
}

void model_data::take_storage_of(model_data& old) {
  auto take = [](auto& mine, auto& theirs) {
    mine.swap(theirs);
    mine.clear();
  };
  take(values, old.values);
  // The records of species and phases keep their reaction slots, out of
  // the model (in FALSE), as a model rebuilt leaves those of records that
  // left it: a slot is read for a record in the model only, which the
  // build sets.
  species_states.swap(old.species_states);
  phase_states.swap(old.phase_states);
  for (record_state& r : species_states) r.in = FALSE;
  for (record_state& r : phase_states) r.in = FALSE;
  // A master's reaction slot keeps its storage: building a model sets the
  // slot of every master (clear_model) before anything reads it.
  master_states.swap(old.master_states);
  for (master_state& m : master_states) {
    std::optional<reaction> slot = std::move(m.model_reaction);
    m = master_state{};
    m.model_reaction = std::move(slot);
  }
  take(couples, old.couples);
  take(species_in_model, old.species_in_model);
  take(masters_in_model, old.masters_in_model);
  take(phases_in_model, old.phases_in_model);
  take(molality_rows, old.molality_rows);
  take(molality_terms, old.molality_terms);
  take(gamma_rows, old.gamma_rows);
  take(species_marked_in, old.species_marked_in);
  take(phases_marked_in, old.phases_marked_in);
  take(candidate_scratch, old.candidate_scratch);
  take(candidate_bits, old.candidate_bits);
  take(mb_unit, old.mb_unit);
  take(mb_weighted, old.mb_weighted);
  take(jacob_constant, old.jacob_constant);
  take(jacob_unit, old.jacob_unit);
  take(jacob_weighted, old.jacob_weighted);
  take(delta_sums, old.delta_sums);
  take(model_species_list, old.model_species_list);
  take(species_sort.rank, old.species_sort.rank);
  take(species_sort.keys, old.species_sort.keys);
  take(species_sort.count, old.species_sort.count);
  take(species_sort.sorted, old.species_sort.sorted);
  take(balance_scratch, old.balance_scratch);
  take(term_unknowns, old.term_unknowns);
  // The rewritten reactions stay: each is taken only where what it read is unchanged.
  rewritten.swap(old.rewritten);
  take(rewrite_read, old.rewrite_read);
  take(term_scratch, old.term_scratch);
  take(secondary_spans, old.secondary_spans);
  take(secondary_entries, old.secondary_entries);
  take(last_gas_phases, old.last_gas_phases);
  take(last_s_s_names, old.last_s_s_names);
  take(last_pure_phases, old.last_pure_phases);
  take(last_alternative_formulas, old.last_alternative_formulas);
  take(last_si, old.last_si);
  take(built_species_list, old.built_species_list);
  take(warm_log_activities, old.warm_log_activities);
}

// Whatever take_storage_of does not carry over, such as the unknowns, the entities, the
// temperatures and the flags, returns to its initial value. Links into the old unknowns become
// null together with them.
void Model::forget_last_calculation() {
  Model fresh;
  // Must come before the assignment, which would free the old arrays.
  fresh.take_storage_of(*this);
  *this = std::move(fresh);
}

void model_data::size_unknown_values() {
  const size_t n = unknowns.size();
  dl_charges = 0;
  if (diffuse_layer_on)
    for (const auto& u : unknowns)
      if (u->kind == UNKNOWN_SURFACE_CHARGE) ++dl_charges;
  values.resize(species_count * SPECIES_VALUES + phase_count * PHASE_VALUES + n * (1 + S_S_VALUES) +
                    dl_value_count(), 0.0);
  // The list builder's scratch, so that a rebuild after a change of basis
  // allocates nothing.
  const size_t masters = master_states.size();
  term_scratch.reserve(64);
  if (secondary_spans.size() < masters) secondary_spans.resize(masters);
  secondary_entries.reserve(2 * masters);
  if (species_sort.rank.size() < masters) species_sort.rank.resize(masters, -1);
  species_sort.keys.reserve(masters);
  species_sort.count.reserve(2 * masters + 1);
}

// `r` must not be the reaction in the slot itself, since the terms are assigned from its range.
void set_model_reaction(std::optional<reaction>& slot, const reaction* r) {
  if (r == nullptr) {
    // This also gives up the term storage; the next reaction set here reserves it again.
    slot.reset();
    return;
  }
  if (slot) {
    slot->log_k = r->log_k;
    slot->terms.assign(r->terms.begin(), r->terms.end());
  } else {
    slot.emplace();
    slot->log_k = r->log_k;
    // A reaction of 5 terms gets room for 12, one of 15 terms room for 15; later assignments
    // within that room do not allocate.
    slot->terms.reserve(std::max(MODEL_REACTION_TERMS, r->terms.size()));
    slot->terms.assign(r->terms.begin(), r->terms.end());
  }
}

}  // namespace velquar
