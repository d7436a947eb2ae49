// A cell's result (cell_result: its entities and what it wrote) packed
// into bytes for another rank, and unpacked there, every number bit for
// bit. The links of the entities to the database's records travel as the
// records' positions: every rank has read the same database and input, so
// the same position is the same record.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "chem/database.h"
#include "transport/cell_pool.h"

namespace velquar {

// The positions of a database's records, both ways.
class record_positions {
 public:
  explicit record_positions(const ChemDatabase& db);
  int of(const element* e) const { return find(elements_at_, e); }
  int of(const master* m) const { return find(masters_at_, m); }
  int of(const species* s) const { return find(species_at_, s); }
  int of(const phase* p) const { return find(phases_at_, p); }
  // The record at a position; null for -1; throws std::runtime_error for a
  // position the database does not have.
  const element* element_at(int i) const { return at(elements_, i); }
  const master* master_at(int i) const { return at(masters_, i); }
  const species* species_at(int i) const { return at(species_, i); }
  const phase* phase_at(int i) const { return at(phases_, i); }

 private:
  template <class T>
  static int find(const std::unordered_map<const T*, int>& m, const T* p) {
    if (p == nullptr) return -1;
    const auto it = m.find(p);
    return it == m.end() ? -2 : it->second;
  }
  template <class T>
  static const T* at(const std::vector<const T*>& v, int i);
  std::vector<const element*> elements_;
  std::vector<const master*> masters_;
  std::vector<const species*> species_;
  std::vector<const phase*> phases_;
  std::unordered_map<const element*, int> elements_at_;
  std::unordered_map<const master*, int> masters_at_;
  std::unordered_map<const species*, int> species_at_;
  std::unordered_map<const phase*, int> phases_at_;
};

// The results appended to `bytes`, and read back in the same order.
void pack_cell_result(cell_result& r, const record_positions& db, std::string& bytes);
class wire_reader;
void unpack_cell_result(wire_reader& in, const record_positions& db, cell_result& r);

}  // namespace velquar
