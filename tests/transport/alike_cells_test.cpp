// A column cell whose input is alike an earlier cell's of the same run takes
// that cell's result: the column's numbers are those of every cell
// calculated on its own. A rate that reads the cell's number makes no cell
// alike another, so the same column with a rate of nothing that reads it
// calculates every cell and serves as the reference.
#include <gtest/gtest.h>

#include <algorithm>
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
  return {file_text(selected), run.column.transport.cells_reused + run.column.advection.cells_reused};
}

// A front of NaCl water into a CaCl2 water over an exchanger with calcite;
// every cell's row at the last shift, some cells printed on the way (a cell
// that prints is calculated itself; so is every cell of an advection that
// prints each one's number, as PRINT does unless reset). The rate of a
// kinetic reactant in every cell is `rate`, which must be nothing.
enum class kind { transport, dispersion, advection };

std::string column(const std::string& rate, kind k) {
  return "RATES\nNothing\n-start\n10 SAVE " + rate + "\n-end\n"
         "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n"
         "SOLUTION 1-16\n units mmol/kgw\n pH 7.8\n Ca 0.6\n Cl 1.2 charge\n"
         "EXCHANGE 1-16\n -equilibrate 1\n X 0.0011\n"
         "KINETICS 1-16\nNothing\n -formula NaCl\n -m0 0.001\n" +
         "EQUILIBRIUM_PHASES 1-16\n Calcite 0 0.001\n"
         "SELECTED_OUTPUT\n -file @SEL@\n -high_precision\n -totals Na Ca Cl\n -molalities CaX2 NaX\n"
         " -equilibrium_phases Calcite\n"
         "PRINT\n -reset false\n -status false\nEND\n" +
         (k == kind::advection ? std::string("ADVECTION\n -cells 16\n -shifts 6\n -time_step 100\n")
                               : "TRANSPORT\n -cells 16\n -shifts 6\n -lengths 0.1\n -time_step 100\n" +
                                     std::string(k == kind::dispersion ? " -dispersivities 0.01\n"
                                                                       : " -dispersivities 0\n -diffusion_coefficient 0\n")) +
         " -punch_cells 1-16\n -punch_frequency 6\n -print_cells 9\n -print_frequency 2\nEND\n";
}

TEST(AlikeCells, TakeTheResultOfTheCellTheyAreAlike) {
  for (kind k : {kind::transport, kind::dispersion, kind::advection}) {
    const int which = static_cast<int>(k);
    const Column reference = run_column(column("0 * CELL_NO", k), 1);
    ASSERT_EQ(reference.reused, 0);
    // Every cell's row at the last shift.
    ASSERT_GE(std::count(reference.selected.begin(), reference.selected.end(), '\n'), 16 + 1);
    for (int threads : {1, 3}) {
      const Column alike = run_column(column("0 * M", k), threads);
      // Ahead of the front the cells are alike.
      EXPECT_GT(alike.reused, 0) << threads << " threads, column " << which;
      EXPECT_TRUE(alike.selected == reference.selected) << threads << " threads, column " << which;
    }
  }
}

}  // namespace
}  // namespace velquar::testing
