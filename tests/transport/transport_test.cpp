// Advection and advection-dispersion transport through the command, checked
// against physics: conservation of a tracer, the analytical breakthrough of
// the advection-dispersion equation, pure advection, the chromatographic
// order of cation exchange, stagnant zones and the symmetry of the flow
// direction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/cformat.h"
#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

std::string bundled_database() {
  Scratch s;
  std::ifstream in(fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using row = std::map<std::string, double>;

struct ColumnRun {
  RunResult result;
  std::string output;
  std::vector<row> rows;  // transport or advection rows only
  // value(cell, shift, column)
  double value(int cell, int shift, const std::string& column) const {
    for (const row& r : rows)
      if (r.at("soln") == cell && r.at("step") == shift) return r.at(column);
    ADD_FAILURE() << "no row for cell " << cell << " shift " << shift;
    return NAN;
  }
};

// Runs the input over the bundled database; its selected output goes to "sel".
ColumnRun run_column(const std::string& input, Scratch& s) {
  s.write("velquar.dat", bundled_database());
  s.write("in", input);
  ColumnRun c;
  c.result = s.run({"in"});
  c.output = s.read("in.out");
  if (s.exists("sel"))
    for (row& r : read_selected_output(s.read("sel")))
      if (r.at("state") == 7 || r.at("state") == 8) c.rows.push_back(r);
  return c;
}
ColumnRun run_column(const std::string& input) {
  Scratch s;
  return run_column(input, s);
}

const char* SELECT = "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Na K Cl\n";

// A column of KCl water (1 mmol/kgw) into which NaCl water (1 mmol/kgw)
// flows: Na is a conservative tracer.
std::string tracer_column(int cells, const std::string& transport_options) {
  return std::string("SOLUTION 0\n units mmol/kgw\n Na 1\n Cl 1\n") + "SOLUTION 1-" + std::to_string(cells + 1) +
         "\n units mmol/kgw\n K 1\n Cl 1\n" + SELECT + "END\nTRANSPORT\n -cells " + std::to_string(cells) + "\n" +
         transport_options + "END\n";
}

TEST(Transport, TracerIsConservedOverTheColumnAndItsOutflow) {
  // Per shift the last cell's solution leaves the column and solution 0
  // enters: after S shifts the cells hold S inflows less what left.
  const int n = 10, shifts = 15;
  ColumnRun c = run_column(tracer_column(n, " -shifts 15\n -lengths 1\n -dispersivities 0.5\n -timest 3600\n"
                                            " -diffc 1e-9\n"));
  ASSERT_EQ(c.result.exit_code, 0) << c.result.screen;
  double in_cells = 0, left = 0;
  for (int i = 1; i <= n; ++i) in_cells += c.value(i, shifts, "Na");
  for (int s = 0; s < shifts; ++s) left += c.value(n, s, "Na");
  EXPECT_NEAR(in_cells + left, shifts * 1e-3, 1e-12);
  // Cl is the same everywhere and stays so.
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(c.value(i, shifts, "Cl"), 1e-3, 1e-13);
}

// c/c0 of the advection-dispersion equation for a step input at x = 0
// (Ogata and Banks, 1961): velocity v [m/s], dispersion coefficient D [m2/s].
double ogata_banks(double x, double t, double v, double d) {
  const double s = 2 * std::sqrt(d * t);
  return 0.5 * (std::erfc((x - v * t) / s) + std::exp(v * x / d) * std::erfc((x + v * t) / s));
}

TEST(Transport, BreakthroughFollowsTheAnalyticalAdvectionDispersionSolution) {
  // 60 cells of 0.1 m, one cell per shift of 100 s: v = 1e-3 m/s; a
  // dispersivity of 0.1 m gives D = disp v = 1e-4 m2/s. The last cell after
  // shift s stands for its centre (x = 5.95 m) at t = s 100 s. The mixing of
  // a whole cell per shift has a numerical dispersion of a few hundredths of
  // the physical one (1 cell of 0.1 m against a dispersion length of the
  // column of sqrt(2 disp L) = 1.1 m), which bounds c/c0 to within 0.005.
  const int n = 60;
  ColumnRun c = run_column(tracer_column(n, " -shifts 100\n -lengths 0.1\n -dispersivities 0.1\n -timest 100\n"
                                            " -diffc 0\n -punch_cells 60\nPRINT\n -reset false\n"));
  ASSERT_EQ(c.result.exit_code, 0) << c.result.screen;
  const double v = 0.1 / 100, d = 0.1 * v;
  double worst = 0;
  for (int s = 30; s <= 100; ++s) {
    const double numeric = c.value(n, s, "Na") / 1e-3;
    const double exact = ogata_banks(c.value(n, s, "dist_x"), s * 100.0, v, d);
    worst = std::max(worst, std::fabs(numeric - exact));
  }
  EXPECT_LT(worst, 0.005);
}

TEST(Transport, WithoutDispersionOrDiffusionSolutionsShiftUnchanged) {
  // Each cell starts with its own Na; after two shifts cell i holds what cell
  // i - 2 held, and solution 0 fills cells 1 and 2.
  std::string input = "SOLUTION 0\n units mmol/kgw\n Na 10\n Cl 10\n";
  for (int i = 1; i <= 5; ++i)
    input += "SOLUTION " + std::to_string(i) + "\n units mmol/kgw\n Na " + std::to_string(i) + "\n Cl " +
             std::to_string(i) + "\n";
  input += std::string(SELECT) + "END\nTRANSPORT\n -cells 5\n -shifts 2\n -lengths 1\n -disp 0\n -diffc 0\n"
           " -timest 10\nEND\n";
  ColumnRun c = run_column(input);
  ASSERT_EQ(c.result.exit_code, 0) << c.result.screen;
  const double expected[] = {10, 10, 1, 2, 3};
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(c.value(i, 2, "Na"), expected[i - 1] * 1e-3, 1e-15) << "cell " << i;
  // Distance of the cell centres and time of the shift.
  EXPECT_DOUBLE_EQ(c.value(5, 2, "dist_x"), 4.5);
  EXPECT_DOUBLE_EQ(c.value(5, 2, "time"), 20);
}

TEST(Transport, BackwardFlowMirrorsForwardFlow) {
  // The same column entered from its far end by solution n + 1.
  const int n = 8;
  const std::string options = " -shifts 6\n -lengths 1\n -dispersivities 0.3\n -timest 3600\n -diffc 1e-9\n";
  ColumnRun forward = run_column(tracer_column(n, options));
  std::string back = std::string("SOLUTION 0-8\n units mmol/kgw\n K 1\n Cl 1\n") +
                     "SOLUTION 9\n units mmol/kgw\n Na 1\n Cl 1\n" + SELECT + "END\nTRANSPORT\n -cells 8\n" + options +
                     " -direction back\nEND\n";
  ColumnRun backward = run_column(back);
  ASSERT_EQ(forward.result.exit_code, 0) << forward.result.screen;
  ASSERT_EQ(backward.result.exit_code, 0) << backward.result.screen;
  for (int s = 1; s <= 6; ++s)
    for (int i = 1; i <= n; ++i)
      EXPECT_NEAR(forward.value(i, s, "Na"), backward.value(n + 1 - i, s, "Na"), 1e-14) << "cell " << i;
}

TEST(Transport, CationExchangeColumnElutesInTheOrderOfSelectivity) {
  // A column whose exchanger is in equilibrium with a K-Mg-Ca water is flushed
  // with NaCl: Na breaks through, and the displaced cations leave in the
  // order of their selectivity: after 6 pore volumes the column has kept the
  // smallest share of its K, more of its Mg and most of its Ca. Every element
  // is conserved over cells, exchanger and outflow.
  const int n = 10, shifts = 60;
  std::string input =
      "SOLUTION 0\n units mmol/kgw\n Na 5\n Cl 5\n"
      "SOLUTION 1-10\n units mmol/kgw\n K 0.2\n Mg 0.2\n Ca 0.2\n Cl 1.2 charge\n"
      "EXCHANGE 1-10\n -equilibrate 1\n X 0.002\n"
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Na K Mg Ca\n -molalities NaX KX MgX2 CaX2 HX\n"
      "PRINT\n -reset false\n"
      "END\nTRANSPORT\n -cells 10\n -shifts 60\n -lengths 0.1\n -dispersivities 0.01\n -timest 100\n -diffc 0\n"
      "END\n";
  ColumnRun c = run_column(input);
  ASSERT_EQ(c.result.exit_code, 0) << c.result.screen;
  struct element {
    const char* total;
    const char* exchanged;
    int charge;
  };
  const element elements[] = {{"Na", "m_NaX", 1}, {"K", "m_KX", 1}, {"Mg", "m_MgX2", 2}, {"Ca", "m_CaX2", 2}};
  std::map<std::string, double> kept;  // share of the initial inventory in the column at the end
  for (const element& e : elements) {
    // One kg of water per cell: molalities are moles.
    auto inventory = [&](int s) {
      double sum = 0;
      for (int i = 1; i <= n; ++i) sum += c.value(i, s, e.total) + c.value(i, s, e.exchanged);
      return sum;
    };
    const double initial = inventory(0);
    double left = 0;
    for (int s = 1; s <= shifts; ++s) {
      left += c.value(n, s - 1, e.total);
      const double inflow = std::string(e.total) == "Na" ? s * 5e-3 : 0.0;
      // Within the convergence of the exchange equilibria.
      ASSERT_NEAR(inventory(s) + left, initial + inflow, 1e-9 * (initial + inflow)) << e.total << " shift " << s;
    }
    if (initial > 0) kept[e.total] = inventory(shifts) / initial;
  }
  EXPECT_LT(kept["K"], 0.01);
  EXPECT_LT(kept["K"], kept["Mg"]);
  EXPECT_LT(kept["Mg"], kept["Ca"]);
  // The exchanger sites (with those of HX) are conserved in every cell.
  for (int i = 1; i <= n; ++i)
    EXPECT_NEAR(c.value(i, shifts, "m_NaX") + c.value(i, shifts, "m_KX") + c.value(i, shifts, "m_HX") +
                    2 * (c.value(i, shifts, "m_MgX2") + c.value(i, shifts, "m_CaX2")),
                0.002, 1e-11);
  // Na breaks through: more than half of its inflow at the outlet.
  EXPECT_GT(c.value(n, shifts, "Na"), 2.5e-3);
}

TEST(Transport, StagnantZoneExchangesByItsFactorAndNotAtAll) {
  // One mobile cell refilled each shift by solution 0 (the same water), one
  // stagnant cell (number 3) with Na: over each shift the stagnant cell takes
  // the fraction mixf = b (1 - exp(-alpha dt / (b theta_im))) of the
  // difference, b = theta_m / (theta_m + theta_im).
  struct Case {
    double alpha;
  };
  for (const Case& k : {Case{0.0}, Case{1e-4}}) {
    std::string input =
        "SOLUTION 0-2\n units mmol/kgw\n K 1\n Cl 1\n"
        "SOLUTION 3\n units mmol/kgw\n Na 1\n Cl 1\n" +
        std::string(SELECT) + "END\nTRANSPORT\n -cells 1\n -shifts 5\n -lengths 1\n -disp 0\n -diffc 0\n"
                              " -timest 1000\n -stagnant 1 " +
        std::to_string(k.alpha) + " 0.3 0.1\nEND\n";
    ColumnRun c = run_column(input);
    ASSERT_EQ(c.result.exit_code, 0) << c.result.screen;
    const double b = 0.3 / 0.4;
    const double mixf = b - b * std::exp(-(1000 * k.alpha) / (b * 0.1));
    for (int s = 1; s <= 5; ++s) {
      const double expected = 1e-3 * std::pow(1 - mixf, s);
      EXPECT_NEAR(c.value(3, s, "Na"), expected, 1e-15) << "alpha " << k.alpha << " shift " << s;
    }
  }
}

TEST(Advection, ShiftsSolutionsAndReportsCellsAndShifts) {
  // With 3 cells and 2 shifts solution 0 reaches cell 2 and cell 3 holds the
  // former solution 1; a punch cell beyond the column is warned about.
  std::string input = "SOLUTION 0\n units mmol/kgw\n Na 10\n Cl 10\n";
  for (int i = 1; i <= 3; ++i)
    input += "SOLUTION " + std::to_string(i) + "\n units mmol/kgw\n Na " + std::to_string(i) + "\n Cl " +
             std::to_string(i) + "\n";
  input += std::string(SELECT) + "END\nADVECTION\n -cells 3\n -shifts 2\n -punch_cells 1-3 5\nEND\n";
  ColumnRun c = run_column(input);
  ASSERT_EQ(c.result.exit_code, 0) << c.result.screen;
  EXPECT_NE(c.output.find("WARNING: Cell number for punch is out of range, 5. Request ignored."), std::string::npos);
  const double expected[] = {10, 10, 1};
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.value(i, 2, "Na"), expected[i - 1] * 1e-3, 1e-15);
  // Without a time step the time column is the shift; dist_x is the cell.
  EXPECT_EQ(c.value(3, 2, "time"), 2);
  EXPECT_EQ(c.value(3, 2, "dist_x"), 3);
}

// Calcite in a water without carbon dissolves a trace in advance; its
// reported change must count that trace whether a cell's model was built
// anew or kept from the cell before it on the same thread.
TEST(Advection, ChangeOfAPhaseDissolvedInAdvanceIsItsWholeChangeInEveryCell) {
  const std::string input =
      "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Ca 0.6\n Na 0.1\n Cl 1.3\n C 1\n"
      "SOLUTION 1-12\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n"
      "EQUILIBRIUM_PHASES 1-12\n Calcite 0 0.001\n"
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -equilibrium_phases Calcite\nEND\n"
      "ADVECTION\n -cells 12\n -shifts 2\n -punch_cells 1-12\nEND\n";
  for (const char* threads : {"1", "3"}) {
    Scratch s;
    s.write("velquar.dat", bundled_database());
    s.write("in", input);
    RunResult r = s.run({"--threads", threads, "in"});
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    int cells = 0;
    for (const row& x : read_selected_output(s.read("sel"))) {
      if (x.at("state") != 7 || x.at("step") != 1 || x.at("soln") < 2) continue;
      // Cells 2 to 12 react their own first water: all of the calcite goes.
      EXPECT_NEAR(x.at("Calcite") - x.at("d_Calcite"), 0.001, 1e-16) << "cell " << x.at("soln");
      ++cells;
    }
    EXPECT_EQ(cells, 11) << threads << " threads";
  }
}

TEST(Column, CellListRangeBeyondTheColumnIsClampedWithOneWarning) {
  // A range of cell numbers reaching far beyond the column is clamped before
  // it is expanded: one warning at its line, the cells within it kept.
  struct Case {
    const char* block;
    const char* option;
    const char* what;
    long records;  // the cell numbers the block has
    const char* line;  // where the range is
  };
  const Case cases[] = {
      {"ADVECTION\n -cells 3\n -shifts 1\n", " -punch_cells 2-2000000000\n", "punch", 3, ":13: WARNING"},
      {"ADVECTION\n -cells 3\n -shifts 1\n", " -print_cells 2-2000000000\n", "print", 3, ":13: WARNING"},
      {"TRANSPORT\n -cells 3\n -shifts 1\n", " -selected_cells 2-2000000000\n", "punch", 4, ":13: WARNING"},
      {"TRANSPORT\n -cells 3\n -shifts 1\n", " -print\n 2-2000000000\n", "print", 4, ":14: WARNING"},
  };
  for (const Case& k : cases) {
    Scratch s;
    std::string input = "SOLUTION 0-3\n units mmol/kgw\n Na 1\n Cl 1\n" + std::string(SELECT) + "END\n" + k.block +
                        k.option + "END\n";
    ColumnRun c = run_column(input, s);
    ASSERT_EQ(c.result.exit_code, 0) << k.block << k.option << c.result.screen;
    const std::string warning = c_format("Cell numbers for %s are out of range, 2-2000000000. Request ignored for "
                                         "numbers outside 1-%ld.", k.what, k.records);
    const size_t at = c.result.screen.find(warning);
    ASSERT_NE(at, std::string::npos) << k.option << c.result.screen;
    EXPECT_EQ(c.result.screen.find(warning, at + 1), std::string::npos) << k.option;
    EXPECT_NE(c.result.screen.find(std::string(k.line) + ": Cell numbers"), std::string::npos) << c.result.screen;
    EXPECT_EQ(c.result.screen.find("Cell number for"), std::string::npos) << k.option;
    EXPECT_LT(c.output.size(), 200000u) << k.option;
    if (std::string(k.what) == "punch") {
      EXPECT_EQ(c.value(2, 1, "Na"), 1e-3) << k.option;
      for (const row& r : c.rows) EXPECT_GE(r.at("soln"), 2) << k.option;
    }
  }
}

TEST(Transport, BadInputIsReportedAndStopsTheRun) {
  struct Case {
    const char* input;
    const char* message;
  };
  const std::string water = "SOLUTION 0-3\n units mmol/kgw\n Na 1\n Cl 1\nEND\n";
  const Case cases[] = {
      {"SOLUTION 0\n Na 1\n Cl 1\nEND\nTRANSPORT\n -cells 3\nEND\n",
       "Solution 1 is needed for transport, but is not defined."},
      {"SOLUTION 1-3\n Na 1\n Cl 1\nEND\nADVECTION\n -cells 3\n -shifts 1\nEND\n",
       "Solution 0 is needed for advection, but is not defined."},
      {"TRANSPORT\n -cells 3\n -stagnant 1 1e-6 0 0.1\nEND\n", "Porosity in the mobile zone (-stagnant) must be positive"},
      {"TRANSPORT\n -cells 3\n -lengths 1 -2\nEND\n", "Reading lengths in TRANPORT keyword."},
      {"TRANSPORT\n -cells 3\n -timest nan\nEND\n", "Expected a non-negative, finite time step in TRANSPORT keyword."},
      {"TRANSPORT\n -cells 3\n -lengths 3*0\nEND\n", "Reading lengths in TRANPORT keyword."},
      {"TRANSPORT\n -cells 3\n -disp 1e999\nEND\n", "Reading dispersivities in TRANPORT keyword."},
      {"TRANSPORT\n -cells 3\n -shifts 1\n -timest 1e300\n -diffc 1\nEND\n",
       "Dispersion and diffusion need more than 1e+06 mixing runs per shift"},
      {"TRANSPORT\n -cells 3\n -stagnant 1 1e-6 0.3 inf\nEND\n", "Expecting porosity in the immobile zone."},
      {"TRANSPORT\n -cells 3\n -bcond 1 4\nEND\n", "Expected boundary condition to be 'constant' (1), 'closed' (2) , or 'flux' (3)."},
      {"TRANSPORT\n -cells 3\n -direction sideways\nEND\n", "Expected flow direction to be 'forward', 'back', or 'no_flow'."},
      {"TRANSPORT\n -cells 3\n -shifts 2\n -dump_restart 5\nEND\n",
       "Starting shift for transport, 5, is greater than number of shifts, 2."},
      {"TRANSPORT\n -cells 3\n -bogus\nEND\n", "ERROR: Unknown option.\nERROR:  -bogus\n\tEND\n"},
      {"ADVECTION\n -cells -3\nEND\n", "Expected a non-negative number of cells in ADVECTION keyword."},
      {"RATES\nR\n-start\n10 SAVE 0\n-end\nKINETICS 1\nR\n -formula NaCl\nEND\nTRANSPORT\n -cells 3\n -shifts 1\nEND\n",
       "KINETIC reaction(s) defined, but time_step is not defined in TRANSPORT keyword."},
  };
  for (const Case& k : cases) {
    const bool own_solutions = std::string(k.input).rfind("SOLUTION", 0) == 0;
    ColumnRun c = run_column(own_solutions ? k.input : water + k.input);
    EXPECT_EQ(c.result.exit_code, 1) << k.input;
    EXPECT_NE(c.output.find(k.message), std::string::npos) << k.input << "\n" << c.output.substr(c.output.size() > 3000 ? c.output.size() - 3000 : 0);
  }
}

}  // namespace
}  // namespace velquar::testing

namespace velquar::testing {
namespace {

// A non-ideal solid solution in every cell, its parameters given as a
// critical point: the dump keeps them (as kJ/mol), so the restarted column
// precipitates the same solid as the uninterrupted one.
TEST(TransportDump, RestartKeepsTheParametersOfANonIdealSolidSolution) {
  auto column = [](int shifts, const std::string& dump) {
    return std::string("SOLUTION 0\n pH 8 charge\n Ca 3\n Mn 0.05\n C(4) 6\n") +
           "SOLUTION 1-3\n pH 7 charge\n Na 1\n Cl 1\n"
           "SOLID_SOLUTIONS 1-3\n CaMn\n  -comp1 Calcite 0\n  -comp2 Rhodochrosite 0\n"
           "  -critical_point 0.3 400\n"
           "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Ca Mn\n"
           " -solid_solutions Calcite Rhodochrosite\n"
           "PRINT\n -reset false\nEND\nTRANSPORT\n -cells 3\n -shifts " +
           std::to_string(shifts) + "\n -lengths 0.1\n -dispersivities 0\n" + dump + "END\n";
  };
  ColumnRun whole = run_column(column(2, ""));
  ASSERT_EQ(whole.result.exit_code, 0) << whole.result.screen;
  Scratch s;
  ColumnRun first = run_column(column(1, " -dump dmp 1\n"), s);
  ASSERT_EQ(first.result.exit_code, 0) << first.result.screen;
  std::string dump = s.read("dmp");
  EXPECT_NE(dump.find("-gugg_kj"), std::string::npos);
  const std::string shifts_line = "\t-shifts     1     1\n";
  ASSERT_NE(dump.find(shifts_line), std::string::npos);
  dump.replace(dump.find(shifts_line), shifts_line.size(), "\t-shifts     2     1\n");
  s.write("continued", dump);
  RunResult continued = s.run({"continued", "continued.out"});
  ASSERT_EQ(continued.exit_code, 0) << continued.screen;
  ColumnRun restarted;
  for (row& r : read_selected_output(s.read("sel_o$$$.prn")))
    if (r.at("state") == 8) restarted.rows.push_back(r);
  for (int i = 1; i <= 3; ++i)
    for (const char* name : {"Ca", "Mn", "s_Calcite", "s_Rhodochrosite"}) {
      const double a = whole.value(i, 2, name), b = restarted.value(i, 2, name);
      EXPECT_NEAR(a, b, 1e-6 * std::fabs(a) + 1e-12) << "cell " << i << " " << name;
    }
}

TEST(TransportDump, RestartFromTheDumpReproducesTheColumn) {
  // Six shifts in one run, and three shifts dumped and then continued from
  // the dump for three more: the cells agree. The column has an exchanger,
  // calcite that dissolves only, and a reaction in mmol in every cell.
  auto column = [](int shifts, const std::string& dump) {
    return std::string("SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Na 2\n Cl 2\n") +
           "SOLUTION 1-6\n units mmol/kgw\n pH 7 charge\n Ca 1\n Cl 2\n" +
           "EXCHANGE 1-6\n -equilibrate 1\n X 0.001\n"
           "EQUILIBRIUM_PHASES 1-6\n Calcite 0 0.0001 dissolve_only\n"
           "REACTION 1-6\n NaCl 1\n 0.05 mmol\n"
           "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Na Ca Cl C\n -molalities NaX CaX2\n"
           " -equilibrium_phases Calcite\n"
           "PRINT\n -reset false\nEND\nTRANSPORT\n -cells 6\n -shifts " +
           std::to_string(shifts) + "\n -lengths 0.1\n -dispersivities 0.02\n -timest 100\n" + dump + "END\n";
  };
  ColumnRun whole = run_column(column(6, ""));
  ASSERT_EQ(whole.result.exit_code, 0) << whole.result.screen;

  Scratch s;
  ColumnRun first = run_column(column(3, " -dump dmp 3\n"), s);
  ASSERT_EQ(first.result.exit_code, 0) << first.result.screen;
  ASSERT_TRUE(s.exists("dmp"));
  std::string dump = s.read("dmp");
  EXPECT_EQ(dump.rfind("# Dumpfile\n# Transport simulation 1.  Shift 3.\n#\n", 0), 0u);
  EXPECT_NE(dump.find("\t-dump_restart    4\n"), std::string::npos);
  EXPECT_NE(dump.find("dissolve_only"), std::string::npos);
  EXPECT_NE(dump.find("5.000000e-05"), std::string::npos);  // 0.05 mmol, written in mol
  // A dump after the last shift reads back as it is (nothing left to shift).
  s.write("again", dump);
  RunResult as_is = s.run({"again", "again.out"});
  EXPECT_EQ(as_is.exit_code, 0) << as_is.screen;
  // Continued for three more shifts.
  const std::string shifts_line = "\t-shifts     3     1\n";
  ASSERT_NE(dump.find(shifts_line), std::string::npos);
  dump.replace(dump.find(shifts_line), shifts_line.size(), "\t-shifts     6     1\n");
  s.write("continued", dump);
  RunResult continued = s.run({"continued", "continued.out"});
  ASSERT_EQ(continued.exit_code, 0) << continued.screen;
  std::vector<row> rows;
  for (row& r : read_selected_output(s.read("sel_o$$$.prn")))
    if (r.at("state") == 8) rows.push_back(r);
  ColumnRun restarted;
  restarted.rows = rows;
  for (int i = 1; i <= 6; ++i)
    for (const char* column : {"Na", "Ca", "Cl", "C", "m_NaX", "m_CaX2", "Calcite", "pH", "time"}) {
      const double a = whole.value(i, 6, column), b = restarted.value(i, 6, column);
      // The restart speciates each cell again from its totals, pH and pe:
      // the solves agree to their convergence (1e-8 relative on the mass
      // balances), carried through three more shifts.
      EXPECT_NEAR(a, b, 1e-6 * std::fabs(a) + 1e-12) << "cell " << i << " " << column;
    }
}

}  // namespace
}  // namespace velquar::testing

namespace velquar::testing {
namespace {

TEST(Transport, HeatMovesWithTheWaterAndIsRetardedByTheSolid) {
  // Warm NaCl water (60 degC) enters a column at 20 degC. Without storage in
  // the solid (R = 1) heat is carried and mixed like the Na tracer; with R =
  // 2 half of each step's change stays behind, so the front lags.
  auto run_heat = [](const char* retardation) {
    return run_column(std::string("SOLUTION 0\n units mmol/kgw\n temp 60\n Na 1\n Cl 1\n") +
                      "SOLUTION 1-7\n units mmol/kgw\n temp 20\n K 1\n Cl 1\n"
                      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Na\n -temperature\n"
                      "PRINT\n -reset false\nEND\nTRANSPORT\n -cells 6\n -shifts 4\n -lengths 1\n"
                      " -dispersivities 0.2\n -timest 3600\n -diffc 0\n -tempr " +
                      retardation + "\nEND\n");
  };
  ColumnRun free_heat = run_heat("1"), retarded = run_heat("2");
  ASSERT_EQ(free_heat.result.exit_code, 0) << free_heat.result.screen;
  ASSERT_EQ(retarded.result.exit_code, 0) << retarded.result.screen;
  for (int i = 1; i <= 6; ++i) {
    const double tracer = free_heat.value(i, 4, "Na") / 1e-3;
    // (the Na totals are the solves', within 1e-9 relative)
    EXPECT_NEAR(free_heat.value(i, 4, "temp"), 20 + 40 * tracer, 1e-7) << "cell " << i;
    EXPECT_LE(retarded.value(i, 4, "temp"), free_heat.value(i, 4, "temp") + 1e-12) << "cell " << i;
  }
  EXPECT_LT(retarded.value(2, 4, "temp"), free_heat.value(2, 4, "temp") - 1);
}

}  // namespace
}  // namespace velquar::testing

namespace velquar::testing {
namespace {

TEST(Transport, DiffusionFromAConstantBoundaryFollowsTheErrorFunction) {
  // No flow, a constant inlet (solution 0) and a closed outlet: Na diffuses
  // into the column as c/c0 = erfc(x / (2 sqrt(D t))), and the amount taken
  // up is 2 c0 sqrt(D t / pi) per unit area. Cells of 1 cm with a mixing
  // factor of 0.1 per run resolve the profile to about 0.005 in c/c0.
  ColumnRun c = run_column(
      "SOLUTION 0\n units mmol/kgw\n Na 1\n Cl 1\nSOLUTION 1-41\n units mmol/kgw\n K 1\n Cl 1\n"
      "SELECTED_OUTPUT\n -file sel\n -high_precision\n -totals Na\nPRINT\n -reset false\nEND\n"
      "TRANSPORT\n -cells 40\n -shifts 50\n -lengths 0.01\n -timest 1e4\n -diffc 1e-9\n"
      " -flow_direction diffusion_only\n -boundary_conditions constant closed\nEND\n");
  ASSERT_EQ(c.result.exit_code, 0) << c.result.screen;
  const double d = 1e-9, t = 50 * 1e4;
  double taken = 0;
  for (int i = 1; i <= 40; ++i) {
    const double x = c.value(i, 50, "dist_x"), ratio = c.value(i, 50, "Na") / 1e-3;
    EXPECT_NEAR(ratio, std::erfc(x / (2 * std::sqrt(d * t))), 0.005) << "cell " << i;
    taken += ratio * 0.01;
  }
  EXPECT_NEAR(taken, 2 * std::sqrt(d * t / M_PI), 0.02 * 2 * std::sqrt(d * t / M_PI));
}

}  // namespace
}  // namespace velquar::testing
