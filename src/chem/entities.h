// The numbered reactant entities a user defines (solutions, exchangers,
// surfaces, assemblages, gas phases, kinetics, mixes, reactions,
// temperatures), the named rates, and the one set of list operations that
// every numbered kind shares.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/database.h"
#include "base/cformat.h"
#include "base/reporter.h"

namespace velquar {

// A value that was not given in the input (pressures, amounts, uncertainties).
constexpr double NOT_GIVEN = -99999999.0;

// ---------------------------------------------------------------- solution

// put_result_total (run/initial.h) sets every member: one added is set
// there too.
struct concentration {
  std::string description;  // element or valence text as written, "(+" made "("
  bool skip = false;        // ignored by the model in progress
  double moles = 0;         // moles after conversion [mol]
  double input_value = 0;   // the number as written
  std::string units;        // the entry's units (the solution's when none was given)
  std::string constraint_name;  // phase of a phase boundary, or "charge"
  const struct phase* phase = nullptr;
  double target_si = 0;
  int couple_index = -1;  // -1: the solution's default couple
  std::string as;         // formula whose weight converts mass units
  double gfw = 0;         // 0: not given [g/mol]
  // The row of the database's master index the entry was stored from (a
  // hint for finding its master again; SIZE_MAX: none).
  size_t index_row = SIZE_MAX;
  int line = 0;  // line of the input that gave it (0: none)
  bool operator==(const concentration&) const = default;
};

struct redox_couple {
  std::string name;  // "pe" or a normalised couple such as Fe(2)/Fe(3)
  reaction read_reaction;
  bool operator==(const redox_couple&) const = default;
};

struct initial_activity {
  std::string description;
  double log_activity = 0;
  size_t index_row = SIZE_MAX;  // as in concentration
  bool operator==(const initial_activity&) const = default;
};

struct isotope {
  double isotope_number = 0;
  std::string elt_name;
  double ratio = 0;
  double ratio_uncertainty = NOT_GIVEN;
  bool operator==(const isotope&) const = default;
};

// reset_keeping_storage (run/initial.h) resets a solution member by member:
// a member added is reset there too.
struct solution {
  bool newly_defined = true;
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;        // line of the input that defined it (0: none)
  std::string description;
  double temp_c = 25;          // [degC]
  double ph = 7;
  double pe_value = 4;
  double mu = 1e-7;            // ionic strength [mol/kgw]
  double water_activity = 1;
  double density = 1;          // [kg/L]
  double total_hydrogen = 0;   // [mol]
  double total_oxygen = 0;     // [mol]
  double cb = 0;               // charge balance [eq]
  double mass_water = 1;       // [kg]
  double total_alkalinity = 0; // [eq]
  double total_co2 = 0;        // [mol]
  std::string units;
  std::vector<redox_couple> redox_couples;  // first entry is always "pe"
  int default_couple = 0;
  std::vector<concentration> totals;
  // The valence states that the definition gave as totals of their own
  // (N(5), not N), as its initial calculation found them [mol]: an initial
  // exchanger or surface keeps them so, where a reaction redistributes the
  // element's total over its valence states. Empty for a reaction's result.
  std::vector<concentration> valence_states;
  std::vector<initial_activity> initial_activities;
  std::vector<isotope> isotopes;
  bool operator==(const solution&) const = default;
};

// ---------------------------------------------------------------- exchange

struct exchange_component {
  std::string formula;
  double formula_charge = 0;
  elt_list formula_composition;
  double moles = 0;
  const struct master* master = nullptr;
  elt_list totals;
  double log_activity = 0;
  double charge_balance = 0;
  std::string tied_phase;
  double tie_proportion = 0;
  std::string tied_rate;
  bool operator==(const exchange_component&) const = default;
};

struct exchange {
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;  // line of the input that defined it (0: none)
  bool newly_defined = true;
  std::string description;
  bool equilibrate = false;
  int solution_number = 0;
  std::vector<exchange_component> components;
  bool tied_to_phases = false;
  bool tied_to_kinetics = false;
  bool operator==(const exchange&) const = default;
};

// ---------------------------------------------------------------- surface

// The excess factor g of the ions of one charge in a diffuse layer: the
// layer holds moles_i (g(z_i) + layer water / aqueous water) of species i.
struct layer_integral {
  double charge = 0;    // z of the ions
  double g = 0;         // excess factor [-]
  double dg = 0;        // derivative of g by the potential unknown
  double psi_to_z = 0;  // x^z - 1 at the integrand's current x
  bool operator==(const layer_integral&) const = default;
};

struct surface_charge {
  std::string name;
  double specific_area = 0;  // [m2/g]
  double grams = 0;
  double charge_balance = 0;
  double mass_water = 0;     // water in the diffuse layer [kg]
  elt_list layer_composition;
  std::vector<layer_integral> layer_integrals;  // entry 0 is charge 0; one entry per ionic charge
  int count_layer_integrals() const { return static_cast<int>(layer_integrals.size()); }
  const struct master* potential_master = nullptr;
  double psi_log_activity = 0;
  bool operator==(const surface_charge&) const = default;
};

struct surface_component {
  std::string formula;
  double formula_charge = 0;
  const struct master* master = nullptr;
  elt_list totals;
  double moles = 0;  // sites [mol]
  int charge = 0;    // index of its surface-charge record
  double log_activity = 0;
  double charge_balance = 0;  // charge of its species [eq], without the electrostatic model
  std::string tied_phase;
  double tie_proportion = 0;
  std::string tied_rate;
  bool operator==(const surface_component&) const = default;
};

struct surface {
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;  // line of the input that defined it (0: none)
  bool newly_defined = true;
  bool diffuse_layer = false;
  bool electrostatic = true;
  bool only_counter_ions = false;
  double thickness = 1e-8;  // [m]
  std::string description;
  bool equilibrate = false;
  int solution_number = 0;
  std::vector<surface_component> components;
  std::vector<surface_charge> charge;
  bool tied_to_phases = false;
  bool tied_to_kinetics = false;
  bool operator==(const surface&) const = default;
};

// ---------------------------------------------------------------- equilibrium phases

struct pure_phase {
  const struct phase* phase = nullptr;
  std::string name;
  std::string alternative_formula;
  double si = 0;
  double moles = 10;  // [mol]
  double delta = 0;
  double initial_moles = 0;
  bool dissolve_only = false;
  int line = 0;  // line of the input that gave it (0: none)
  bool operator==(const pure_phase&) const = default;
};

struct pp_assemblage {
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;  // line of the input that defined it (0: none)
  bool newly_defined = true;
  std::string description;
  elt_list formula_elements;
  std::vector<pure_phase> pure_phases;
  bool operator==(const pp_assemblage&) const = default;
};

// ---------------------------------------------------------------- gas phase

constexpr int PRESSURE = 1;  // fixed-pressure gas phase
constexpr int VOLUME = 2;    // fixed-volume gas phase

struct gas_component {
  const struct phase* phase = nullptr;
  std::string name;
  double pressure_read = NOT_GIVEN;  // [atm]
  double moles = 0;
  double initial_moles = 0;
  int line = 0;  // line of the input that gave it (0: none)
  bool operator==(const gas_component&) const = default;
};

struct gas_phase {
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;  // line of the input that defined it (0: none)
  bool newly_defined = true;
  std::string description;
  bool equilibrate = false;
  int solution_number = 0;
  int kind = PRESSURE;
  double total_pressure = 1;  // [atm]
  double total_moles = 0;
  double volume = 1;            // [L]
  double temperature_k = 298.15;
  std::vector<gas_component> components;
  bool operator==(const gas_phase&) const = default;
};

// ---------------------------------------------------------------- solid solutions

struct s_s_component {
  std::string name;
  const struct phase* phase = nullptr;
  double moles = NOT_GIVEN;
  double initial_moles = 0;
  double init_moles = 0;
  double delta = 0;
  double mole_fraction = 0;
  double log_mole_fraction = 0;
  double log_lambda = 0;
  double dn = 0, dn_first = 0, dn_second = 0;
  double fraction_x = 0;
  int line = 0;  // line of the input that gave it (0: none)
  bool operator==(const s_s_component&) const = default;
};

struct s_s {
  std::string name;
  std::vector<s_s_component> components;
  double p[4] = {0, 0, 0, 0};
  int input_case = 0;
  double tk = 298.15;
  double total_moles = NOT_GIVEN;
  double dn = 0;
  double a0 = 0, a1 = 0, ag0 = 0, ag1 = 0;
  bool s_s_present = false;
  bool miscibility = false;
  bool spinodal = false;
  double xb1 = 0, xb2 = 0;
  bool operator==(const s_s&) const = default;
};

struct s_s_assemblage {
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;  // line of the input that defined it (0: none)
  bool newly_defined = true;
  std::string description;
  std::vector<struct s_s> s_s;
  bool operator==(const s_s_assemblage&) const = default;
};

// ---------------------------------------------------------------- kinetics

struct kinetic_name_coef {
  std::string name;
  double coef = 1;
  int line = 0;  // line of the input that gave it (0: none)
  bool operator==(const kinetic_name_coef&) const = default;
};

struct kinetic_reactant {
  std::string rate_name;
  int line = 0;  // line of the input that named it (0: none)
  std::vector<kinetic_name_coef> list;
  double tol = 1e-8;
  double m = -1;   // moles; -1 when not given
  double m0 = -1;  // initial moles; -1 when not given
  double moles = 0;
  double initial_moles = 0;
  std::vector<std::string> text_parameters;
  std::vector<double> parameters;
  bool operator==(const kinetic_reactant&) const = default;
};

struct kinetics {
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;  // line of the input that defined it (0: none)
  std::string description;
  std::vector<kinetic_reactant> components;
  int step_count = 0;  // -n: n equal steps over the single total time in steps
  std::vector<double> steps;  // [s]
  double step_divide = 1.0;
  std::string units = "sec";
  elt_list totals;
  int rk = 3;
  bool operator==(const kinetics&) const = default;
};

// ---------------------------------------------------------------- mix, reaction, temperature

struct mix_component {
  int solution_number = 0;
  double fraction = 0;
  int line = 0;  // line of the input that gave it (0: none)
  bool operator==(const mix_component&) const = default;
};

struct mix {
  int user_number = 1;
  int user_number_end = 1;
  int defined_line = 0;  // line of the input that defined it (0: none)
  std::string description;
  std::vector<mix_component> components;
  bool operator==(const mix&) const = default;
};

struct name_coef {
  std::string name;
  double coef = 1;
  bool operator==(const name_coef&) const = default;
};

struct irreversible_reaction {
  int user_number = 1;
  int user_number_end = 1;
  std::string description;
  std::vector<name_coef> list;
  elt_list elements;
  std::vector<double> steps;  // [mol]
  int step_count = 0;         // -n: n equal increments of the single amount given
  std::string units;
  bool operator==(const irreversible_reaction&) const = default;
};

struct temperature {
  int user_number = 1;
  int user_number_end = 1;
  std::string description;
  std::vector<double> temps;  // [degC]
  int count_temps = 0;        // -n: n equal steps between the two values held
  bool operator==(const temperature&) const = default;
};

// A named BASIC rate program.
struct rate {
  std::string name;
  std::string commands;
  bool newly_defined = true;
};

// ---------------------------------------------------------------- list operations

// The not-found message and the description of a copy, by kind.
// Most entities of one kind (solutions, exchangers, ...) that the copies
// over number ranges may bring a list to.
constexpr size_t MAX_ENTITIES_OF_A_KIND = 1000000;

template <class T> struct entity_traits;
#define VELQUAR_ENTITY_TRAITS(T, not_found, copied)                \
  template <> struct entity_traits<T> {                            \
    static constexpr const char* not_found_message = not_found;    \
    static constexpr const char* copy_description = copied;        \
  };
VELQUAR_ENTITY_TRAITS(solution, "Solution %d not found.", nullptr)
VELQUAR_ENTITY_TRAITS(exchange, "Exchange %d not found.", "Exchanger defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(surface, "Surface %d not found.", "Surface defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(pp_assemblage, "Pp_Assemblage %d not found.",
                      "Pp_Assemblage defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(gas_phase, "Gas_Phase %d not found.", "Gas defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(s_s_assemblage, "S_S_Assemblage %d not found.",
                      "S_S_Assemblage defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(kinetics, "Kinetics %d not found.", "Kinetics defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(mix, "Mix %d not found.", "Mix defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(irreversible_reaction, "Irreversible reaction %d not found.",
                      "Irreversible reaction defined in simulation %d.")
VELQUAR_ENTITY_TRAITS(temperature, "Temperature %d not found.",
                      "Temperature defined in simulation %d.")
#undef VELQUAR_ENTITY_TRAITS

// What a copy changes beyond number and description.
inline void adjust_copy(solution&) {}
inline void adjust_copy(exchange& e) {
  e.equilibrate = false;
  e.solution_number = -2;
}
inline void adjust_copy(surface& s) {
  s.equilibrate = false;
  s.solution_number = -10;
  if (!s.electrostatic) s.charge.clear();
  for (auto& c : s.charge) c.layer_integrals.clear();
}
inline void adjust_copy(pp_assemblage&) {}
inline void adjust_copy(gas_phase& g) { g.newly_defined = false; }
inline void adjust_copy(s_s_assemblage& a) { a.newly_defined = false; }
inline void adjust_copy(kinetics& k) {
  if (k.step_count < 0 && k.steps.size() > 1) k.steps.resize(1);
}
inline void adjust_copy(mix&) {}
inline void adjust_copy(irreversible_reaction& r) {
  if (r.step_count < 0 && r.steps.size() > 1) r.steps.resize(1);
}
inline void adjust_copy(temperature& t) {
  if (t.count_temps < 0 && t.temps.size() > 2) t.temps.resize(2);
}

// A list of one numbered kind, sorted by user number once `sort` has run.
// Records are owned through unique_ptr, so pointers to them stay valid while
// the list grows or is sorted.
template <class T>
class entity_list {
 public:
  using traits = entity_traits<T>;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T& operator[](size_t i) { return *items_[i]; }
  const T& operator[](size_t i) const { return *items_[i]; }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // Binary search of the sorted list (linear while it is not sorted);
  // index -999 and null when absent.
  T* find(int user_number, int* index = nullptr) const {
    if (!sorted_) return find_linear(user_number, index);
    auto it = std::lower_bound(items_.begin(), items_.end(), user_number,
                               [](const std::unique_ptr<T>& p, int n) { return p->user_number < n; });
    if (it != items_.end() && (*it)->user_number == user_number) {
      if (index) *index = static_cast<int>(it - items_.begin());
      return it->get();
    }
    if (index) *index = -999;
    return nullptr;
  }

  // Linear search; with a reporter, the kind's not-found message is an input error.
  T* find_linear(int user_number, int* index = nullptr, Reporter* report = nullptr) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i]->user_number == user_number) {
        if (index) *index = static_cast<int>(i);
        return items_[i].get();
      }
    if (index) *index = -999;
    if (report) report->input_error(c_format(traits::not_found_message, user_number));
    return nullptr;
  }

  // The slot for a number: the existing entity reset to a new record, or a
  // new record inserted in order of numbers.
  T& define(int user_number) {
    if (T* existing = find(user_number)) {
      *existing = T();
      return *existing;
    }
    auto record = std::make_unique<T>();
    record->user_number = user_number;
    return insert_in_order(std::move(record));
  }

  T& append(T record) {
    if (!items_.empty() && items_.back()->user_number >= record.user_number) sorted_ = false;
    items_.push_back(std::make_unique<T>(std::move(record)));
    return *items_.back();
  }

  // Stores a record under its own number: an entity of that number is
  // replaced in place, else the record is inserted in order of numbers.
  T& store(T record) {
    if (T* existing = find(record.user_number)) {
      *existing = std::move(record);
      return *existing;
    }
    return insert_in_order(std::make_unique<T>(std::move(record)));
  }

  // After user numbers were changed in place: the list is sorted again by
  // the next sort().
  void mark_unsorted() { sorted_ = false; }

  // Sorts by user number (stable); nothing to do for a list in order.
  void sort() {
    if (sorted_) return;
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                       return a->user_number < b->user_number;
                     });
    sorted_ = true;
  }

  // A deep copy of `source` under a new number, described as a copy.
  static T copy(const T& source, int n_user_new, int simulation_number) {
    T copy = source;
    copy.user_number = copy.user_number_end = n_user_new;
    if constexpr (traits::copy_description != nullptr)
      copy.description = c_format(traits::copy_description, simulation_number);
    adjust_copy(copy);
    return copy;
  }

  // Copies entity n_user_old to n_user_new (replacing an entity of that
  // number); a missing source is the kind's not-found message (an input
  // error; fatal for solutions). Returns OK or ERROR.
  int copy_to_number(int n_user_old, int n_user_new, Reporter& driver, int simulation_number) {
    if (n_user_old == n_user_new) return OK;
    int index = -999;
    T* source = find(n_user_old, &index);
    if (source == nullptr) {
      std::string message = c_format(traits::not_found_message, n_user_old);
      if constexpr (std::is_same_v<T, solution>) driver.report_error(message, FATAL);
      driver.input_error(message);
      return ERROR;
    }
    store(copy(*source, n_user_new, simulation_number));
    return OK;
  }

  // Copies entity `first` to each number first+1..last, as the number range
  // of its definition asks. Copies that would bring the list past
  // MAX_ENTITIES_OF_A_KIND are refused before any is made, with a fatal
  // error: each copy is a whole record, and a million of them is already
  // about a gigabyte.
  void copy_over_range(int first, int last, Reporter& driver, int simulation_number) {
    if (last <= first) return;
    const size_t span = static_cast<size_t>(last) - static_cast<size_t>(first);
    if (items_.size() + span > MAX_ENTITIES_OF_A_KIND) {
      // Numbers already stored are replaced, not added.
      size_t added = 0;
      for (int n = first + 1; n <= last; ++n)
        if (find(n) == nullptr) ++added;
      if (items_.size() + added > MAX_ENTITIES_OF_A_KIND) {
        std::string_view kind(traits::not_found_message);
        kind = kind.substr(0, kind.find(" %d"));
        driver.report_error(c_format("%.*s %d-%d: the copies over its number range would make more than %zu "
                                     "entities of its kind.",
                                     static_cast<int>(kind.size()), kind.data(), first, last,
                                     MAX_ENTITIES_OF_A_KIND),
                            FATAL);
      }
    }
    for (int n = first + 1; n <= last; ++n) copy_to_number(first, n, driver, simulation_number);
  }

  void erase(size_t index) { items_.erase(items_.begin() + static_cast<long>(index)); }
  void clear() {
    items_.clear();
    sorted_ = true;
  }

 private:
  // Inserts after the records of lower or equal number; a list out of order
  // (appended to) is sorted once the record is in.
  T& insert_in_order(std::unique_ptr<T> record) {
    T& stored = *record;
    const int n = record->user_number;
    if (items_.empty() || items_.back()->user_number <= n) {
      items_.push_back(std::move(record));
      return stored;
    }
    if (!sorted_) {
      items_.push_back(std::move(record));
      sort();
      return stored;
    }
    auto at = std::upper_bound(items_.begin(), items_.end(), n,
                               [](int number, const std::unique_ptr<T>& p) { return number < p->user_number; });
    items_.insert(at, std::move(record));
    return stored;
  }

  std::vector<std::unique_ptr<T>> items_;
  // The list is in ascending order of user numbers (a reader may append out
  // of order until the list is sorted again).
  bool sorted_ = true;
};

// The entity of that number, or the fatal error `message` (with the number).
template <class T>
T* find_or_stop(const entity_list<T>& list, int number, Reporter& driver, const char* message) {
  T* e = list.find(number);
  if (e == nullptr) driver.report_error(c_format(message, number), FATAL);
  return e;
}

// Every entity list of a run.
struct entity_store {
  entity_list<solution> solutions;
  entity_list<exchange> exchangers;
  entity_list<surface> surfaces;
  entity_list<pp_assemblage> pp_assemblages;
  entity_list<gas_phase> gas_phases;
  entity_list<s_s_assemblage> s_s_assemblages;
  entity_list<kinetics> kinetics_list;
  entity_list<mix> mixes;
  entity_list<irreversible_reaction> irrevs;
  entity_list<temperature> temperatures;
  std::vector<rate> rates;
  // The input file whose lines the entities' `defined_line` and `line`
  // members count (empty: none).
  std::string input_file_name;

  // The rate of that name ignoring case, or null.
  rate* find_rate(std::string_view name, int* index = nullptr);
};

}  // namespace velquar
