// The initial calculations of a simulation and the saving of results.
#pragma once

#include <string>
#include <vector>

#include "chem/entities.h"

namespace velquar {

struct Run;

// Makes a solution record rebuilt every step a default one, except that its
// texts and lists keep their storage and contents (the caller overwrites
// them; the isotopes are cleared unless kept), so that a record of the same
// shape allocates nothing. Member by member: assigning a default record
// cost a batch step 1 k instructions.
inline void reset_keeping_storage(solution& s, bool keep_isotopes) {
  static const solution defaults;
  s.newly_defined = defaults.newly_defined;
  s.user_number = defaults.user_number;
  s.user_number_end = defaults.user_number_end;
  s.defined_line = defaults.defined_line;
  s.temp_c = defaults.temp_c;
  s.ph = defaults.ph;
  s.pe_value = defaults.pe_value;
  s.mu = defaults.mu;
  s.water_activity = defaults.water_activity;
  s.density = defaults.density;
  s.total_hydrogen = defaults.total_hydrogen;
  s.total_oxygen = defaults.total_oxygen;
  s.cb = defaults.cb;
  s.mass_water = defaults.mass_water;
  s.total_alkalinity = defaults.total_alkalinity;
  s.total_co2 = defaults.total_co2;
  s.default_couple = defaults.default_couple;
  s.valence_states.clear();
  if (!keep_isotopes) s.isotopes.clear();
}

// Entry `used` of a list rebuilt in place (appended when the list is that
// short); `used` counts it. The caller resizes the list to `used` at the end.
template <class T>
T& next_entry(std::vector<T>& list, size_t& used) {
  if (used == list.size()) list.emplace_back();
  return list[used++];
}

// next_entry, named `name` and written from row `index_row` of the master
// index.
template <class T>
T& next_named_entry(std::vector<T>& list, size_t& used, const std::string& name, size_t index_row) {
  T& entry = next_entry(list, used);
  entry.description = name;
  entry.index_row = index_row;
  return entry;
}

// Entry `used` of a stored result's totals made the total of `name` in
// mol/kgw, written from row `index_row` of the master index, as a new entry
// would be (an entry already there is set member by member and keeps the
// storage of its texts).
inline void put_result_total(std::vector<concentration>& totals, size_t& used, const std::string& name,
                             double moles, size_t index_row) {
  concentration& c = next_named_entry(totals, used, name, index_row);
  c.skip = false;
  c.moles = c.input_value = moles;
  c.units = "Mol/kgw";
  c.constraint_name.clear();
  c.phase = nullptr;
  c.target_si = 0;
  c.couple_index = 0;
  c.as.clear();
  c.gfw = 0;
  c.line = 0;
}
// The same for a starting log activity.
inline void put_initial_activity(std::vector<initial_activity>& list, size_t& used, const std::string& name,
                                 double log_activity, size_t index_row) {
  next_named_entry(list, used, name, index_row).log_activity = log_activity;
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
