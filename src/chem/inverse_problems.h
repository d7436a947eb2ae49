// The problems of INVERSE_MODELING blocks as defined: the solutions, the
// balances, the phases and the isotopes of each, and their uncertainties.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "chem/database.h"

namespace velquar {

// One balance of a problem: an element, a valence state or alkalinity.
struct inv_elts {
  std::string name;
  const struct master* master = nullptr;
  // By solution: > 0 relative, < 0 absolute [mol/kgw], 0 not adjusted.
  std::vector<double> uncertainties;
  int balance = -1;  // the "balances" line that named it, or -1
};

// An isotope of a phase: its ratio (permil or a ratio) and uncertainty.
struct inv_phase_isotope {
  double isotope_number = 0;
  std::string elt_name;
  double ratio = 0;
  double ratio_uncertainty = 0;
  const struct master* master = nullptr;
  double coef = 0;  // atoms of the element in the phase's formula
};

constexpr int INV_PRECIPITATE = -1;
constexpr int INV_EITHER = 0;
constexpr int INV_DISSOLVE = 1;

struct inv_phase {
  std::string name;
  const struct phase* phase = nullptr;
  int constraint = INV_EITHER;
  bool force = false;  // in every model
  std::vector<inv_phase_isotope> isotopes;
};

// An "isotopes" line: the isotope of an element or valence state and its
// ratio uncertainties by solution.
struct inv_isotope {
  double isotope_number = 0;
  std::string elt_name;
  std::vector<double> uncertainties;
};

struct inverse {
  int n_user = 1;
  std::string description;
  int defined_line = 0;  // line of the input that defined it (0: none)
  bool newly_defined = true;
  bool minimal = false;
  bool range = false;
  double range_max = 1000.0;
  double tolerance = 1e-10;
  // Most models (subsets of waters and phases) the search may have to
  // test: 2^20 by default, as each subset is an L1 solve (a whole number,
  // kept as a double: 2^63 and beyond may be asked for).
  double max_models = 1048576;
  std::vector<double> uncertainties{0.05};     // default relative uncertainty, by solution
  std::vector<double> ph_uncertainties{0.05};  // by solution
  double water_uncertainty = 0.0;
  bool mineral_water = true;  // phases' water enters the water balance
  bool carbon_in = false;     // the carbonate master species is in the problem
  std::vector<int> solutions;  // the last is the final solution
  std::vector<bool> force_solutions;
  std::vector<inv_elts> elements;
  std::vector<inv_phase> phases;
  int count_redox_rxns = 0;
  std::vector<inv_isotope> isotopes;               // one per element
  std::vector<inv_isotope> isotope_uncertainties;  // one per "isotopes" line
  std::vector<double> dalk_dph, dalk_dc;           // by solution
};

// What the last model search did.
struct search_counts {
  int models = 0, minimal_models = 0, infeasible_sets = 0;
  long models_tested = 0;  // subsets solved in the search proper
  long cl1_calls = 0;      // every solve: checks, models, minimal models, ranges
};

// The problems defined so far, sorted by number.
struct inverse_list {
  std::vector<inverse> items;
  search_counts last_search;
  // The problem of that number, made (with defaults) when absent.
  inverse& define(int n_user) {
    auto it = std::lower_bound(items.begin(), items.end(), n_user,
                               [](const inverse& a, int n) { return a.n_user < n; });
    if (it != items.end() && it->n_user == n_user) return *it;
    it = items.insert(it, inverse{});
    it->n_user = n_user;
    return *it;
  }
};

}  // namespace velquar
