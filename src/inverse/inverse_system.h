// The linear system of one inverse problem and the work of its model search:
// columns are the unknowns (solution fractions, phase and redox transfers,
// adjustments of the data), rows the objective, equality and inequality
// rows that the L1 solver takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inverse/inverse.h"
#include "solver/cl1.h"

namespace velquar {

struct solution;

// A model: the phases (bits 0 .. P-1, in input order) and solutions (bits
// P .. P+S-1, the final solution last) it contains. Any number of bits.
class model_bits {
 public:
  model_bits() = default;
  explicit model_bits(int count) : words_((static_cast<size_t>(count) + 63) / 64, 0) {}
  bool test(int i) const { return (words_[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1u; }
  void set(int i) { words_[static_cast<size_t>(i) >> 6] |= std::uint64_t{1} << (i & 63); }
  void reset(int i) { words_[static_cast<size_t>(i) >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  // Every bit of this model is also in `set`.
  bool subset_of(const model_bits& set) const {
    for (size_t w = 0; w < words_.size(); ++w)
      if ((words_[w] | set.words_[w]) != set.words_[w]) return false;
    return true;
  }
  bool operator==(const model_bits& other) const = default;

 private:
  std::vector<std::uint64_t> words_;
};

// An isotope of a problem in one valence state (or the element, when it
// has none): one adjustment column per solution.
struct isotope_unknown {
  double isotope_number = 0;
  std::string elt_name;
  const struct master* master = nullptr;
  const struct master* primary = nullptr;
};

// An isotope datum of a solution as the problem uses it.
struct solution_isotope {
  double isotope_number = 0;
  std::string elt_name;
  const struct master* master = nullptr;
  const struct master* primary = nullptr;
  double total = 0;  // moles of the element or valence state in the solution [mol]
  double ratio = 0;
  double solution_uncertainty = 0;  // from the SOLUTION block, or NOT_GIVEN
  double ratio_uncertainty = 0;     // the one used, or NOT_GIVEN
  bool in_problem = false;          // an isotope of the problem
};

struct inverse_system {
  inverse* inv = nullptr;
  std::vector<const solution*> solutions;  // in the problem's order
  int S = 0, P = 0, E = 0, R = 0;
  int I = 0;   // isotopes of the problem
  int Iu = 0;  // isotope unknowns
  std::vector<isotope_unknown> isotope_unknowns;
  std::vector<std::vector<solution_isotope>> solution_isotopes;  // by solution
  int col_phases = 0, col_redox = 0, col_epsilon = 0, col_ph = 0, col_water = 0;
  int col_isotopes = 0, col_phase_isotopes = 0, count_unknowns = 0;
  int count_optimize = 0, row_mb = 0, row_fract = 0, row_charge = 0, row_carbon = 0;
  int row_isotopes = 0, row_epsilon = 0;
  int row_isotope_epsilon = 0;  // first of the isotope uncertainty rows (they run to the end)
  std::vector<std::string> col_name, row_name;
  // Rows of count_unknowns coefficients and the right-hand side.
  std::vector<std::vector<double>> rows;
  std::vector<double> delta;  // sign restriction of each column: 1 >= 0, -1 <= 0, 0 free
  // Per solution and element: the total the solution holds [mol] (its
  // total alkalinity [eq] for the alkalinity balance).
  std::vector<std::vector<double>> totals;
  std::vector<double> ph;  // per solution

  int count_rows() const { return static_cast<int>(rows.size()); }
  int add_row(const std::string& name) {
    rows.emplace_back(static_cast<size_t>(count_unknowns) + 1, 0.0);
    row_name.push_back(name);
    return count_rows() - 1;
  }
  double& rhs(int row) { return rows[static_cast<size_t>(row)][static_cast<size_t>(count_unknowns)]; }
  double& at(int row, int col) { return rows[static_cast<size_t>(row)][static_cast<size_t>(col)]; }
  // Clears a column in every row built so far.
  void clear_column(int col) {
    for (auto& r : rows) r[static_cast<size_t>(col)] = 0;
  }
  int epsilon_col(int e, int s) const { return col_epsilon + e * S + s; }
  int isotope_col(int i, int s) const { return col_isotopes + s * Iu + i; }
  int phase_isotope_col(int p, int i) const { return col_phase_isotopes + p * I + i; }
};

// Isotopes (isotopes.cpp).
double default_isotope_uncertainty(const std::string& name);  // NOT_GIVEN when none
int check_phase_isotopes(Run& run, inverse& inv);
int isotope_unknowns(Run& run, inverse_system& sys);
void check_isotopes(Run& run, inverse_system& sys);
void isotope_balance_row(inverse_system& sys, int row, const inv_isotope& iso, const master* primary);
void phase_isotope_rows(Run& run, inverse_system& sys, double weight);

// Builds the system of a problem; false when the run must not search it.
bool setup_inverse(Run& run, inverse& inv, inverse_system& sys);

// The search for feasible models, their minimal models and ranges, with
// the printing and selected-output rows of every model kept.
search_counts search_models(Run& run, inverse_system& sys);

// What the search has for printing one model.
struct inverse_result {
  std::vector<double> x;             // by column of the full system
  std::vector<double> min, max;      // by column; 0 without ranges
  double error = 0;                  // L1 error of the model's solve
  double sum_delta_over_u = 0;
  double max_fraction_error = 0;
};

void print_inverse_model(Run& run, inverse_system& sys, inverse_result& result, int models_found);
void punch_inverse_headings(Run& run, const inverse_system& sys);
void punch_inverse_model(Run& run, const inverse_system& sys, const inverse_result& result);

}  // namespace velquar
