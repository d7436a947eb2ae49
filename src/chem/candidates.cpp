#include "chem/candidates.h"

#include <utility>

#include "base/reporter.h"
#include "chem/balance_terms.h"
#include "chem/database.h"
#include "chem/utilities.h"
#include "chem/work_reaction.h"

namespace velquar {

namespace {

enum class filing { nowhere, always, under_masters };

// Where a stored reaction is filed: under the one master of a term that has
// one way into the model, or else under both masters of a term that is a
// primary and a secondary master species (in the model when either is);
// `keys` gets the master numbers for under_masters.
filing file_reaction(const ChemDatabase& db, const reaction& r, std::vector<int>& keys) {
  auto always_in = [&](const master* m) {
    return m != nullptr && m->species != nullptr &&
           (m->species == db.species_h_plus || m->species == db.species_electron || m->species == db.species_water);
  };
  keys.clear();
  bool single = false;
  for (size_t i = 1; i < r.terms.size(); ++i) {
    const species* s = r.terms[i].species;
    if (s == nullptr || (s->primary == nullptr && s->secondary == nullptr)) return filing::nowhere;
    if (single || always_in(s->primary) || always_in(s->secondary)) continue;
    if (s->primary != nullptr && s->secondary != nullptr) {
      if (keys.empty()) keys = {s->primary->number, s->secondary->number};
      continue;
    }
    keys = {(s->primary != nullptr ? s->primary : s->secondary)->number};
    single = true;
  }
  return keys.empty() ? filing::always : filing::under_masters;
}

bool model_species_kind(const species& s) {
  return s.kind == SP_AQUEOUS || s.kind == SP_HYDROGEN_ION || s.kind == SP_WATER || s.kind == SP_EXCHANGE ||
         s.kind == SP_SURFACE;
}

// The balance elements of a combined reaction, as the model build makes
// them (the names of masters read once, through `spans` and `cached`); false
// when a name does not read (the model build reports it).
bool balance_of_reaction(const ChemDatabase& db, parse_context& ctx, const reaction& r,
                         std::vector<name_elements_span>& spans, std::vector<const element*>& cached,
                         elt_list& out) {
  ctx.elt_work.clear();
  CollectingReporter quiet;
  bool read = true;
  add_balance_elements_of_terms(ctx, r.terms, [&](const master& m, double coef) {
    const size_t number = static_cast<size_t>(m.number);
    if (number >= spans.size() ||
        append_master_name_elements(db, ctx, quiet, m, coef, spans[number], cached) != OK)
      read = false;
  });
  if (!read || !quiet.errors.empty() || !quiet.warnings.empty() || quiet.input_error_count > 0) return false;
  save_elt_work(ctx, out);
  return true;
}

}  // namespace

bool model_candidates::current_for(const ChemDatabase& db) const {
  return built && revision == db.revision() && species_count == db.species_array().size() &&
         phases_count == db.phases().size() && masters_count == db.masters().size();
}

void build_model_candidates(ChemDatabase& db, parse_context& ctx) {
  model_candidates c;
  const size_t masters = db.masters().size();
  c.species_by_master.resize(masters);
  c.phases_by_master.resize(masters);
  std::vector<int> keys;
  auto file = [&](filing f, int number, std::vector<int>& always, std::vector<std::vector<int>>& by_master) {
    if (f == filing::nowhere) return;
    bool filed = f == filing::under_masters;
    for (int key : keys)
      if (key < 0 || static_cast<size_t>(key) >= masters) filed = false;
    if (!filed) {
      always.push_back(number);
      return;
    }
    for (int key : keys) by_master[static_cast<size_t>(key)].push_back(number);
  };
  for (const auto& sp : db.species_array()) {
    const species& s = *sp;
    if (!model_species_kind(s) || !s.secondary_reaction) continue;
    file(file_reaction(db, *s.secondary_reaction, keys), s.number, c.species_always, c.species_by_master);
  }
  for (const auto& pp : db.phases()) {
    const phase& p = *pp;
    if (!p.secondary_reaction) continue;
    file(file_reaction(db, *p.secondary_reaction, keys), p.number, c.phases_always, c.phases_by_master);
  }
  // Every species and phase gets its rows (none for a reaction not filed).
  auto add_needs = [&](const reaction* r) {
    if (r == nullptr) return;
    for (size_t i = 1; i < r->terms.size(); ++i) {
      const species* t = r->terms[i].species;
      c.needs.push_back({t && t->primary ? t->primary->number : -1, t && t->secondary ? t->secondary->number : -1});
    }
  };
  for (const auto& sp : db.species_array()) {
    c.species_start.push_back(static_cast<int>(c.needs.size()));
    add_needs(sp->secondary_reaction.get());
  }
  c.species_start.push_back(static_cast<int>(c.needs.size()));
  for (const auto& pp : db.phases()) {
    c.phase_start.push_back(static_cast<int>(c.needs.size()));
    add_needs(pp->secondary_reaction.get());
  }
  c.phase_start.push_back(static_cast<int>(c.needs.size()));
  // What the model build would make of each reaction with nothing rewritten.
  std::vector<name_elements_span> spans(masters);
  std::vector<const element*> cached;
  reaction combined;
  elt_list balance;
  c.species_reaction.assign(db.species_array().size(), {});
  c.species_balance.assign(db.species_array().size(), {});
  c.phase_reaction.assign(db.phases().size(), {});
  auto keep_terms = [&](model_candidates::span& where) {
    where = {static_cast<int>(c.terms.size()), static_cast<int>(combined.terms.size())};
    c.terms.insert(c.terms.end(), combined.terms.begin(), combined.terms.end());
  };
  for (const auto& sp : db.species_array()) {
    const species& s = *sp;
    const size_t number = static_cast<size_t>(s.number);
    if (!model_species_kind(s) || !s.secondary_reaction || number >= c.species_reaction.size()) continue;
    combined_reaction(*s.secondary_reaction, combined);
    keep_terms(c.species_reaction[number]);
    if (s.balance_elements || !balance_of_reaction(db, ctx, combined, spans, cached, balance)) continue;
    c.species_balance[number] = {static_cast<int>(c.balance_entries.size()), static_cast<int>(balance.size())};
    c.balance_entries.insert(c.balance_entries.end(), balance.begin(), balance.end());
  }
  // A phase's model reaction is built with its log K negated twice, which
  // leaves it as it is; one with electrons is rewritten with a redox couple.
  const std::string* electron = db.species_electron ? &db.species_electron->name : nullptr;
  for (const auto& pp : db.phases()) {
    const phase& p = *pp;
    const size_t number = static_cast<size_t>(p.number);
    if (!p.secondary_reaction || number >= c.phase_reaction.size()) continue;
    double electrons = 0;
    if (electron)
      for (size_t i = 1; i < p.secondary_reaction->terms.size(); ++i) {
        const species* t = p.secondary_reaction->terms[i].species;
        if (t != nullptr && t->name == *electron) {
          electrons = p.secondary_reaction->terms[i].coef;
          break;
        }
      }
    if (!equal_within(electrons, 0.0, 1e-9)) continue;
    combined_reaction(*p.secondary_reaction, combined);
    keep_terms(c.phase_reaction[number]);
  }
  c.species_count = db.species_array().size();
  c.phases_count = db.phases().size();
  c.masters_count = masters;
  c.revision = db.revision();
  c.built = true;
  c.generation = db.candidates.generation + 1;
  db.candidates = std::move(c);
}

}  // namespace velquar
