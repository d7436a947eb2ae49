#include "chem/database.h"

#include <algorithm>

#include "chem/notation.h"
#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/nearest_name.h"
#include "base/reporter.h"

namespace velquar {

// term_count only reserves room; the returned reaction still has no terms.
std::unique_ptr<reaction> new_reaction(size_t term_count) {
  auto r = std::make_unique<reaction>();
  r->terms.reserve(term_count);
  return r;
}

// The copied terms point at the same species records as the original, so the copy owns its
// coefficients but not its species. A null reaction gives null.
std::unique_ptr<reaction> copy_reaction(const reaction* r) {
  if (r == nullptr) return nullptr;
  return std::make_unique<reaction>(*r);
}

// Term 0 is skipped, and the first later term of that name decides; repeated terms are not summed.
// A result of 0.0 can mean either an absent species or a stored zero.
double reaction_coef_of(const reaction& r, std::string_view name) {
  for (size_t i = 1; i < r.terms.size(); ++i) {
    const species* s = r.terms[i].species;
    if (s != nullptr && s->name == name) return r.terms[i].coef;
  }
  return 0.0;
}

// ---------------------------------------------------------------- elements

element* ChemDatabase::element_store(std::string_view name) {
  if (auto it = elements_hash_.find(name); it != elements_hash_.end()) return it->second;
  ++revision_;
  ++definitions_;
  auto e = std::make_unique<element>();
  e->name = std::string(name);
  element* p = e.get();
  elements_.push_back(std::move(e));
  elements_hash_.emplace(p->name, p);
  return p;
}

const element* ChemDatabase::find_element(std::string_view name) const { return element_record(name); }

element* ChemDatabase::element_record(std::string_view name) const {
  auto it = elements_hash_.find(name);
  return it == elements_hash_.end() ? nullptr : it->second;
}

void ChemDatabase::sort_elements() {
  ++revision_;
  std::stable_sort(elements_.begin(), elements_.end(),
                   [](const auto& a, const auto& b) { return a->name < b->name; });
}

// ---------------------------------------------------------- master species

namespace {
// A master without an element reads as an empty name, so the sort puts it ahead of the named ones.
std::string_view master_name(const master& m) {
  return m.element != nullptr ? std::string_view(m.element->name) : std::string_view();
}
}  // namespace

master* ChemDatabase::new_master() {
  ++revision_;
  ++definitions_;
  masters_.push_back(std::make_unique<master>());
  masters_sorted_ = masters_.size() <= 1;
  return masters_.back().get();
}

const master* ChemDatabase::find_master(std::string_view name) const { return master_record(name); }

master* ChemDatabase::master_record(std::string_view name) const {
  // A name as the masters' elements spell it is in the index, when current
  // (its masters are numbered by their place in the array).
  if (const master_index* links = master_links())
    if (const master* m = links->exact(name);
        m != nullptr && m->number >= 0 && static_cast<size_t>(m->number) < masters_.size() &&
        masters_[static_cast<size_t>(m->number)].get() == m)
      return masters_[static_cast<size_t>(m->number)].get();
  if (masters_sorted_) {
    auto it = std::lower_bound(masters_.begin(), masters_.end(), name,
                               [](const std::unique_ptr<master>& m, std::string_view key) {
                                 return compare_no_case(master_name(*m), key) < 0;
                               });
    if (it != masters_.end() && compare_no_case(master_name(**it), name) == 0) return it->get();
    return nullptr;
  }
  for (const auto& m : masters_)
    if (compare_no_case(master_name(*m), name) == 0) return m.get();
  return nullptr;
}

const master* ChemDatabase::find_primary_master(std::string_view name, Reporter& report) const {
  std::string elt_name;
  size_t cursor = 0;
  const master* m = nullptr;
  if (get_elt(report, name, cursor, elt_name) == OK) m = find_master(elt_name);
  if (m == nullptr) {
    report.report_error(
        c_format("Could not find primary master species for %s.", std::string(name).c_str()));
  }
  return m;
}

const master* ChemDatabase::find_master_exact(std::string_view name, int* index) const {
  return master_exact_record(name, index);
}

master* ChemDatabase::master_exact_record(std::string_view name, int* index) const {
  for (size_t i = 0; i < masters_.size(); ++i) {
    if (master_name(*masters_[i]) == name) {
      if (index != nullptr) *index = static_cast<int>(i);
      return masters_[i].get();
    }
  }
  if (index != nullptr) *index = -999;
  return nullptr;
}

void ChemDatabase::remove_master(std::string_view name) {
  int index = -999;
  master* m = find_master_exact(name, &index);
  if (m == nullptr) return;
  ++revision_;
  ++definitions_;
  // Nothing may keep pointing at the record that is freed here.
  for (const auto& e : elements_) {
    if (e->master == m) e->master = nullptr;
    if (e->primary == m) e->primary = nullptr;
  }
  for (const auto& s : species_) {
    if (s->primary == m) s->primary = nullptr;
    if (s->secondary == m) s->secondary = nullptr;
  }
  masters_.erase(masters_.begin() + index);
}

void ChemDatabase::sort_masters() {
  ++revision_;
  std::stable_sort(masters_.begin(), masters_.end(), [](const auto& a, const auto& b) {
    return compare_no_case(master_name(*a), master_name(*b)) < 0;
  });
  masters_sorted_ = true;
}

namespace {
bool is_water_name(const std::string& name) {
  return name == "H" || name == "O" || name == "H(1)" || name == "O(-2)";
}
}  // namespace

master_index::master_index(const ChemDatabase& db) {
  const record_view<master> all = db.masters();
  rows.reserve(all.size());
  std::unordered_map<const master*, size_t> position;
  for (const master* m : all) {
    master_row r;
    r.record = m;
    r.species = m->species;
    r.element = m->element;
    r.number = static_cast<size_t>(m->number);
    if (m->species != nullptr) r.species_number = static_cast<size_t>(m->species->number);
    r.kind = m->kind;
    r.is_primary = m->is_primary != FALSE;
    r.water_name = m->element != nullptr && is_water_name(m->element->name);
    const struct species* s = m->species;
    const master* sum = s && s->secondary ? s->secondary : (s && s->primary ? s->primary : m);
    r.sum_number = static_cast<size_t>(sum->number);
    position.emplace(m, rows.size());
    rows.push_back(r);
  }
  std::vector<std::vector<size_t>> grouped(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const master* v = rows[i].record;
    if (v->is_primary || v->element == nullptr || v->element->primary == nullptr) continue;
    const master* p = v->element->primary;
    valence_of.push_back({i, static_cast<size_t>(p->number)});
    if (auto it = position.find(p); it != position.end()) grouped[it->second].push_back(i);
  }
  valence_begin.assign(rows.size() + 1, 0);
  for (size_t i = 0; i < grouped.size(); ++i) {
    valence_begin[i] = valences.size();
    valences.insert(valences.end(), grouped[i].begin(), grouped[i].end());
  }
  valence_begin[rows.size()] = valences.size();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].is_primary && rows[i].kind == SP_AQUEOUS && rows[i].species != nullptr) primary_aqueous.push_back(i);
  for (const master_row& r : rows) {
    if (r.element == nullptr) continue;
    const std::string& name = r.element->name;
    bool one_word = !name.empty();
    for (char c : name)
      if (is_white(c) || c == ',' || c == ';' || c == '\0') one_word = false;
    if (one_word) by_name.emplace(std::string_view(name), db.find_master(name));
  }
  for (master_row& r : rows)
    if (r.element != nullptr) r.exact = exact(r.element->name);
}

void ChemDatabase::index_masters() {
  master_index_.emplace(*this);
  master_index_revision_ = revision_;
}

// ----------------------------------------------------------------- species

const species* ChemDatabase::find_species(std::string_view name) const { return species_record(name); }

species* ChemDatabase::species_record(std::string_view name) const {
  auto it = species_hash_.find(name);
  return it == species_hash_.end() ? nullptr : it->second;
}

species* ChemDatabase::species_store(std::string_view name, double z, bool replace) {
  ++revision_;
  ++definitions_;
  if (species* s = find_species(name)) {
    if (!replace) return s;
    std::string kept_name = s->name;  // `name` may view the record's own text
    const int number = s->number;
    *s = species{};
    s->name = std::move(kept_name);
    s->number = number;
    s->z = z;
    return s;
  }
  auto s = std::make_unique<species>();
  s->name = std::string(name);
  s->z = z;
  species* p = s.get();
  p->number = static_cast<int>(species_.size());
  species_.push_back(std::move(s));
  species_hash_.emplace(p->name, p);
  return p;
}

void ChemDatabase::sort_species() {
  ++revision_;
  std::stable_sort(species_.begin(), species_.end(),
                   [](const auto& a, const auto& b) { return a->name < b->name; });
  for (size_t i = 0; i < species_.size(); ++i) species_[i]->number = static_cast<int>(i);
}

// ------------------------------------------------------------------ phases

phase* ChemDatabase::phase_store(std::string_view name) {
  ++revision_;
  ++definitions_;
  std::string key = lowered(name);
  if (auto it = phases_hash_.find(key); it != phases_hash_.end()) {
    phase* p = it->second;
    std::string new_name(name);  // `name` may view the record's own text
    const int number = p->number;
    *p = phase{};
    p->name = std::move(new_name);
    p->number = number;
    return p;
  }
  auto p = std::make_unique<phase>();
  p->name = std::string(name);
  phase* raw = p.get();
  raw->number = static_cast<int>(phases_.size());
  phases_.push_back(std::move(p));
  phases_hash_.emplace(std::move(key), raw);
  phases_sorted_ = phases_.size() <= 1;
  return raw;
}

const phase* ChemDatabase::find_phase(std::string_view name, int* index, Reporter* report) const {
  return phase_record(name, index, report);
}

phase* ChemDatabase::phase_record(std::string_view name, int* index, Reporter* report) const {
  phase* found = nullptr;
  int position = -1;
  if (phases_sorted_) {
    auto it = std::lower_bound(phases_.begin(), phases_.end(), name,
                               [](const std::unique_ptr<phase>& p, std::string_view key) {
                                 return compare_no_case(p->name, key) < 0;
                               });
    if (it != phases_.end() && compare_no_case((*it)->name, name) == 0) {
      found = it->get();
      position = static_cast<int>(it - phases_.begin());
    }
  } else {
    for (size_t i = 0; i < phases_.size(); ++i) {
      if (compare_no_case(phases_[i]->name, name) == 0) {
        found = phases_[i].get();
        position = static_cast<int>(i);
        break;
      }
    }
  }
  if (index != nullptr) *index = position;
  if (found == nullptr && report != nullptr) {
    if (std::string near = nearest_phase_name(name); !near.empty()) report->hint_next(near);
    report->report_error(c_format("Could not find phase in list, %s.", std::string(name).c_str()));
  }
  return found;
}

std::string ChemDatabase::nearest_element_name(std::string_view word) const {
  std::vector<std::string_view> names;
  for (const auto& m : masters_)
    if (m->element) names.emplace_back(m->element->name);
  return nearest_name(word, names);
}

std::string ChemDatabase::nearest_phase_name(std::string_view word) const {
  std::vector<std::string_view> names;
  for (const auto& p : phases_) names.emplace_back(p->name);
  return nearest_name(word, names);
}

void ChemDatabase::sort_phases() {
  ++revision_;
  std::stable_sort(phases_.begin(), phases_.end(), [](const auto& a, const auto& b) {
    return compare_no_case(a->name, b->name) < 0;
  });
  for (size_t i = 0; i < phases_.size(); ++i) phases_[i]->number = static_cast<int>(i);
  phases_sorted_ = true;
}

// ----------------------------------------------------- writing through links

namespace {
// The owned record at `r`: found at its number when that is current, else
// by a search of the array.
template <class T>
T* owned_record(const std::vector<std::unique_ptr<T>>& records, const T* r, int number) {
  if (r == nullptr) return nullptr;
  if (number >= 0 && static_cast<size_t>(number) < records.size() && records[static_cast<size_t>(number)].get() == r)
    return records[static_cast<size_t>(number)].get();
  for (const auto& p : records)
    if (p.get() == r) return p.get();
  return nullptr;
}
}  // namespace

element* ChemDatabase::edit(const element* e) {
  if (e == nullptr) return nullptr;
  auto it = elements_hash_.find(e->name);
  if (it != elements_hash_.end() && it->second == e) return it->second;
  return owned_record(elements_, e, -1);
}

master* ChemDatabase::edit(const master* m) { return owned_record(masters_, m, m ? m->number : -1); }

species* ChemDatabase::edit(const species* s) {
  if (s == nullptr) return nullptr;
  auto it = species_hash_.find(s->name);
  if (it != species_hash_.end() && it->second == s) return it->second;
  return owned_record(species_, s, s->number);
}

phase* ChemDatabase::edit(const phase* p) { return owned_record(phases_, p, p ? p->number : -1); }

}  // namespace velquar
