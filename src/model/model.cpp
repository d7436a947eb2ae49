#include "model/model.h"

#include <algorithm>

namespace velquar {

void Model::relink() {
  auto same = [this](const unknown* u) -> unknown* {
    return u == nullptr ? nullptr : unknowns[static_cast<size_t>(u->number)].get();
  };
  for (auto& u : unknowns) {
    u->charge_unknown = same(u->charge_unknown);
    u->related_phase_unknown = same(u->related_phase_unknown);
  }
  for (unknown** p : {&unknown_first, &unknown_mu, &unknown_ah2o, &unknown_mass_h, &unknown_mass_o,
                      &unknown_charge_balance, &unknown_ph, &unknown_pe, &unknown_alkalinity, &unknown_carbon,
                      &unknown_first_phase_boundary, &unknown_first_pure_phase, &unknown_first_surface,
                      &unknown_gas, &unknown_first_s_s})
    *p = same(*p);
  for (master_state& m : master_states) m.unknown = same(m.unknown);
}

void model_data::size_for(const Database& db) {
  size_records(db.species_array().size(), db.phases().size(), db.masters().size());
}

void model_data::size_records(size_t n_species, size_t n_phases, size_t n_masters) {
  if (master_states.size() != n_masters) master_states.resize(n_masters);
  if (n_species == species_count && n_phases == phase_count && !values.empty()) return;
  // New layout; the values of every record keep their numbers.
  const size_t records = species_count * SPECIES_VALUES + phase_count * PHASE_VALUES;
  const size_t unknown_values = values.size() > records ? values.size() - records : 0;
  std::vector<double> fresh(n_species * SPECIES_VALUES + n_phases * PHASE_VALUES + unknown_values, 0.0);
  for (size_t f = 0; f < SPECIES_VALUES; ++f)
    for (size_t i = 0; i < std::min(n_species, species_count); ++i)
      fresh[f * n_species + i] = values[f * species_count + i];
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

void model_data::size_unknown_values() {
  values.resize(species_count * SPECIES_VALUES + phase_count * PHASE_VALUES + unknowns.size(), 0.0);
  sums.assign(unknowns.size(), 0.0);
}

void set_model_reaction(std::optional<reaction>& slot, const reaction* r) {
  if (r == nullptr) {
    slot.reset();
    return;
  }
  if (slot) {
    slot->log_k = r->log_k;
    slot->terms.assign(r->terms.begin(), r->terms.end());
  } else {
    slot.emplace(*r);
  }
}

}  // namespace velquar
