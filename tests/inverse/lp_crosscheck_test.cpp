// The L1 solver of the inverse models checked against another LP solver,
// GLPK. A problem is run as the command runs it; then its system is set up
// again, and for every subset of its phases and waters the problem that the
// model search gives cl1 is formulated as a linear program of its own: the
// least sum of absolute residuals of the objective rows, and the least and
// the largest value of each water's fraction and phase's transfer over the
// equality and inequality rows. cl1 must agree with GLPK on feasibility,
// the optimum and the ranges, and the ranges printed for each model must be
// GLPK's.
//
// The reference is GLPK's simplex in floating point with tolerances of
// 1e-10, not its exact one: the balance equations of these problems are
// nearly dependent, and in rational arithmetic the fractions of the waters
// are pinned to values that a change of the data at the level of their
// rounding sets free again.
//
// Built only where GLPK is found (libglpk-dev).
#include <gtest/gtest.h>
#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "inverse/inverse_system.h"
#include "library/library.h"
#include "run/run.h"
#include "solver/cl1.h"
#include "support/mixing_waters.h"

namespace velquar::testing {
namespace {

// The problem of one model as the search hands it to cl1: the rows that
// its columns touch (objective, equality, then inequality rows, each with
// its right-hand side last) and the sign restriction of each column.
struct reduced_lp {
  int k = 0, l = 0, m = 0, n = 0;
  std::vector<std::vector<double>> rows;
  std::vector<double> signs;   // 1: >= 0, -1: <= 0, 0: free
  std::vector<int> columns;    // the full system's column of each
};

// Which bit of a model decides whether a column of the system is in it
// (-1: every model has it), as the search assigns them: solutions P.., the
// final one last, then phases, redox, adjustments, pH, water and isotopes.
int bit_of_column(const inverse_system& sys, int c) {
  const int P = sys.P, S = sys.S;
  if (c < sys.col_phases) return P + c;
  if (c < sys.col_redox) return c - sys.col_phases;
  if (c < sys.col_epsilon) return -1;
  if (c < sys.col_ph) return P + (c - sys.col_epsilon) % S;
  if (c < sys.col_water) return P + (c - sys.col_ph);
  if (c < sys.col_isotopes) return -1;
  if (c < sys.col_phase_isotopes) return P + (c - sys.col_isotopes) / sys.Iu;
  return (c - sys.col_phase_isotopes) / sys.I;
}

// The columns of the model `bits` and the rows they take part in (an
// objective row with any coefficient, another row with one above the
// problem's tolerance). For a range the objective rows are left out.
reduced_lp reduce(const inverse_system& sys, const std::vector<bool>& bits, bool range) {
  const double tol = sys.inv->tolerance;
  const int N = sys.count_unknowns;
  std::vector<std::vector<int>> rows_of(static_cast<size_t>(N));
  for (int r = 0; r < sys.count_rows(); ++r)
    for (int c = 0; c < N; ++c) {
      const double a = sys.rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
      if (r < sys.count_optimize ? a != 0 : std::fabs(a) > tol) rows_of[static_cast<size_t>(c)].push_back(r);
    }
  reduced_lp lp;
  for (int c = 0; c < N; ++c) {
    const int bit = bit_of_column(sys, c);
    if (bit >= 0 && !bits[static_cast<size_t>(bit)]) continue;
    if (c >= sys.col_epsilon && rows_of[static_cast<size_t>(c)].empty()) continue;
    lp.columns.push_back(c);
  }
  std::vector<int> chosen;
  for (int c : lp.columns)
    for (int r : rows_of[static_cast<size_t>(c)])
      if (!(range && r < sys.count_optimize)) chosen.push_back(r);
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  lp.n = static_cast<int>(lp.columns.size());
  for (int r : chosen) {
    if (r < sys.count_optimize) ++lp.k;
    else if (r < sys.row_epsilon) ++lp.l;
    else ++lp.m;
    std::vector<double> row;
    for (int c : lp.columns) row.push_back(sys.rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    row.push_back(sys.rows[static_cast<size_t>(r)][static_cast<size_t>(N)]);
    lp.rows.push_back(std::move(row));
  }
  for (int c : lp.columns) lp.signs.push_back(sys.delta[static_cast<size_t>(c)]);
  return lp;
}

struct lp_result {
  bool feasible = false;
  bool bounded = true;
  double objective = 0;
};

// GLPK on a reduced problem. column < 0: the least sum of |b - A x| over
// the objective rows; else the least (or, with maximise, the largest)
// value of that column over the other rows.
lp_result glpk_solve(const reduced_lp& lp, int column = -1, bool maximise = false) {
  std::unique_ptr<glp_prob, void (*)(glp_prob*)> owner(glp_create_prob(), glp_delete_prob);
  glp_prob* p = owner.get();
  const bool l1 = column < 0;
  const int k = l1 ? lp.k : 0;
  const int first_row = l1 ? 0 : lp.k;
  const int nrows = k + lp.l + lp.m;
  glp_set_obj_dir(p, maximise ? GLP_MAX : GLP_MIN);
  glp_add_cols(p, lp.n + 2 * k);
  for (int j = 0; j < lp.n; ++j) {
    const double sign = lp.signs[static_cast<size_t>(j)];
    glp_set_col_bnds(p, j + 1, sign > 0 ? GLP_LO : sign < 0 ? GLP_UP : GLP_FR, 0, 0);
    glp_set_obj_coef(p, j + 1, !l1 && j == column ? 1 : 0);
  }
  for (int j = lp.n; j < lp.n + 2 * k; ++j) {  // the positive and negative part of each residual
    glp_set_col_bnds(p, j + 1, GLP_LO, 0, 0);
    glp_set_obj_coef(p, j + 1, 1);
  }
  if (nrows > 0) glp_add_rows(p, nrows);
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0};
  for (int i = 0; i < nrows; ++i) {
    const int r = first_row + i;
    const std::vector<double>& row = lp.rows[static_cast<size_t>(r)];
    const double rhs = row[static_cast<size_t>(lp.n)];
    glp_set_row_bnds(p, i + 1, r < lp.k + lp.l ? GLP_FX : GLP_UP, rhs, rhs);
    for (int j = 0; j < lp.n; ++j)
      if (row[static_cast<size_t>(j)] != 0) {
        ia.push_back(i + 1);
        ja.push_back(j + 1);
        ar.push_back(row[static_cast<size_t>(j)]);
      }
    if (r < k) {
      ia.insert(ia.end(), {i + 1, i + 1});
      ja.insert(ja.end(), {lp.n + 2 * r + 1, lp.n + 2 * r + 2});
      ar.insert(ar.end(), {1.0, -1.0});
    }
  }
  glp_load_matrix(p, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  glp_smcp parm;
  glp_init_smcp(&parm);
  parm.msg_lev = GLP_MSG_OFF;
  parm.tol_bnd = parm.tol_dj = 1e-10;
  EXPECT_EQ(glp_simplex(p, &parm), 0);
  lp_result result;
  const int status = glp_get_status(p);
  result.feasible = status == GLP_OPT || status == GLP_UNBND;
  result.bounded = status != GLP_UNBND;
  result.objective = glp_get_obj_val(p);
  return result;
}

// cl1 on a reduced problem, as the search calls it; `target` for a range:
// the objective is then |x_column - target|.
struct cl1_result {
  int kode = 0;
  double error = 0;
  std::vector<double> x;
};
cl1_result cl1_solve(const reduced_lp& lp, double toler, int column = -1, double target = 0) {
  cl1_workspace w;
  const bool range = column >= 0;
  w.reset(range ? 1 : lp.k, lp.l, lp.m, lp.n);
  int i = 0;
  if (range) {
    std::span<double> q = w.row(i++);
    q[static_cast<size_t>(column)] = 1;
    q[static_cast<size_t>(lp.n)] = target;
  }
  for (size_t r = range ? static_cast<size_t>(lp.k) : 0; r < lp.rows.size(); ++r)
    std::copy(lp.rows[r].begin(), lp.rows[r].end(), w.row(i++).begin());
  std::copy(lp.signs.begin(), lp.signs.end(), w.variable_signs().begin());
  cl1_result result;
  result.kode = w.solve(toler, 1000);
  result.error = w.error();
  result.x.assign(w.x().begin(), w.x().end());
  return result;
}

// Numbers of the size of these problems' mole transfers [mol] agree when
// they differ by no more than rel of the larger, or by abs.
bool close(double a, double b, double rel, double abs) {
  return std::fabs(a - b) <= std::max(abs, rel * std::max(std::fabs(a), std::fabs(b)));
}

// The run of an input, kept after its end so that its problems can be set
// up again; and its selected output, parsed.
struct finished_run {
  std::unique_ptr<Run> run;
  std::vector<Table> tables;
};

finished_run run_input(const std::string& text) {
  static const Database db = Database::from_file(std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat");
  finished_run f;
  f.run = library_run(db, "lp.inp", false);
  run_in_memory(*f.run, text);
  punch_settings& punch = f.run->settings.punch;
  std::string text_out;
  for (const memory_file& m : punch.finished_in_memory) text_out += m.text;
  if (punch.file.is_open()) text_out += punch.file.text();
  parse_tables("sel", text_out, f.tables);
  return f;
}

// Every subset of the problem's phases and initial waters: cl1 against
// GLPK. Then the ranges of the printed models against GLPK's.
void cross_check(const std::string& input, bool high_precision) {
  finished_run f = run_input(input);
  Run& run = *f.run;
  // No solve may have failed its check against the whole system.
  for (const reported_message& m : run.driver.messages) EXPECT_FALSE(m.error) << m.text;
  ASSERT_FALSE(run.inverses.items.empty());
  inverse& inv = run.inverses.items.back();
  inverse_system sys;
  ASSERT_TRUE(setup_inverse(run, inv, sys));
  const int P = sys.P, S = sys.S, bits = P + S;
  // cl1 counts nothing of magnitude `tolerance` or less as nonzero: its
  // optimum and ranges [mol] may miss the exact ones by that much; besides,
  // by rounding alone. The printed ranges have the digits of the selected
  // output.
  const double rel = 1e-9, resolution = inv.tolerance;
  const double printed_rel = high_precision ? 1e-10 : 1e-4;

  int feasible = 0;
  for (long set = 0; set < (1L << (bits - 1)); ++set) {
    std::vector<bool> model(static_cast<size_t>(bits));
    for (int b = 0; b < bits - 1; ++b) model[static_cast<size_t>(b)] = (set >> b) & 1;
    model[static_cast<size_t>(bits - 1)] = true;  // the final water
    bool any_water = false;
    for (int s = 0; s < S - 1; ++s) any_water = any_water || model[static_cast<size_t>(P + s)];
    if (!any_water) continue;
    SCOPED_TRACE("model " + std::to_string(set));
    const reduced_lp lp = reduce(sys, model, false);
    const lp_result reference = glpk_solve(lp);
    const cl1_result ours = cl1_solve(lp, inv.tolerance);
    ASSERT_NE(ours.kode, CL1_ITERATION_LIMIT);
    EXPECT_EQ(ours.kode == CL1_OPTIMAL, reference.feasible) << "cl1 kode " << ours.kode;
    if (!reference.feasible || ours.kode != CL1_OPTIMAL) continue;
    ++feasible;
    EXPECT_TRUE(close(ours.error, reference.objective, rel, resolution))
        << "L1 optimum: cl1 " << ours.error << ", GLPK " << reference.objective;
    // The range of each water and phase in the model.
    const reduced_lp bounds = reduce(sys, model, true);
    for (int j = 0; j < bounds.n; ++j) {
      const int c = bounds.columns[static_cast<size_t>(j)];
      if (c >= sys.col_redox || c == S - 1) continue;
      for (bool maximise : {false, true}) {
        const double target = maximise ? inv.range_max : -inv.range_max;
        lp_result extreme = glpk_solve(bounds, j, maximise);
        ASSERT_TRUE(extreme.feasible);
        const double expected = extreme.bounded ? std::clamp(extreme.objective, -inv.range_max, inv.range_max) : target;
        const cl1_result range = cl1_solve(bounds, inv.tolerance, j, target);
        ASSERT_EQ(range.kode, CL1_OPTIMAL);
        EXPECT_TRUE(close(range.x[static_cast<size_t>(j)], expected, rel, resolution))
            << (maximise ? "max " : "min ") << sys.col_name[static_cast<size_t>(c)] << ": cl1 "
            << range.x[static_cast<size_t>(j)] << ", GLPK " << expected;
      }
    }
  }
  EXPECT_GT(feasible, 0);

  // The printed models: Sum_resid, Sum_Delta/U, MaxFracErr, then value, min
  // and max of each water and each phase.
  ASSERT_FALSE(f.tables.empty());
  const Table& table = f.tables.back();
  ASSERT_EQ(table.columns.size(), static_cast<size_t>(3 + 3 * bits));
  EXPECT_GT(table.rows(), 0u);
  for (size_t row = 0; row < table.rows(); ++row) {
    SCOPED_TRACE("printed model " + std::to_string(row + 1));
    auto value = [&](int column) { return table.columns[static_cast<size_t>(column)].numbers.at(row); };
    std::vector<bool> model(static_cast<size_t>(bits));
    std::vector<int> position(static_cast<size_t>(bits));  // of its value in the table
    for (int s = 0; s < S; ++s) position[static_cast<size_t>(P + s)] = 3 + 3 * s;
    for (int p = 0; p < P; ++p) position[static_cast<size_t>(p)] = 3 + 3 * (S + p);
    for (int b = 0; b < bits; ++b) model[static_cast<size_t>(b)] = value(position[static_cast<size_t>(b)]) != 0;
    const reduced_lp bounds = reduce(sys, model, true);
    for (int j = 0; j < bounds.n; ++j) {
      const int c = bounds.columns[static_cast<size_t>(j)];
      if (c >= sys.col_redox || c == S - 1) continue;
      const int b = bit_of_column(sys, c);
      for (bool maximise : {false, true}) {
        lp_result extreme = glpk_solve(bounds, j, maximise);
        ASSERT_TRUE(extreme.feasible && extreme.bounded);
        const double printed = value(position[static_cast<size_t>(b)] + (maximise ? 2 : 1));
        EXPECT_TRUE(close(printed, extreme.objective, printed_rel, resolution))
            << (maximise ? "max " : "min ") << sys.col_name[static_cast<size_t>(c)] << ": printed " << printed
            << ", GLPK " << extreme.objective;
      }
    }
  }
}

// Two waters and a final one, mole balances of Ca, Na, Cl, S and
// alkalinity with 3 % uncertainties, and six phases among them a gas: the
// first problem of examples/inverse.inp.
std::string mixing_problem(const std::string& tolerance, bool high_precision) {
  return MIXING_WATERS + R"(SELECTED_OUTPUT
    -file lp.sel
    -reset false
    -high_precision )" +
         std::string(high_precision ? "true" : "false") + R"(
INVERSE_MODELING 1
    -solutions 1 2 3
    -uncertainty 0.03
    -range
)" + (tolerance.empty() ? "" : "    -tolerance " + tolerance + "\n") +
         R"(    -balances
        Ca
        Na
        Cl
        S
        Alkalinity 0.05
    -phases
        Calcite  dissolve
        Gypsum   dissolve
        CO2(g)
        CaX2
        NaX
        Halite
END
)";
}

// A final water made of two waters in the fractions 0.6 and 0.4 with
// calcite, gypsum and CO2 dissolved and Ca exchanged for Na, at 2 %.
std::string forward_problem(bool high_precision) {
  return R"(PHASES
CaX2
    CaX2 = Ca+2 + 2 X-
    -log_k 0
NaX
    NaX = Na+ + X-
    -log_k 0
SOLUTION 1
    pH 7.5
    Ca 1.0
    Na 0.5
    Cl 0.6
    C 2.0 charge
    S 0.2
SOLUTION 2
    pH 7.2
    Ca 2.0
    Na 3.0
    Cl 3.2
    C 3.0 charge
    S 1.0
END
MIX 1
    1 0.6
    2 0.4
REACTION 1
    Calcite 1.0
    Gypsum 0.5
    CO2 0.8
    CaX2 -0.3
    NaX 0.6
    1 mmol
SAVE solution 3
END
SELECTED_OUTPUT
    -file lp.sel
    -reset false
    -high_precision )" +
         std::string(high_precision ? "true" : "false") + R"(
INVERSE_MODELING 1
    -solutions 1 2 3
    -uncertainty 0.02
    -range
    -balances
        Ca
        Na
        Cl
        S
        Alkalinity
    -phases
        Calcite
        Gypsum
        CO2(g)
        CaX2
        NaX
END
)";
}

// Carbon-13 decides between two sources of CO2 (the isotope problem of
// examples/inverse.inp), with ranges.
std::string isotope_problem() {
  return R"(PHASES
CO2_soil
    CO2 = CO2
    -log_k -1.468
CO2_atm
    CO2 = CO2
    -log_k -1.468
SOLUTION 11
    pH 7.0 charge
    Na 1.0
    C 1.5
    13C -10 1
SOLUTION 12
    pH 7.0 charge
    Na 1.0
    C 2.5
    13C -16 1
END
SELECTED_OUTPUT
    -file lp.sel
    -reset false
    -high_precision true
INVERSE_MODELING 2
    -solutions 11 12
    -range
    -balances
        Na
        Alkalinity
    -isotopes
        13C
    -phases
        CO2_soil dissolve 13C -25 2
        CO2_atm  dissolve 13C -8  2
END
)";
}

struct lp_case {
  const char* name;
  std::string input;
  bool high_precision;
};

void PrintTo(const lp_case& c, std::ostream* os) { *os << c.name; }

class InverseLpCrossCheck : public ::testing::TestWithParam<lp_case> {};

TEST_P(InverseLpCrossCheck, Cl1AgreesWithGlpk) { cross_check(GetParam().input, GetParam().high_precision); }

INSTANTIATE_TEST_SUITE_P(
    Problems, InverseLpCrossCheck,
    ::testing::Values(lp_case{"MixingTolerance1e9", mixing_problem("1e-9", false), false},
                      lp_case{"MixingTolerance1e9Precise", mixing_problem("1e-9", true), true},
                      // The default tolerance, 1e-10: a banned basic variable
                      // once left the basis on a pivot of 8e-10 here, and the
                      // solves after it lost the optimum.
                      lp_case{"MixingDefaultTolerance", mixing_problem("", false), false},
                      lp_case{"MixingDefaultTolerancePrecise", mixing_problem("", true), true},
                      lp_case{"KnownComposition", forward_problem(false), false},
                      lp_case{"CarbonIsotopes", isotope_problem(), true}),
    [](const ::testing::TestParamInfo<lp_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquar::testing
