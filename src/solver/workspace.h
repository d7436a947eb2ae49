// The working arrays of the iterations of one calculation: the Jacobian and
// the residuals, the step and its scratch, the L1 tableau. They belong to
// the solver, not to the model: only the iterations read them, and each
// iteration writes what it reads before it reads it. A copy of a solver
// copies them, so that it continues bit for bit from the copied state.
#pragma once

#include <cstddef>
#include <vector>

#include "solver/cl1.h"

namespace velquar {

struct solver_workspace {
  // Sized for a model of n unknowns: the Jacobian, delta, the residuals
  // and the sums zeroed, and room for the scratch of every step and the
  // L1 tableau, so that the iterations allocate nothing. Storage only grows.
  void size_for(int n);
  int unknowns = -1;  // the unknowns it is sized for (-1: never sized)

  // n rows of n + 1: the derivatives of each equation by each unknown, then
  // its residual (indexed as Model::jacobian_index, for the model sized for).
  std::vector<double> jacobian;
  double* jacobian_at(int row, int column) {
    return &jacobian[static_cast<size_t>(row) * static_cast<size_t>(unknowns + 1) + static_cast<size_t>(column)];
  }
  double jacobian_value(int row, int column) const {
    return jacobian[static_cast<size_t>(row) * static_cast<size_t>(unknowns + 1) + static_cast<size_t>(column)];
  }
  std::vector<double> delta;     // the step, one per unknown
  std::vector<double> residual;  // one per unknown
  std::vector<double> sums;      // scratch of the sums, one per unknown

  // While the g values are integrated: the moles of the charged aqueous
  // species summed per distinct charge, so that the ion sum S(x) of the
  // integrand visits each charge once (empty otherwise).
  struct dl_ion_charge {
    double z;
    double moles;
  };
  std::vector<dl_ion_charge> dl_ions;

  // Work space of the constrained step, kept between iterations.
  cl1_workspace l1;
  std::vector<double> column_scale;
  std::vector<double> s_s_ratios;  // saturation ratios of a solid solution's components
  std::vector<int> l1_row_unknown;
  struct l1_inequality {
    int column;
    double coef;
    double rhs;
  };
  struct step_scratch {
    std::vector<int> objective, equality, cleared;
    std::vector<double> objective_sign, objective_factor, variable_sign, l1_scale;
    std::vector<l1_inequality> inequalities;
    // 1 for each unknown whose Jacobian row enters the step (objective or
    // equality row, or the oxygen row folded into the hydrogen row).
    std::vector<char> row_in_step;
    // The direct solve of a square step: the matrix with its right-hand
    // side, the columns taken, the solution.
    std::vector<double> lu;
    std::vector<double*> lu_rows;  // the rows of lu in pivot order
    std::vector<int> lu_columns;
    std::vector<double> lu_x;
    // pe and the hydrogen row were left out of the step (pe buffered by
    // nothing).
    bool pe_left = false;
  } step;
  // A step whose rows are as many as its free columns is first solved by LU
  // with partial pivoting (kept when it meets the step's limits); false:
  // every step by the L1 solver.
  bool direct_steps = true;
  long direct_step_count = 0;  // steps solved so, for tests and benchmarks
};

}  // namespace velquar
