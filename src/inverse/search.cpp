// The model search of an inverse problem: subsets of solutions and phases
// solved with the L1 solver, infeasible subsets and minimal models
// remembered so that subsets that cannot succeed are never solved.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/cformat.h"
#include "inverse/inverse_system.h"
#include "run/located_at.h"
#include "run/run.h"

namespace velquar {

namespace {

// Iteration limits for the solver: the first for models, the second for the checks of single
// solutions and for the ranges. Reaching one is reported as a fatal error in solve(), not taken as
// an infeasible model.
constexpr int MODEL_ITERATIONS = 1000;
constexpr int CHECK_ITERATIONS = 200;
constexpr double ZERO_TRANSFER = 1e-9;  // a phase or fraction below this is not in the effective model

// For each column, the rows in which it takes part; a reduced problem keeps
// the rows that its columns touch, so the work per model follows its size.
struct column_index {
  std::vector<std::vector<int>> rows_of;  // by column

  // An objective row counts for a column with any nonzero weight, while in the other rows an entry
  // within the tolerance counts as 0. With a tolerance of 1e-10, an entry of 4e-11 links a column
  // to an objective row but not to a mass balance. The right-hand side is not looked at.
  void build(const inverse_system& sys, const std::vector<std::vector<double>>& rows) {
    rows_of.assign(static_cast<size_t>(sys.count_unknowns), {});
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const bool objective = r < sys.count_optimize;
      for (int c = 0; c < sys.count_unknowns; ++c) {
        double a = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
        if (objective ? a != 0 : std::fabs(a) > sys.inv->tolerance) rows_of[static_cast<size_t>(c)].push_back(r);
      }
    }
  }
};

struct searcher {
  Run& run;
  inverse_system& sys;
  inverse& inv;
  const int P, S, bit_count;
  bool print_on;
  bool debug;

  // Sets that steer the search: `models` holds those already recorded, `minimal_models` those from
  // which no unforced member can be dropped, `infeasible` those whose subsets need no solve.
  // minimal_model() also puts sets into `infeasible` whose solution failed the check.
  std::vector<model_bits> models, minimal_models, infeasible;
  long cl1_calls = 0;
  long models_tested = 0;
  cl1_workspace w;
  column_index index;
  // Columns decided by one bit each, and the columns of every model.
  std::vector<std::vector<int>> columns_of_bit;
  std::vector<int> always_columns;
  std::vector<int> col_map, row_map;
  std::vector<char> row_mark;
  std::vector<double> x;  // last solution, by column of the full system
  double error = 0;
  model_bits forced;

  // The index and the columns of each bit are built here once, so the rows of the system must not
  // change during the search. s.inv must already be set.
  searcher(Run& r, inverse_system& s)
      : run(r), sys(s), inv(*s.inv), P(s.P), S(s.S), bit_count(s.P + s.S),
        print_on(r.settings.print.inverse && r.settings.print.all), debug(r.settings.knob.debug_inverse),
        forced(s.P + s.S) {
    columns_of_bit.assign(static_cast<size_t>(bit_count), {});
    for (int c = 0; c < sys.count_unknowns; ++c) {
      int bit = bit_of_column(c);
      if (bit < 0) always_columns.push_back(c);
      else columns_of_bit[static_cast<size_t>(bit)].push_back(c);
    }
    index.build(sys, sys.rows);
    row_mark.assign(static_cast<size_t>(sys.count_rows()), 0);
    x.assign(static_cast<size_t>(sys.count_unknowns), 0.0);
    for (int p = 0; p < P; ++p)
      if (inv.phases[static_cast<size_t>(p)].force) forced.set(p);
    for (int s = 0; s < S; ++s)
      if (inv.force_solutions[static_cast<size_t>(s)]) forced.set(P + s);
  }

  // The bit that decides whether a column is in a model; -1: always.
  int bit_of_column(int c) const {
    if (c < sys.col_phases) return P + c;
    if (c < sys.col_redox) return c - sys.col_phases;
    if (c < sys.col_epsilon) return -1;
    // Adjustments are laid out by element and then by solution, so the remainder finds the
    // solution: with S = 3, offset 7 is element 2 of solution 1.
    if (c < sys.col_ph) return P + (c - sys.col_epsilon) % S;
    if (c < sys.col_water) return P + (c - sys.col_ph);
    if (c < sys.col_isotopes) return -1;
    // Isotope adjustments run by solution first, so here the quotient is the solution. If Iu is 0
    // this range is empty and the division is not reached.
    if (c < sys.col_phase_isotopes) return P + (c - sys.col_isotopes) / sys.Iu;
    return (c - sys.col_phase_isotopes) / sys.I;
  }
  // Adjustment columns that take part in no row are left out.
  bool column_kept(int c) const {
    return c < sys.col_epsilon || !index.rows_of[static_cast<size_t>(c)].empty();
  }

  // Builds and solves the reduced problem of a model. `range_column` >= 0
  // replaces the objective by the distance of that column from `target`.
  int solve(const model_bits& bits, const std::vector<std::vector<double>>& rows, const column_index& idx,
            int iterations, int range_column = -1, double target = 0, double pivot_tolerance = -1) {
    col_map.clear();
    for (int c : always_columns)
      if (column_kept(c)) col_map.push_back(c);
    for (int b = 0; b < bit_count; ++b) {
      if (!bits.test(b)) continue;
      for (int c : columns_of_bit[static_cast<size_t>(b)])
        if (c < sys.col_epsilon || !idx.rows_of[static_cast<size_t>(c)].empty()) col_map.push_back(c);
    }
    std::sort(col_map.begin(), col_map.end());
    row_map.clear();
    for (int c : col_map)
      for (int r : idx.rows_of[static_cast<size_t>(c)]) {
        if (row_mark[static_cast<size_t>(r)]) continue;
        if (range_column >= 0 && r < sys.count_optimize) continue;
        row_mark[static_cast<size_t>(r)] = 1;
        row_map.push_back(r);
      }
    for (int r : row_map) row_mark[static_cast<size_t>(r)] = 0;
    // Objective rows, equalities and inequalities follow one another in the full system, so
    // sorting gives the order in which the tableau is filled, and the three counts come from the
    // row numbers.
    std::sort(row_map.begin(), row_map.end());
    int k = 0, l = 0, m = 0;
    for (int r : row_map) {
      if (r < sys.count_optimize) ++k;
      else if (r < sys.row_epsilon) ++l;
      else ++m;
    }
    const int n = static_cast<int>(col_map.size());
    const int objective_rows = range_column >= 0 ? 1 : 0;
    w.reset(k + objective_rows, l, m, n);
    int i = 0;
    if (range_column >= 0) {
      std::span<double> q = w.row(0);
      // The L1 objective becomes |x[range_column] - target|: the single 1 selects the column and
      // the right-hand side holds the target.
      for (int j = 0; j < n; ++j) q[static_cast<size_t>(j)] = col_map[static_cast<size_t>(j)] == range_column ? 1.0 : 0.0;
      q[static_cast<size_t>(n)] = target;
      i = 1;
    }
    for (int r : row_map) {
      std::span<double> q = w.row(i++);
      const std::vector<double>& a = rows[static_cast<size_t>(r)];
      for (int j = 0; j < n; ++j) q[static_cast<size_t>(j)] = a[static_cast<size_t>(col_map[static_cast<size_t>(j)])];
      q[static_cast<size_t>(n)] = a[static_cast<size_t>(sys.count_unknowns)];
    }
    std::span<double> signs = w.variable_signs();
    for (int j = 0; j < n; ++j) signs[static_cast<size_t>(j)] = sys.delta[static_cast<size_t>(col_map[static_cast<size_t>(j)])];
    if (debug) debug_problem(k + objective_rows, l, m, n);
    int kode = w.solve(pivot_tolerance > 0 ? pivot_tolerance : inv.tolerance, iterations);
    ++cl1_calls;
    if (kode == CL1_ITERATION_LIMIT)
      run.driver.report_error(c_format("Exceeded maximum iterations in inverse modeling: %d.\nRecompile program with larger limit.",
                                       w.iterations()),
                              FATAL);
    // Columns left out of the reduced problem are 0 in x, so x can be tested against the rows of
    // the full system. x and error are stored whatever the return code, so a caller must look at
    // the code first.
    std::fill(x.begin(), x.end(), 0.0);
    for (int j = 0; j < n; ++j) x[static_cast<size_t>(col_map[static_cast<size_t>(j)])] = w.x()[static_cast<size_t>(j)];
    error = w.error();
    if (debug)
      run.driver.output_stream.print("kode: %d\titer: %d\terror: %e\n", kode, w.iterations(), w.error());
    return kode;
  }

  void debug_problem(int k, int l, int m, int n) {
    Stream& out = run.driver.output_stream;
    out.print("\nColumns\n");
    for (int j = 0; j < n; ++j) out.print("\t%d\t%s\n", j, sys.col_name[static_cast<size_t>(col_map[static_cast<size_t>(j)])].c_str());
    out.print("\nRows\n");
    for (size_t i = 0; i < row_map.size(); ++i) out.print("\t%d\t%s\n", static_cast<int>(i), sys.row_name[static_cast<size_t>(row_map[i])].c_str());
    out.print("\nA and B arrays:\n\n");
    for (int i = 0; i < k + l + m; ++i) {
      std::span<double> q = w.row(i);
      for (int j = 0; j <= n; ++j) out.print("%11.2e", q[static_cast<size_t>(j)]);
      out.print("\n");
    }
    out.print("\nInput delta vector:\n");
    for (int j = 0; j < n; ++j)
      out.print("%6d  %-12.12s %10.2e\n", j, sys.col_name[static_cast<size_t>(col_map[static_cast<size_t>(j)])].c_str(),
                w.variable_signs()[static_cast<size_t>(j)]);
    out.print("k, l, m, n, max_col, max_row\t%d\t%d\t%d\t%d\t%d\t%d\n", k, l, m, n, sys.count_unknowns,
              sys.count_rows());
  }


  // A solve whose optimum does not meet the full system within the
  // tolerance (a pivot path through near-zero entries) is repeated once
  // with a pivot tolerance 100 times larger; the result is checked again
  // against the problem's own tolerance.
  int solve_checked(const model_bits& bits, int iterations, bool& checked, int range_column = -1, double target = 0) {
    int kode = solve(bits, sys.rows, index, iterations, range_column, target);
    // Only an optimal solve is checked. Any other result is final and is not repeated, so
    // `checked` implies CL1_OPTIMAL.
    checked = kode == CL1_OPTIMAL && meets_system();
    if (kode != CL1_OPTIMAL || checked) return kode;
    kode = solve(bits, sys.rows, index, iterations, range_column, target, 100 * inv.tolerance);
    checked = kode == CL1_OPTIMAL && meets_system();
    return kode;
  }

  double row_sum(int r) const {
    const std::vector<double>& a = sys.rows[static_cast<size_t>(r)];
    double sum = 0;
    for (int c = 0; c < sys.count_unknowns; ++c) sum += a[static_cast<size_t>(c)] * x[static_cast<size_t>(c)];
    return sum;
  }

  // Whether the last solution meets every equality and inequality row.
  bool meets_system() const {
    // Starts at row_mb because the objective rows before it are not constraints. With a small
    // tolerance and a right-hand side of 1, a sum of 0.9 passes as an inequality but fails as an
    // equality.
    for (int r = sys.row_mb; r < sys.count_rows(); ++r) {
      double sum = row_sum(r), rhs = sys.rows[static_cast<size_t>(r)][static_cast<size_t>(sys.count_unknowns)];
      if (r < sys.row_epsilon ? std::fabs(sum - rhs) > inv.tolerance : sum > rhs + inv.tolerance) return false;
    }
    return true;
  }

  // TRUE when the model is feasible; `checked`: its solution meets the
  // whole system (a failure has been reported).
  bool solve_model(const model_bits& bits, bool& checked) {
    // Feasible and checked are separate results: an optimal solve that misses the full system even
    // after the repeat returns true with `checked` false, and the caller decides what becomes of
    // the set.
    int kode = solve_checked(bits, MODEL_ITERATIONS, checked);
    if (kode == CL1_OPTIMAL && !checked) check_model();
    return kode == CL1_OPTIMAL;
  }

  bool check_model() {
    bool ok = true;
    for (int r = sys.row_mb; r < sys.count_rows(); ++r) {
      double sum = row_sum(r), rhs = sys.rhs(r);
      bool equality = r < sys.row_epsilon;
      if (equality ? std::fabs(sum - rhs) <= inv.tolerance : sum <= rhs + inv.tolerance) continue;
      ok = false;
      if (!debug) break;
      if (equality)
        run.driver.output_stream.print("\tERROR: equality not satisfied for %s, %e.\n", sys.row_name[static_cast<size_t>(r)].c_str(),
                                       sum - rhs);
      else
        run.driver.output_stream.print("\tERROR: inequality, row %d, %s, sum: %e, rhs: %e.\n", r,
                                       sys.row_name[static_cast<size_t>(r)].c_str(), sum, rhs);
    }
    if (!ok)
      run.driver.report_error(
          "Subroutine Cl1 has failed. \nThis is probably due to small values for uncertainties or tolerance.\nSmall "
          "values of alkalinity could be a problem.\nTry increasing tolerance or uncertainty on alkalinity.\n",
          NONFATAL);
    return ok;
  }

  void post_mortem() {
    Stream& out = run.driver.output_stream;
    out.print("\nPost_mortem examination of inverse modeling:\n\n");
    for (int r = sys.row_mb; r < sys.count_rows(); ++r) {
      double sum = row_sum(r), rhs = sys.rhs(r);
      if (r < sys.row_epsilon) {
        if (std::fabs(sum - rhs) > inv.tolerance)
          out.print("\tERROR: equality not satisfied for %s.\n", sys.row_name[static_cast<size_t>(r)].c_str());
      } else if (sum > rhs + inv.tolerance) {
        out.print("\tERROR: inequality not satisfied for %s.\n", sys.row_name[static_cast<size_t>(r)].c_str());
      }
    }
  }

  bool in_list(const std::vector<model_bits>& list, const model_bits& bits) const {
    return std::find(list.begin(), list.end(), bits) != list.end();
  }
  // Leaving out columns is the same as holding them at 0, which cannot make an infeasible set
  // feasible. A set within an infeasible one can therefore be skipped without a solve.
  bool subset_of_any(const std::vector<model_bits>& list, const model_bits& bits) const {
    return std::any_of(list.begin(), list.end(), [&](const model_bits& s) { return bits.subset_of(s); });
  }
  bool contains_any(const std::vector<model_bits>& list, const model_bits& bits) const {
    return std::any_of(list.begin(), list.end(), [&](const model_bits& s) { return s.subset_of(bits); });
  }

  // Each solution alone must be able to reach charge balance within its
  // uncertainties.
  void check_solutions() {
    bool ok = true;
    // The set-up adds the row that fixes the final fraction directly after the water row. Here it
    // is reused to fix the fraction of solution s at 1.
    int final_row = sys.row_fract + 1;
    for (int s = 0; s < S; ++s) {
      // Works on a copy, since the search still needs the full system. Mass balances, isotope rows
      // and the charge balances of the other solutions are cleared; the alkalinity rows and the
      // limits on the adjustments stay.
      std::vector<std::vector<double>> rows = sys.rows;
      auto clear = [&](int r) { std::fill(rows[static_cast<size_t>(r)].begin(), rows[static_cast<size_t>(r)].end(), 0.0); };
      for (int e = 0; e < sys.E; ++e) clear(sys.row_mb + e);
      clear(sys.row_fract);
      clear(final_row);
      rows[static_cast<size_t>(final_row)][static_cast<size_t>(s)] = 1.0;
      rows[static_cast<size_t>(final_row)][static_cast<size_t>(sys.count_unknowns)] = 1.0;
      for (int t = 0; t < S; ++t)
        if (t != s) clear(sys.row_charge + t);
      for (int r = sys.row_isotopes; r < sys.row_epsilon; ++r) clear(r);
      for (int r = sys.row_isotope_epsilon; r < sys.count_rows(); ++r) clear(r);
      column_index idx;
      idx.build(sys, rows);
      model_bits bits(bit_count);
      bits.set(P + s);
      // Calls solve() directly, because solve_checked() would test the answer against the full
      // system, including the rows cleared here.
      if (solve(bits, rows, idx, CHECK_ITERATIONS) != CL1_OPTIMAL) {
        run.driver.report_error(c_format("Not possible to balance solution %d with input uncertainties.",
                                         inv.solutions[static_cast<size_t>(s)]),
                                NONFATAL);
        ok = false;
      }
    }
    if (!ok) run.driver.report_error("Calculations terminating.", FATAL);
  }

  // Tries to drop one member at a time, phases first, and keeps a removal if the rest is still
  // feasible. One pass is enough: a member that was needed stays needed when others go later. From
  // phases 0, 1 and 2, where 0 can go and the others cannot, it tests {1, 2}, {2} and {1}. The
  // result depends on this order and need not be the smallest model. Forced members and the final
  // solution, the last bit, are not tried.
  model_bits minimal_model(model_bits bits) {
    for (int i = 0; i < bit_count - 1; ++i) {
      if (!bits.test(i) || forced.test(i)) continue;
      model_bits fewer = bits;
      fewer.reset(i);
      if (subset_of_any(infeasible, fewer)) continue;
      bool checked = false;
      if (solve_model(fewer, checked)) {
        if (checked) {
          bits = fewer;
          continue;
        }
        run.driver.report_error("Cl1 failed in minimal model calculation\n", NONFATAL);
      }
      infeasible.push_back(fewer);
    }
    // x may belong to the last rejected set, so the result is solved once more to leave its own
    // solution in x and error for report_model().
    bool checked = false;
    if (!solve_model(bits, checked) || !checked)
      run.driver.report_error("Cl1 failed in final minimal model calculation\n", NONFATAL);
    return bits;
  }

  void model_ranges(model_bits bits, inverse_result& result) {
    for (int b = 0; b < bit_count; ++b)
      if (forced.test(b)) bits.set(b);
    for (int pass = 0; pass < S + P; ++pass) {
      const bool solution_column = pass < S;
      // Passes run over the solutions and then the phases, while the bits lie the other way round.
      // With S = 2 and P = 3, pass 0 is column 0 and bit 3, and pass 2 is the first phase, column
      // 2 and bit 0.
      const int col = solution_column ? pass : sys.col_phases + pass - S;
      const int bit = solution_column ? P + pass : pass - S;
      if (!bits.test(bit)) continue;
      if (solution_column && pass == S - 1) {
        result.min[static_cast<size_t>(col)] = result.max[static_cast<size_t>(col)] = 1.0;
        continue;
      }
      for (int side = 0; side < 2; ++side) {
        // Aims far below, then far above, so the nearest reachable value is the limit. If a
        // transfer can lie between 0.2 and 0.7 and range_max is 1000, the targets -1000 and 1000
        // give 0.2 and 0.7.
        double target = side == 0 ? -inv.range_max : inv.range_max;
        bool checked = false;
        int kode = solve_checked(bits, CHECK_ITERATIONS, checked, col, target);
        if (kode != CL1_OPTIMAL) run.driver.output_stream.print("Error in subroutine range. Kode = %d\n", kode);
        (side == 0 ? result.min : result.max)[static_cast<size_t>(col)] = x[static_cast<size_t>(col)];
        if (!checked && !check_model())
          run.driver.report_error(c_format(side == 0 ? "Cl1 failed in min range calculation for %s\n"
                                                     : "Cl1 failed in max range calculation for %s\n",
                                           sys.col_name[static_cast<size_t>(col)].c_str()),
                                  NONFATAL);
      }
    }
  }

  // Prints and punches the model whose solution is in x.
  void report_model(const model_bits& bits, bool minimal) {
    inverse_result result;
    result.x = x;
    result.error = error;
    result.min.assign(x.size(), 0.0);
    result.max.assign(x.size(), 0.0);
    if (inv.range) {
      model_ranges(bits, result);
      // The range solves have overwritten x, so the model's own solution is put back.
      x = result.x;
    }
    // The number passed is the size of `models`, so a model must be added to that list before it
    // is reported.
    print_inverse_model(run, sys, result, static_cast<int>(models.size()));
    if (minimal && print_on) run.driver.output_stream.print("\nModel contains minimum number of phases.\n");
    punch_inverse_model(run, sys, result);
  }

  void separator() {
    if (print_on) run.driver.output_stream.print("%s\n\n", std::string(79, '=').c_str());
  }

  // A feasible, checked model: its effective model is printed when new, and
  // its minimal model found.
  void found_model(const model_bits& bits) {
    // Drops members that the solution hardly uses: a transfer of 3e-10 removes its phase, one of
    // 2e-6 does not. Forced members and the final solution stay whatever their value.
    model_bits effective = bits;
    for (int p = 0; p < P; ++p)
      if (std::fabs(x[static_cast<size_t>(sys.col_phases + p)]) < ZERO_TRANSFER && !forced.test(p)) effective.reset(p);
    for (int s = 0; s < S - 1; ++s)
      if (std::fabs(x[static_cast<size_t>(s)]) < ZERO_TRANSFER && !forced.test(P + s)) effective.reset(P + s);
    bool printed = false;
    if (!in_list(models, effective) && !inv.minimal) {
      models.push_back(effective);
      report_model(effective, false);
      printed = true;
    }
    // A known minimal model lies within this one, so the solves for reducing it are saved.
    if (contains_any(minimal_models, effective)) {
      if (printed) separator();
      return;
    }
    model_bits least = minimal_model(effective);
    if (printed && least == effective) {
      if (print_on) run.driver.output_stream.print("\nModel contains minimum number of phases.\n");
      minimal_models.push_back(least);
      separator();
      return;
    }
    if (printed) separator();
    if (in_list(models, least)) {
      minimal_models.push_back(least);
      return;
    }
    models.push_back(least);
    report_model(least, true);
    minimal_models.push_back(least);
    separator();
  }

  // The subsets the search may test: the sets of initial waters (not
  // empty; holding every forced one) times the sets of phases (holding
  // every forced one). Past the problem's -max_models the search would not
  // end in a useful time: it is refused before the first solve.
  void refuse_too_many_models(int initial) {
    int forced_waters = 0, forced_phases = 0;
    for (int s = 0; s < initial; ++s)
      if (forced.test(P + s)) ++forced_waters;
    for (int p = 0; p < P; ++p)
      if (forced.test(p)) ++forced_phases;
    double water_sets = std::ldexp(1.0, initial - forced_waters);
    if (forced_waters == 0) water_sets -= 1;
    const double subsets = water_sets * std::ldexp(1.0, P - forced_phases);
    if (subsets <= inv.max_models) return;
    located_at where(run, inv.defined_line);
    run.driver.report_error(
        c_format("Inverse %d: the search would test up to %.0f models (%d initial solutions, %d phases), more than "
                 "the limit of %.0f; raise it with -max_models in INVERSE_MODELING, or use fewer solutions and phases.",
                 inv.n_user, subsets, initial, P, inv.max_models),
        FATAL);
  }

  void search() {
    refuse_too_many_models(S - 1);
    check_solutions();
    if (S - 1 > 62) {
      run.driver.report_error("Too many solutions in an inverse problem; at most 63 can be searched.", FATAL);
    }
    const int initial = S - 1;
    std::vector<int> combination;
    for (std::uint64_t set = initial > 0 ? (std::uint64_t{1} << initial) - 1 : 0; set >= 1; --set) {
      model_bits solutions(bit_count);
      solutions.set(P + S - 1);
      bool forced_missing = false;
      for (int s = 0; s < initial; ++s) {
        if ((set >> s) & 1u) solutions.set(P + s);
        else if (forced.test(P + s)) forced_missing = true;
      }
      if (forced_missing) continue;
      bool next_set = false;
      for (int size = P; size >= 0 && !next_set; --size) {
        bool any_passed = false;
        combination.resize(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) combination[static_cast<size_t>(i)] = i;
        for (;;) {
          model_bits bits = solutions;
          for (int p : combination) bits.set(p);
          bool has_forced = true;
          for (int p = 0; p < P; ++p)
            if (forced.test(p) && !bits.test(p)) has_forced = false;
          if (has_forced && !subset_of_any(infeasible, bits) && !subset_of_any(minimal_models, bits)) {
            any_passed = true;
            if (!(inv.minimal && contains_any(minimal_models, bits))) {
              bool checked = false;
              ++models_tested;
              bool feasible = solve_model(bits, checked);
              if (feasible && !checked) run.driver.report_error("Cl1 failed in model calculation\n", NONFATAL);
              if (!feasible) infeasible.push_back(bits);
              if (checked) {
                found_model(bits);
              } else if (models.empty()) {
                if (print_on) post_mortem();
                next_set = true;
                break;
              }
            }
          }
          // Next combination in lexicographic order of phase indices.
          int i = size - 1;
          while (i >= 0 && combination[static_cast<size_t>(i)] == P - size + i) --i;
          if (i < 0) break;
          ++combination[static_cast<size_t>(i)];
          for (int j = i + 1; j < size; ++j) combination[static_cast<size_t>(j)] = combination[static_cast<size_t>(j - 1)] + 1;
        }
        if (!any_passed) break;
      }
    }
    if (print_on) {
      Stream& out = run.driver.output_stream;
      out.print("\nSummary of inverse modeling:\n\n");
      out.print("\tNumber of models found: %d\n", static_cast<int>(models.size()));
      out.print("\tNumber of minimal models found: %d\n", static_cast<int>(minimal_models.size()));
      out.print("\tNumber of infeasible sets of phases saved: %d\n", static_cast<int>(infeasible.size()));
      out.print("\tNumber of calls to cl1: %d\n", static_cast<int>(cl1_calls));
    }
  }
};

}  // namespace

search_counts search_models(Run& run, inverse_system& sys) {
  searcher s(run, sys);
  s.search();
  return search_counts{static_cast<int>(s.models.size()), static_cast<int>(s.minimal_models.size()),
                       static_cast<int>(s.infeasible.size()), s.models_tested, s.cl1_calls};
}

// Solves the newly defined problems one after another. prepare_inverse() must have run first, as
// setup_inverse() reads the balance list that it builds.
int run_inverse(Run& run) {
  Driver& driver = run.driver;
  bool first = true;
  for (inverse& inv : run.inverses.items) {
    if (!inv.newly_defined) continue;
    driver.calc_state = STATE_INVERSE;
    run.solver.model.diffuse_layer_on = false;
    if (first) driver.print_heading("Beginning of inverse modeling calculations.");
    first = false;
    driver.status.inverse_number = inv.n_user;
    if (run.settings.print.status) driver.show_status(0, nullptr);
    inverse_system sys;
    if (setup_inverse(run, inv, sys)) {
      punch_inverse_headings(run, sys);
      run.inverses.last_search = search_models(run, sys);
    }
    inv.newly_defined = false;
  }
  return OK;
}

}  // namespace velquar
