// The selected-output files of a run: a file is emptied when a run first
// names it and continued when a later block names it again, so that no
// simulation's rows are lost; the library gives the same tables.
#include <gtest/gtest.h>

#include <filesystem>

#include <velquar/velquar.hpp>

#include "library/library.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

const std::string BUNDLED = (fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat").string();

std::string water(int n) {
  return "SOLUTION " + std::to_string(n) + "\n    pH 7\n    Na " + std::to_string(n) + "\n    Cl " +
         std::to_string(n) + " charge\n";
}

std::vector<double> column(const std::vector<std::map<std::string, double>>& rows, const std::string& name) {
  std::vector<double> values;
  for (const auto& row : rows) {
    auto cell = row.find(name);
    values.push_back(cell == row.end() ? -1 : cell->second);
  }
  return values;
}

// a.sel in simulations 1 and 3 (the columns change in 3), b.sel in 2.
const std::string INPUT = "SELECTED_OUTPUT\n    -file a.sel\n    -totals Na\n" + water(1) + "END\n" +
                          "SELECTED_OUTPUT\n    -file b.sel\n" + water(2) + "END\n" +
                          "SELECTED_OUTPUT\n    -file ./a.sel\n    -totals Na Cl\n" + water(3) + "END\n" +
                          water(4) + "END\n";

TEST(SelectedOutputFiles, AFileNamedAgainIsContinued) {
  Scratch scratch;
  scratch.write("a.sel", "rows of an earlier run\n");
  scratch.write("in.inp", INPUT);
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  const std::string a = scratch.read("a.sel");
  EXPECT_EQ(a.find("earlier run"), std::string::npos);  // emptied when the run first named it
  const auto rows = read_selected_output(a);
  // Simulation 1, then the new heading row of simulation 3, then its rows
  // and those of simulation 4, which keeps the file.
  EXPECT_EQ(column(rows, "soln"), (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(column(rows, "Cl"), (std::vector<double>{-1, 3e-3, 4e-3}));
  EXPECT_EQ(column(read_selected_output(scratch.read("b.sel")), "soln"), (std::vector<double>{2}));
}

TEST(SelectedOutputFiles, TheLibraryGivesTheTablesOfTheFilesTheCommandWrites) {
  Scratch scratch;
  scratch.write("in.inp", INPUT);
  ASSERT_EQ(scratch.run({"in.inp", "in.out", BUNDLED}).exit_code, 0);
  std::vector<Table> written;
  for (const char* f : {"a.sel", "b.sel"}) parse_tables(f, scratch.read(f), written);

  const fs::path before = fs::current_path();
  fs::current_path(scratch.dir());
  Results r = run(INPUT, Database::from_file(BUNDLED));
  fs::current_path(before);
  ASSERT_EQ(r.tables.size(), written.size());
  ASSERT_EQ(r.tables.size(), 3u);  // a.sel's two heading rows begin two tables
  for (size_t t = 0; t < written.size(); ++t) {
    EXPECT_EQ(r.tables[t].file_name, written[t].file_name);
    EXPECT_EQ(r.tables[t].rows(), written[t].rows()) << written[t].file_name;
    EXPECT_EQ(r.tables[t]["soln"].numbers, written[t]["soln"].numbers);
  }
  EXPECT_EQ(r.tables[1]["soln"].numbers, (std::vector<double>{3, 4}));
}

// Water has no molality: its activity column is the water's activity, as
// LA gives it in BASIC.
TEST(SelectedOutputFiles, TheActivityOfWaterIsTheModels) {
  const std::string input =
      "SELECTED_OUTPUT\n    -file w.sel\n    -activities H2O Na+\n"
      "USER_PUNCH\n    -headings law\n10 PUNCH LA(\"H2O\")\n"
      "SOLUTION 1\n    pH 7\n    pe 6\n    Na 1000\n    Cl 1000 charge\nEND\n";
  Results r = run(input, Database::from_file(BUNDLED));
  ASSERT_EQ(r.tables.size(), 1u);
  const Table& t = r.tables[0];
  const double la_water = t["la_H2O"].numbers.at(0);
  EXPECT_LT(la_water, 0);       // 1 mol/kgw NaCl lowers the activity of water
  EXPECT_GT(la_water, -0.05);   // by some 3 %, not to 1e-30
  EXPECT_NEAR(la_water, t["law"].numbers.at(0), 1e-4);
}

}  // namespace
}  // namespace velquar::testing
