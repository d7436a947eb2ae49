// The clean selected-output table (-clean_file): read by pandas into the
// right names and numbers with nothing but the separator, one table per
// file, the inverse models in a table of their own, the rows of cells
// calculated on several threads, and the faults of its options.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/clean_table.h"
#include "output/outside_tools.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = fs::path(VELQUAR_TEST_DIR) / "..";
const std::string BUNDLED = (SOURCE / "database" / "velquar.dat").string();

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> cells_of(const std::string& line, char separator = '\t') {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, separator)) cells.push_back(cell);
  if (!line.empty() && line.back() == separator) cells.push_back("");
  return cells;
}

// A titration with every kind of cell: integers, texts, numbers, values
// that do not apply (dist_x, time, step and reaction of the initial
// solution), names the database does not know, a species that is not in
// the calculation, a heading longer than ten characters and a text that
// needs quotes.
std::string titration_input(const std::string& separator) {
  return R"(SELECTED_OUTPUT
    -file         t.sel
    -clean_file   t.txt
    -separator    )" + separator + R"(
    -reaction     true
    -totals       Cl C(4) Unknownium
    -activities   CO3-2 Fe+2
    -si           Calcite CO2(g)
USER_PUNCH
    -headings  Ca_mg_per_litre  note
    10 PUNCH TOT("Ca") * 40.078e3, 'one, "two"'
SOLUTION 1
    units       mmol/kgw
    pH          7.6
    Ca          1.5
    Na          1.0
    Alkalinity  4.0
    Cl          1.0 charge
REACTION 1
    HCl   1.0
    5.0 mmol in 10 steps
END
)";
}

struct separator_case {
  const char* word;
  const char* python;
};

class CleanTablePandas : public ::testing::TestWithParam<separator_case> {};

TEST_P(CleanTablePandas, ReadsIntoTheNamesAndNumbersOfTheSelectedOutput) {
  if (!python_imports("pandas")) GTEST_SKIP() << DEBIAN_PYTHON << " cannot import pandas";
  Scratch scratch;
  scratch.write("in.inp", titration_input(GetParam().word));
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  PythonResult p = run_python(scratch, std::string("SEP = ") + GetParam().python + R"py(
import math
import pandas as pd
t = pd.read_csv("t.txt", sep=SEP)
assert list(t.columns) == ["sim", "state", "soln", "dist_x", "time", "step", "pH", "pe", "reaction", "Cl", "C(4)",
    "Unknownium", "la_CO3-2", "la_Fe+2", "si_Calcite", "si_CO2(g)", "Ca_mg_per_litre", "note"], list(t.columns)
assert len(t) == 11, len(t)
assert str(t["sim"].dtype) == "int64" and str(t["step"].dtype) == "float64"
assert list(t["state"]) == ["i_soln"] + ["react"] * 10, list(t["state"])
first, ninth = t.iloc[0], t.iloc[9]
for empty in ("dist_x", "time", "step", "reaction", "Unknownium", "la_Fe+2"):
    assert math.isnan(first[empty]), (empty, first[empty])
assert first["soln"] == 1 and first["pH"] == 7.6
assert ninth["step"] == 9 and abs(ninth["reaction"] - 4.5e-3) < 1e-15
assert abs(t.iloc[8]["pH"] - 4.36308) < 1e-5
assert abs(first["Ca_mg_per_litre"] - 60.117) < 1e-3
assert set(t["note"]) == {'one, "two"'}
assert t["la_CO3-2"].notna().all() and t["si_Calcite"].notna().all()
print("ok")
)py");
  EXPECT_EQ(p.exit_code, 0) << p.output << scratch.read("t.txt");
  EXPECT_EQ(p.output, "ok\n");
  // Beside it the selected output is as it always was.
  const std::vector<std::string> sel = lines_of(scratch.read("t.sel"));
  ASSERT_EQ(sel.size(), 12u);
  EXPECT_EQ(cells_of(sel[0])[11], "\"  Unknownium\"");
  EXPECT_EQ(cells_of(sel[1])[3], "         -99");
  EXPECT_EQ(cells_of(sel[1])[13], " -1.0000e+03");  // la_Fe+2
}

INSTANTIATE_TEST_SUITE_P(Separators, CleanTablePandas,
                         ::testing::Values(separator_case{"tab", "'\\t'"}, separator_case{"comma", "','"}),
                         [](const ::testing::TestParamInfo<separator_case>& info) { return std::string(info.param.word); });

TEST(CleanTable, RowsAreCleanCellsWithNothingAfterTheLast) {
  Scratch scratch;
  scratch.write("in.inp", titration_input("comma"));
  ASSERT_EQ(scratch.run({"in.inp", "in.out", BUNDLED}).exit_code, 0);
  const std::vector<std::string> lines = lines_of(scratch.read("t.txt"));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0],
            "sim,state,soln,dist_x,time,step,pH,pe,reaction,Cl,C(4),Unknownium,la_CO3-2,la_Fe+2,si_Calcite,si_CO2(g),"
            "Ca_mg_per_litre,note");
  EXPECT_EQ(lines[1].rfind("1,i_soln,1,,,,7.6,4,,", 0), 0u) << lines[1];
  const std::string quoted = ",\"one, \"\"two\"\"\"";
  EXPECT_EQ(lines[1].substr(lines[1].size() - quoted.size()), quoted);
  EXPECT_EQ(lines[2].rfind("1,react,-1,,0,1,", 0), 0u) << lines[2];
  EXPECT_EQ(cells_of(lines[0], ',').size(), 18u);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(cells_of(lines[i], ',').size(), 18u + 1) << lines[i];  // + the quoted comma
}

TEST(CleanTable, EachSetOfColumnsIsATableInAFileOfItsOwn) {
  Scratch scratch;
  // 1: pH only; 2: other columns (a new file); 3: the columns of 1 again
  // (added to the first file).
  scratch.write("in.inp", R"(SELECTED_OUTPUT
    -clean_file  t.tsv
    -reset false
    -pH true
SOLUTION 1
    pH 7
    Na 1
    Cl 1 charge
END
SELECTED_OUTPUT
    -reset false
    -pe true
    -totals Na
SOLUTION 2
    pH 8
    Na 2
    Cl 2 charge
END
SELECTED_OUTPUT
    -reset false
    -pH true
SOLUTION 3
    pH 9
    Na 3
    Cl 3 charge
END
)");
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(lines_of(scratch.read("t.tsv")), (std::vector<std::string>{"pH", "7", "9"}));
  const std::vector<std::string> second = lines_of(scratch.read("t-2.tsv"));
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], "pe\tNa");
  // The selected output keeps every heading row in one file.
  EXPECT_EQ(lines_of(scratch.read("selected.out")).size(), 6u);
}

TEST(CleanTable, InverseRangesAreNumbersWithRangeAndEmptyWithout) {
  Scratch scratch;
  const std::string waters = R"(SOLUTION 1
    pH 7.0 charge
    Ca 1
    Cl 2
SOLUTION 2
    pH 7.0 charge
    Ca 3
    Cl 6
SOLUTION 3
    pH 7.0 charge
    Ca 2
    Cl 4
)";
  auto problem = [](bool range) {
    return std::string("INVERSE_MODELING 1\n    -solutions 1 2 3\n    -balances\n        Ca\n        Cl\n") +
           (range ? "    -range\n" : "") + "END\n";
  };
  scratch.write("in.inp", "SELECTED_OUTPUT\n    -clean_file m.tsv\n    -reset false\n" + waters + problem(false) +
                              "SELECTED_OUTPUT\n    -reset false\n" + problem(true));
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  // The rows of the initial solutions have no column at all: no table. The
  // models of both problems have the same columns: one table.
  EXPECT_FALSE(scratch.exists("m-2.tsv"));
  const std::vector<std::string> models = lines_of(scratch.read("m.tsv"));
  ASSERT_EQ(models.size(), 3u) << scratch.read("m.tsv");
  EXPECT_EQ(models[0],
            "Sum_resid\tSum_Delta/U\tMaxFracErr\tSoln 1\tSoln 1_min\tSoln 1_max\tSoln 2\tSoln 2_min\tSoln 2_max\t"
            "Soln 3\tSoln 3_min\tSoln 3_max");
  const std::vector<std::string> without = cells_of(models[1]), with = cells_of(models[2]);
  ASSERT_EQ(without.size(), 12u);
  ASSERT_EQ(with.size(), 12u);
  EXPECT_NEAR(std::stod(without[3]), 0.5, 1e-9);  // half of each water
  EXPECT_EQ(without[4], "");
  EXPECT_EQ(without[5], "");
  // The fractions within the uncertainties of the analyses.
  EXPECT_LT(std::stod(with[4]), std::stod(with[3]));
  EXPECT_GT(std::stod(with[5]), std::stod(with[3]));
}

TEST(CleanTable, RowsOfCellsOnThreadsAreTheRowsOfOneThread) {
  std::string input = file_text(SOURCE / "examples" / "transport.inp");
  const std::string at = "    -file        transport.sel\n";
  input.replace(input.find(at), at.size(), at + "    -clean_file  transport.tsv\n");
  Scratch one, four;
  one.write("in.inp", input);
  four.write("in.inp", input);
  ASSERT_EQ(one.run({"--threads", "1", "in.inp", "in.out", BUNDLED}).exit_code, 0);
  RunResult r = four.run({"--threads", "4", "in.inp", "in.out", BUNDLED});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  const std::string table = four.read("transport.tsv");
  EXPECT_EQ(table, one.read("transport.tsv"));
  const std::vector<std::string> lines = lines_of(table);
  ASSERT_EQ(lines.size(), 36u);  // headings, 4 rows of simulation 1, shifts 0 to 30
  EXPECT_EQ(cells_of(lines[35])[1], "transp");
  EXPECT_EQ(cells_of(lines[35])[3], "0.95");
  EXPECT_EQ(cells_of(lines[35])[5], "30");
}

TEST(CleanTable, ValuesBeyondTheHeadingsAreLeftOutWithAWarning) {
  Scratch scratch;
  scratch.write("in.inp", R"(SELECTED_OUTPUT
    -clean_file t.tsv
    -reset false
USER_PUNCH
    -headings a
    10 PUNCH 1, 2, 3
SOLUTION 1
END
USER_PUNCH
    -headings a b c
    10 PUNCH 1
SELECTED_OUTPUT
SOLUTION 1
END
)");
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_NE(r.screen.find("USER_PUNCH wrote more values than its -headings name; the clean table leaves the others "
                          "out."),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(lines_of(scratch.read("t.tsv")), (std::vector<std::string>{"a", "1"}));
  // Fewer values than headings: the rest of the row is empty.
  EXPECT_EQ(lines_of(scratch.read("t-2.tsv")), (std::vector<std::string>{"a\tb\tc", "1\t\t"}));
}

struct fault_case {
  const char* name;
  std::string block;
  std::string message;
};

class CleanTableFault : public ::testing::TestWithParam<fault_case> {};

TEST_P(CleanTableFault, IsAnInputError) {
  Scratch scratch;
  scratch.write("in.inp", GetParam().block + "SOLUTION 1\nEND\n");
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.screen.find(GetParam().message), std::string::npos) << r.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Options, CleanTableFault,
    ::testing::Values(
        fault_case{"separator", "SELECTED_OUTPUT\n    -clean_file t.csv\n    -separator semicolon\n",
                   "Expected the separator of the clean table, tab or comma."},
        fault_case{"no_name", "SELECTED_OUTPUT\n    -clean_file\n", "Expected the name of the clean table's file."},
        fault_case{"the_selected_output", "SELECTED_OUTPUT\n    -file a.sel\n    -clean_file ./a.sel\n",
                   "File ./a.sel is a selected-output file of this run."},
        fault_case{"a_clean_table_as_selected_output", "SELECTED_OUTPUT\n    -clean_file a.tsv\n    -file a.tsv\n",
                   "File a.tsv holds a clean table of this run."},
        fault_case{"cannot_open", "SELECTED_OUTPUT\n    -clean_file no/such/folder/t.tsv\n",
                   "Can't open file, no/such/folder/t.tsv."}),
    [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

TEST(CleanTableNames, NumberedBeforeTheExtension) {
  EXPECT_EQ(numbered_file_name("t.tsv", 2), "t-2.tsv");
  EXPECT_EQ(numbered_file_name("out/t", 3), "out/t-3");
  EXPECT_EQ(numbered_file_name("out.d/t", 2), "out.d/t-2");
  EXPECT_EQ(numbered_file_name(".t", 2), ".t-2");
  EXPECT_EQ(plain_file_name("./a/../b.sel"), "b.sel");
}

}  // namespace
}  // namespace velquar::testing
