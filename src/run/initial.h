// The initial calculations of a simulation and the saving of results.
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chem/entities.h"

namespace velquar {

struct Run;

// Makes `record` a default-constructed one, except that the listed members
// keep their storage (their contents too: the caller overwrites them), so
// that a record rebuilt every step of the same shape allocates nothing.
template <class T, class... M>
void reset_keeping_storage(T& record, M T::*... members) {
  auto kept = std::make_tuple(std::move(record.*members)...);
  record = T{};
  std::apply([&](auto&... k) { ((record.*members = std::move(k)), ...); }, kept);
}

// Entry `used` of a list rebuilt in place (appended when the list is that
// short); `used` counts it. The caller resizes the list to `used` at the end.
template <class T>
T& next_entry(std::vector<T>& list, size_t& used) {
  if (used == list.size()) list.emplace_back();
  return list[used++];
}

// Entry `used` of a stored result's totals made the total of `name` in
// mol/kgw, as a new entry would be (an entry already there is set member
// by member and keeps the storage of its texts).
inline void put_result_total(std::vector<concentration>& totals, size_t& used, const std::string& name,
                             double moles, size_t master_row) {
  concentration& c = next_entry(totals, used);
  c.description = name;
  c.master_row = master_row;
  c.skip = false;
  c.moles = c.input_value = moles;
  c.units = "Mol/kgw";
  c.constraint_name.clear();
  c.phase = nullptr;
  c.target_si = 0;
  c.couple_index = 0;
  c.as.clear();
  c.gfw = 0;
}
// The same for a starting log activity.
inline void put_initial_activity(std::vector<initial_activity>& list, size_t& used, const std::string& name,
                                 double log_activity, size_t master_row) {
  initial_activity& a = next_entry(list, used);
  a.description = name;
  a.master_row = master_row;
  a.log_activity = log_activity;
}

int compute_initial_solutions(Run& run, bool print);
int compute_initial_exchangers(Run& run, bool print);
int compute_initial_surfaces(Run& run, bool print);
int compute_initial_gas_phases(Run& run, bool print);

// Stores the result of the model in progress as solution n.
int store_solution_result(Run& run, int n);
// Stores the exchanger in use, with the composition of the model, as n.
int store_exchange_result(Run& run, int n);
// Stores the surface in use, with the composition of the model, as n.
int store_surface_result(Run& run, int n);
// Stores the gas phase in use, with the moles of its gases in the model, as n.
int store_gas_result(Run& run, int n);
// Stores the pure-phase assemblage in use, with the amounts of the model, as n.
int store_pp_result(Run& run, int n);
int store_s_s_result(Run& run, int n);

}  // namespace velquar
