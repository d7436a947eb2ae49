// velquar-mpi INPUT: the cells of TRANSPORT and ADVECTION columns over the
// ranks write every file byte for byte as a serial velquar run of the input.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "mpi/mpi_run.h"

namespace fs = std::filesystem;
using velquar::testing::mpirun;
using velquar::testing::ProgramResult;
using velquar::testing::run_program_in;
using velquar::testing::TempDir;

namespace {

// A transport column with exchange, calcite, a kinetic reactant, stagnant
// cells, printed cells, a USER_PUNCH program and a dump file; then, in a
// second simulation, an advection column with a mix and a gas phase.
const char* COLUMNS = R"(RATES
Decay
-start
20 SAVE 1e-6 * M * TIME
-end
SOLUTION 0
  units mmol/kgw
  pH 7 charge
  Na 1
  Cl 1
SOLUTION 1-14
  units mmol/kgw
  pH 7.8
  Ca 0.6
  Mg 0.2
  K 0.2
  Alkalinity 1
  Cl 1 charge
EXCHANGE 1-14
  -equilibrate 1
  X 0.0011
EQUILIBRIUM_PHASES 1-14
  Calcite 0 0.001
KINETICS 1-14
Decay
  -formula NaCl
  -m0 0.001
SOLUTION 16-29
  units mmol/kgw
  K 2
  Cl 2
SELECTED_OUTPUT
  -file columns.sel
  -high_precision
  -totals Na Ca Mg K
  -molalities CaX2
  -equilibrium_phases Calcite
  -kinetics Decay
USER_PUNCH
  -headings cell dist
10 PUNCH CELL_NO, DIST
TRANSPORT
  -cells 14
  -shifts 6
  -lengths 0.1
  -dispersivities 0.02
  -time_step 100
  -stagnant 1 1e-3 0.3 0.1
  -print_cells 2 14
  -print_frequency 3
  -dump columns.dmp
END
SOLUTION 0
  Na 2
  Cl 2
SOLUTION 1-9
  Ca 1
  Cl 2
EXCHANGE 1-9
  -equilibrate 1
  X 0.001
GAS_PHASE 1-9
  -fixed_pressure
  CO2(g) 0.01
MIX 3
  2 0.5
  4 0.5
ADVECTION
  -cells 9
  -shifts 4
  -time_step 100
  -print_cells 3
END
)";

std::map<std::string, std::string> files_of(const TempDir& d) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(d.path())) files[e.path().filename().string()] = d.read(e.path().filename().string());
  return files;
}

// The files of a serial run of `input` with its exit code, and those of a
// run over `ranks` ranks with `threads` threads each.
void expect_as_serial(const std::string& input, int expected_code, const std::vector<std::pair<int, int>>& runs) {
  TempDir serial;
  serial.write("columns.inp", input);
  const ProgramResult s = run_program_in(serial.path(), {VELQUAR_EXE, "-q", "--threads", "1", "-d", VELQUAR_DATABASE,
                                                         "columns.inp"});
  ASSERT_EQ(s.exit_code, expected_code) << s.err;
  const auto expected = files_of(serial);
  for (const auto& [ranks, threads] : runs) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks of " + std::to_string(threads) + " threads");
    TempDir d;
    d.write("columns.inp", input);
    const ProgramResult r = mpirun(d.path(), ranks, {VELQUAR_MPI_EXE, "-q", "--threads", std::to_string(threads), "-d",
                                                     VELQUAR_DATABASE, "columns.inp"});
    EXPECT_EQ(r.exit_code, expected_code) << r.err;
    const auto got = files_of(d);
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [name, text] : expected) {
      ASSERT_TRUE(got.count(name)) << name;
      EXPECT_TRUE(got.at(name) == text) << name << " differs";
    }
  }
}

}  // namespace

TEST(MpiColumns, FilesAreTheSerialRunsForEveryRankAndThreadCount) {
  expect_as_serial(COLUMNS, 0, {{1, 2}, {2, 1}, {4, 2}});
}

// An input without a column (the other ranks never start), and one that
// stops on an input error after its first column: the same files and exit
// code as the serial run, and no rank left waiting.
TEST(MpiColumns, InputsThatStopOrHaveNoColumnEndEveryRank) {
  const std::string columns = COLUMNS;
  const std::string first_column = columns.substr(0, columns.find("END\n") + 4);
  for (const auto& [input, code] : std::vector<std::pair<std::string, int>>{
           {"SOLUTION 1\n pH 7\n Na 1\n Cl 1\nEND\n", 0},
           {first_column + "EQUILIBRIUM_PHASES 1\n Unobtainium 0 1\nEND\n" + columns.substr(first_column.size()), 1}}) {
    expect_as_serial(input, code, {{3, 1}});
  }
}
