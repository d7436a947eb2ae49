// Cells: the chemistry of many cells for a transport code. The results do
// not depend on the threads, a failed cell leaves the others theirs, a cell
// that barely changed is solved again in few iterations, and the coupling
// examples give what the same column gives through ADVECTION.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <velquar/velquar.hpp>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = fs::path(VELQUAR_TEST_DIR) / "..";

const Database& bundled() {
  static const Database db = Database::from_file((SOURCE / "database" / "velquar.dat").string());
  return db;
}

// A Ca/Na exchanger with calcite, with a kinetic reactant in every cell.
const char* CELLS_INPUT = R"(SOLUTION 1-12
  pH 7.5 charge
  Na 2
  Ca 1
  Cl 2
  C(4) 2
EXCHANGE 1-12
  -equilibrate 1
  X 0.002
EQUILIBRIUM_PHASES 1-12
  Calcite 0 0.01
RATES
Decay
-start
10 rate = -1e-9 * M
20 save rate * time
-end
KINETICS 1-12
Decay
  -formula NaCl 1
  -m0 0.001
SELECTED_OUTPUT
  -reset false
  -pH
  -totals Ca Na
  -saturation_indices Calcite
END
)";

// Every cell's totals moved a little differently, as a transport step
// leaves them.
void disturb(Cells& cells, int step) {
  std::vector<double> c(static_cast<size_t>(cells.size()) * cells.components().size());
  cells.get_components(c);
  // The elements only (after H, O and the charge): the water stays.
  const size_t nc = cells.components().size();
  for (size_t i = 0; i < c.size(); ++i)
    if (i % nc >= 3) c[i] *= 1 + 1e-3 * std::sin(static_cast<double>(i * 7 + static_cast<size_t>(step)));
  cells.set_components(c);
}

std::vector<double> state_of(const Cells& cells) {
  std::vector<double> all(static_cast<size_t>(cells.size()) * cells.components().size());
  cells.get_components(all);
  for (const std::vector<double>& v : {cells.ph(), cells.pe(), cells.selected("si_Calcite")})
    all.insert(all.end(), v.begin(), v.end());
  return all;
}

TEST(CellsConcurrent, ResultsAreBitIdenticalForAnyNumberOfThreads) {
  std::vector<std::vector<double>> runs;
  for (int threads : {1, 2, 8}) {
    CellsOptions o;
    o.threads = threads;
    Cells cells(bundled(), CELLS_INPUT, 12, o);
    for (int step = 0; step < 3; ++step) {
      disturb(cells, step);
      ASSERT_TRUE(cells.react(600).empty());
    }
    runs.push_back(state_of(cells));
  }
  for (size_t r = 1; r < runs.size(); ++r) {
    ASSERT_EQ(runs[r].size(), runs[0].size());
    for (size_t i = 0; i < runs[0].size(); ++i)
      ASSERT_EQ(std::memcmp(&runs[r][i], &runs[0][i], sizeof(double)), 0) << "value " << i << " of run " << r;
  }
}

TEST(Cells, ComponentsFollowTheLayoutAndUnitsAndReactionsKeepTheMassBalance) {
  CellsOptions cell_major;
  Cells a(bundled(), CELLS_INPUT, 12, cell_major);
  CellsOptions component_major;
  component_major.layout = Layout::component_major;
  component_major.units = Units::molality;
  Cells b(bundled(), CELLS_INPUT, 12, component_major);
  const std::vector<std::string>& names = a.components();
  ASSERT_GE(names.size(), 7u);
  EXPECT_EQ(names[0], "H");
  EXPECT_EQ(names[1], "O");
  EXPECT_EQ(names[2], "Charge");
  const size_t nc = names.size(), n = 12;
  std::vector<double> x(n * nc), y(n * nc);
  a.get_components(x);
  b.get_components(y);
  const std::vector<double> water = b.water_masses();
  for (size_t c = 0; c < n; ++c)
    for (size_t k = 0; k < nc; ++k) EXPECT_DOUBLE_EQ(x[c * nc + k], y[k * n + c] * water[c]);

  // Equilibrium only: the cell's Na and Cl stay in the cell (water and
  // exchanger), and calcite holds its Ca and C with the exchanger.
  auto component = [&](const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const size_t cl = component("Cl");
  ASSERT_LT(cl, nc);
  ASSERT_TRUE(a.react(0).empty());
  std::vector<double> after(n * nc);
  a.get_components(after);
  for (size_t c = 0; c < n; ++c) EXPECT_NEAR(after[c * nc + cl], x[c * nc + cl], 1e-9 * x[c * nc + cl]);
  EXPECT_NEAR(a.saturation_indices("Calcite")[3], 0.0, 1e-6);

  try {
    a.get_components(std::span<double>(x.data(), x.size() - 1));
    ADD_FAILURE() << "no error raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::usage);
  }
  EXPECT_THROW(a.saturation_indices("Gypsum"), Error);
  EXPECT_THROW(a.selected("nothing"), Error);
  EXPECT_THROW(a.cell_components(12), Error);
  EXPECT_THROW(a.react(-1), Error);
  std::vector<double> bad = after;
  bad[5 * nc + cl] = std::nan("");
  EXPECT_THROW(a.set_components(bad), Error);
  std::vector<double> unchanged(n * nc);
  a.get_components(unchanged);
  EXPECT_EQ(unchanged, after);
  const std::vector<double> masses = a.water_masses();
  EXPECT_THROW(a.set_water_masses(std::vector<double>{2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1}), Error);
  EXPECT_EQ(a.water_masses(), masses);
}

TEST(Cells, SaturationIndicesOfPhasesWhoseHeadingsAreCutShort) {
  const std::string water = "SOLUTION 1-2\n  pH 8 charge\n  Ca 1\n  Mn 0.01\n  P 0.01\n  C(4) 4\n"
                            "SELECTED_OUTPUT\n  -reset false\n"
                            "  -saturation_indices Rhodochrosite Calcite Hydroxyapatite\nEND\n";
  Cells cells(bundled(), water, 2);
  ASSERT_TRUE(cells.react(0).empty());
  // The same water through run(): its columns, in the order listed.
  const Results r = run(water, bundled());
  const Table& t = r.tables.at(0);
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_NE(t.columns[0].name, "si_Rhodochrosite");  // the heading is cut short
  EXPECT_NEAR(cells.saturation_indices("Rhodochrosite")[0], t.columns[0].numbers[0], 1e-9);
  EXPECT_NEAR(cells.saturation_indices("Calcite")[0], t.columns[1].numbers[0], 1e-9);
  EXPECT_NEAR(cells.saturation_indices("Hydroxyapatite")[0], t.columns[2].numbers[0], 1e-9);
}

TEST(Cells, ACellThatBarelyChangedIsSolvedAgainInFewIterations) {
  Cells cells(bundled(), CELLS_INPUT, 12);
  ASSERT_TRUE(cells.react(0).empty());
  ASSERT_TRUE(cells.react(0).empty());
  EXPECT_LE(cells.iterations(), 12) << "an unchanged cell does not start from its last state";
  // A salt water diluted a little, as by its neighbours.
  Cells salt(bundled(), "SOLUTION 1-12\n  pH 7.5 charge\n  Na 2\n  Cl 2\nEND\n", 12);
  ASSERT_TRUE(salt.react(0).empty());
  const size_t nc = salt.components().size();
  std::vector<double> c(12 * nc);
  salt.get_components(c);
  for (size_t i = 0; i < c.size(); ++i)
    if (i % nc >= 2) c[i] *= 1 - 1e-3 * static_cast<double>(i / nc + 1) / 12;
  salt.set_components(c);
  ASSERT_TRUE(salt.react(0).empty());
  EXPECT_LE(salt.iterations(), 12 * 3);
}

TEST(Cells, AFailedCellIsNamedAndTheOthersKeepTheirResults) {
  Cells cells(bundled(), CELLS_INPUT, 12);
  const size_t nc = cells.components().size();
  std::vector<double> c(12 * nc);
  cells.get_components(c);
  // Cell 4 is given an impossible charge: far more cations than anions.
  c[4 * nc + 2] = 50;
  cells.set_components(c);
  const std::vector<double> before = cells.cell_components(4);
  std::vector<CellFailure> failed = cells.react(0);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].cell, 4);
  EXPECT_FALSE(failed[0].message.empty());
  EXPECT_EQ(cells.cell_components(4), before);
  const std::vector<double> si = cells.selected("si_Calcite");
  for (int i = 0; i < 12; ++i)
    if (i != 4) {
      EXPECT_NEAR(si[static_cast<size_t>(i)], 0.0, 1e-6) << "cell " << i;
    }
}

TEST(Cells, AnInputWithoutItsCellsRaises) {
  try {
    Cells cells(bundled(), "SOLUTION 1-3\n  pH 7\nEND\n", 5);
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Solution 4, 5 is needed for the cells"), std::string::npos) << e.what();
    EXPECT_EQ(e.kind(), Error::Kind::input);
  }
  EXPECT_THROW(Cells(bundled(), "SOLUTION 1\n  pH 7\n  -water -1\nEND\n", 1), Error);
  EXPECT_THROW(Cells(bundled(), "SOLUTION 1\nEND\n", 0), Error);
}

// The coupling examples against the same column through ADVECTION: the
// breakthrough at the last cell, to the digits they print.
TEST(LibraryExamples, CouplingExamplesGiveTheBreakthroughOfAdvection) {
  const fs::path column = SOURCE / "examples" / "library" / "column.inp";
  std::string input = file_text(column);
  input = input.substr(0, input.rfind("END"));
  input += "ADVECTION\n  -cells 10\n  -shifts 20\n  -punch_cells 10\n  -punch_frequency 1\nEND\n";
  Results r = run(input, bundled());
  const Table& t = r.tables.at(0);
  std::string expected = "shift\tCa\tNa\n";
  int shift = 0;
  // The rows of the shifts are the last 20 (the initial calculations come first).
  ASSERT_GE(t.rows(), 20u);
  for (size_t row = t.rows() - 20; row < t.rows(); ++row) {
    char line[100];
    std::snprintf(line, sizeof line, "%d\t%.4e\t%.4e\n", ++shift, t["Ca"].numbers[row], t["Na"].numbers[row]);
    expected += line;
  }
  ASSERT_EQ(shift, 20);
  for (const std::string& program : {std::string(VELQUAR_ADVECTION_CPP), std::string(VELQUAR_ADVECTION_C)}) {
    SCOPED_TRACE(program);
    Scratch scratch;
    std::string command = program + " " + (SOURCE / "database" / "velquar.dat").string() + " " + column.string() +
                          " > " + (scratch.dir() / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(scratch.read("out.txt"), expected);
  }
}

}  // namespace
}  // namespace velquar::testing
