#include "solver/workspace.h"

namespace velquar {

void solver_workspace::size_for(int n) {
  unknowns = n;
  const size_t count = static_cast<size_t>(n);
  jacobian.assign(count * (count + 1), 0.0);
  delta.assign(count, 0.0);
  residual.assign(count, 0.0);
  sums.assign(count, 0.0);
  // A step has a row per unknown at most as objective or equality, and up to
  // two inequality rows per unknown.
  const size_t rows = 3 * count;
  for (std::vector<int>* v : {&step.objective, &step.equality, &step.cleared}) v->reserve(count);
  for (std::vector<double>* v : {&step.objective_sign, &step.objective_factor, &step.variable_sign, &step.l1_scale})
    v->reserve(count);
  step.inequalities.reserve(2 * count);
  step.lu.reserve(count * (count + 1));
  step.lu_rows.reserve(count);
  step.lu_columns.reserve(count);
  step.lu_x.reserve(count);
  step.row_in_step.reserve(count);
  column_scale.reserve(count);
  s_s_ratios.reserve(count);
  l1_row_unknown.reserve(rows);
  l1.reserve(static_cast<int>(rows), n);
}

}  // namespace velquar
