// A column cell whose input is alike an earlier cell's of the same run takes
// that cell's result: the column's numbers are those of every cell
// calculated on its own. A rate that reads the cell's number makes no cell
// alike another, so the same column with a rate of nothing that reads it
// calculates every cell and serves as the reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/program.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

struct Column {
  std::string selected;
  long reused = 0;
};

Column run_column(const std::string& input, int threads) {
  Scratch s;
  const fs::path selected = s.dir() / "sel";
  std::string text = input;
  text.replace(text.find("@SEL@"), 5, selected.string());
  Run run;
  run.threads = threads;
  run_text(run, text, file_text(fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat"));
  return {file_text(selected), run.column.transport.cells_reused};
}

// A front of NaCl water into a CaCl2 water over an exchanger with calcite;
// every cell's row at the last shift, some cells printed on the way (a cell
// that prints is calculated itself). The rate of a kinetic reactant in every
// cell is `rate`, which must be nothing.
std::string column(const std::string& rate, bool dispersion) {
  return "RATES\nNothing\n-start\n10 SAVE " + rate + "\n-end\n"
         "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n"
         "SOLUTION 1-16\n units mmol/kgw\n pH 7.8\n Ca 0.6\n Cl 1.2 charge\n"
         "EXCHANGE 1-16\n -equilibrate 1\n X 0.0011\n"
         "KINETICS 1-16\nNothing\n -formula NaCl\n -m0 0.001\n" +
         "EQUILIBRIUM_PHASES 1-16\n Calcite 0 0.001\n"
         "SELECTED_OUTPUT\n -file @SEL@\n -high_precision\n -totals Na Ca Cl\n -molalities CaX2 NaX\n"
         " -equilibrium_phases Calcite\n"
         "PRINT\n -status false\nEND\n"
         "TRANSPORT\n -cells 16\n -shifts 6\n -lengths 0.1\n -time_step 100\n" +
         std::string(dispersion ? " -dispersivities 0.01\n" : " -dispersivities 0\n -diffusion_coefficient 0\n") +
         " -punch_cells 1-16\n -punch_frequency 6\n -print_cells 9\n -print_frequency 2\nEND\n";
}

TEST(AlikeCells, TakeTheResultOfTheCellTheyAreAlike) {
  for (bool dispersion : {false, true}) {
    const Column reference = run_column(column("0 * CELL_NO", dispersion), 1);
    ASSERT_EQ(reference.reused, 0);
    ASSERT_NE(reference.selected.find("\"trans\""), std::string::npos);
    for (int threads : {1, 3}) {
      const Column alike = run_column(column("0 * M", dispersion), threads);
      // Ahead of the front the cells are alike.
      EXPECT_GT(alike.reused, 0) << threads << " threads, dispersion " << dispersion;
      EXPECT_TRUE(alike.selected == reference.selected) << threads << " threads, dispersion " << dispersion;
    }
  }
}

}  // namespace
}  // namespace velquar::testing
