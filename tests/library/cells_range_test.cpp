// Cells over a range of the cells (CellsOptions::first), as the ranks of an
// MPI job hold them: two Cells of the halves react as one Cells of all.
#include <gtest/gtest.h>

#include <filesystem>

#include <velquar/velquar.hpp>

namespace {

namespace fs = std::filesystem;

const char* INPUT = R"(SOLUTION 1-40
  pH 7.5 charge
  Na 2
  Ca 1
  Cl 2
  C(4) 2
EXCHANGE 1-40
  -equilibrate 1
  X 0.002
EQUILIBRIUM_PHASES 1-40
  Calcite 0 0.01
END
)";

// Every cell's totals changed a little, each its own way.
void perturb(velquar::Cells& cells, int first) {
  std::vector<double> c(static_cast<size_t>(cells.size()) * cells.components().size());
  cells.get_components(c);
  const size_t k = cells.components().size();
  for (int i = 0; i < cells.size(); ++i)
    for (size_t j = 3; j < k; ++j) c[static_cast<size_t>(i) * k + j] *= 1 + 1e-3 * (first + i) / (1.0 + j);
  cells.set_components(c);
  cells.set_temperatures(std::vector<double>(static_cast<size_t>(cells.size()), 12));
}

}  // namespace

TEST(CellsRange, HalvesReactAsOneCellsOfAll) {
  const velquar::Database db = velquar::Database::from_file((fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat").string());
  velquar::Cells all(db, INPUT, 40);
  // A split inside a chunk of the calculation.
  velquar::CellsOptions second;
  second.first = 23;
  velquar::Cells low(db, INPUT, 23), high(db, INPUT, 17, second);
  perturb(all, 0);
  perturb(low, 0);
  perturb(high, 23);
  for (int step = 0; step < 2; ++step) {
    ASSERT_TRUE(all.react(60).empty());
    ASSERT_TRUE(low.react(60).empty());
    ASSERT_TRUE(high.react(60).empty());
  }
  for (int c = 0; c < 40; ++c) {
    const std::vector<double> expected = all.cell_components(c);
    const std::vector<double> got = c < 23 ? low.cell_components(c) : high.cell_components(c - 23);
    EXPECT_EQ(got, expected) << "cell " << c;
  }
  EXPECT_EQ(high.ph()[0], all.ph()[23]);
}

TEST(CellsRange, RangeOutsideTheInputIsAnError) {
  const velquar::Database db = velquar::Database::from_file((fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat").string());
  velquar::CellsOptions o;
  o.first = 38;
  try {
    velquar::Cells cells(db, INPUT, 4, o);
    FAIL() << "cells 39 to 42 of an input of 40";
  } catch (const velquar::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Solution 41, 42 is needed for the cells, but is not defined."), std::string::npos)
        << e.what();
  }
  o.first = -1;
  EXPECT_THROW(velquar::Cells(db, INPUT, 4, o), velquar::Error);
}
