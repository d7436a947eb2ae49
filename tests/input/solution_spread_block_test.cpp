// The SOLUTION_SPREAD block: a table of waters, one row per solution.
#include "input/solution_spread_block.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "program/program.h"
#include "run/new_solutions.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Checks that a tab-separated table of waters is read into the same solutions as ordinary SOLUTION
// blocks, and that faulty tables are reported by row and column. Most tests feed text through the
// fixture's read_input, check the error count and then look up the stored solutions. Where rows
// carry no number, prepare_solutions has to run before the lookup. The comparison test runs table
// and blocks in two separate Run objects, and the row-splitting test calls split_tab_row directly.
class SpreadBlock : public RunFixture {
 protected:
  // The database goes in before any test input, and its output is taken and dropped so that a test
  // examines only the text its own input caused.
  SpreadBlock() {
    read_database(read_case("test.dat"));
    take_output();
  }
  // Throwing on a missing number ends the test with that number in the message instead of
  // dereferencing null. The reference is to the stored solution, not to a copy.
  const solution& solution_number(int n) {
    const solution* s = run.entities.solutions.find(n);
    if (s == nullptr) throw std::runtime_error("solution " + std::to_string(n) + " not read");
    return *s;
  }
};

// The same three waters as a table and as SOLUTION blocks: a number range,
// a description, defaults before the table, a units row with "as", a charge
// balance on a column, a lower-case column that is passed over, isotopes
// with and without an uncertainty column.
const char* const WATERS_AS_TABLE =
    "SOLUTION_SPREAD\n"
    "  -temp 15\n"
    "  units mg/l\n"
    "  -isotope 34S 20 2\n"
    "number\tpH\tCa\tNa\tCl\tAlkalinity\tS(6)\tsample\t13C\tuncertainty\t34S\n"
    "\t\t\t\t\tmg/l as HCO3\tmg/l as SO4\n"
    "1 Well A\t7.5\t40\t10\t20 charge\t120\t\tw1\t-12\t0.5\t\n"
    "2\t8.0\t50\t5\t8\t130\t48\tw2\t-11\t\t15\n"
    "3-4\t6.9\t12\t30\t45 charge\t25\t9.6\tw3\t\t\t\n"
    "END\n";

// Spells out what the table leaves to its defaults. The 13C of solution 2 has an empty uncertainty
// cell and gets 1; its 34S of 15 takes the uncertainty 2 from the -isotope line. Solutions 1 and
// 3-4 list no 34S, because the default ratio of 20 does not fill an empty cell.
const char* const WATERS_AS_SOLUTIONS =
    "SOLUTION 1 Well A\n temp 15\n units mg/l\n pH 7.5\n Ca 40\n Na 10\n Cl 20 charge\n"
    " Alkalinity 120 mg/l as HCO3\n 13C -12 0.5\n"
    "SOLUTION 2\n temp 15\n units mg/l\n pH 8.0\n Ca 50\n Na 5\n Cl 8\n"
    " Alkalinity 130 mg/l as HCO3\n S(6) 48 mg/l as SO4\n 13C -11 1\n 34S 15 2\n"
    "SOLUTION 3-4\n temp 15\n units mg/l\n pH 6.9\n Ca 12\n Na 30\n Cl 45 charge\n"
    " Alkalinity 25 mg/l as HCO3\n S(6) 9.6 mg/l as SO4\n"
    "END\n";

// What follows the echo of the input: the results of the calculations.
std::string results_of(const std::string& output) {
  // The echoed input differs between table and blocks, so only the text from this heading on can
  // be compared. Without the heading the whole output is returned, and the echoes then make the
  // comparison fail.
  size_t start = output.find("Beginning of initial solution calculations.");
  return start == std::string::npos ? output : output.substr(start);
}

TEST(SpreadTable, GivesTheSameSolutionsAndResultsAsSolutionBlocks) {
  velquar::Run table_run;
  velquar::Run blocks_run;
  const std::string table = run_text(table_run, WATERS_AS_TABLE, read_case("test.dat"));
  const std::string blocks = run_text(blocks_run, WATERS_AS_SOLUTIONS, read_case("test.dat"));
  // Shows that the calculations got as far as the last row of the table before the two texts are
  // compared.
  ASSERT_NE(table.find("Initial solution 3."), std::string::npos) << table;
  EXPECT_EQ(results_of(table), results_of(blocks));

  // The single row 3-4 must exist under both numbers, so 4 is looked up as well.
  for (int n : {1, 2, 3, 4}) {
    const solution* a = table_run.entities.solutions.find(n);
    const solution* b = blocks_run.entities.solutions.find(n);
    ASSERT_TRUE(a != nullptr && b != nullptr) << n;
    EXPECT_EQ(a->description, b->description) << n;
    EXPECT_EQ(a->units, b->units) << n;
    // The sizes must agree before the loop, which indexes both lists by the same i; the totals
    // must therefore also be in the same order.
    ASSERT_EQ(a->totals.size(), b->totals.size()) << n;
    for (size_t i = 0; i < a->totals.size(); ++i) {
      EXPECT_EQ(a->totals[i].description, b->totals[i].description);
      EXPECT_EQ(a->totals[i].units, b->totals[i].units);
      EXPECT_EQ(a->totals[i].as, b->totals[i].as);
      EXPECT_EQ(a->totals[i].constraint_name, b->totals[i].constraint_name);
      EXPECT_DOUBLE_EQ(a->totals[i].moles, b->totals[i].moles);
    }
    ASSERT_EQ(a->isotopes.size(), b->isotopes.size()) << n;
    for (size_t i = 0; i < a->isotopes.size(); ++i) {
      EXPECT_EQ(a->isotopes[i].elt_name, b->isotopes[i].elt_name) << n;
      EXPECT_DOUBLE_EQ(a->isotopes[i].isotope_number, b->isotopes[i].isotope_number) << n;
      EXPECT_DOUBLE_EQ(a->isotopes[i].ratio, b->isotopes[i].ratio) << n;
      EXPECT_DOUBLE_EQ(a->isotopes[i].ratio_uncertainty, b->isotopes[i].ratio_uncertainty) << n;
    }
  }
}

// With solution 7 already defined, the two unnumbered rows become 8 and 9, and the rows of the
// second table go on with 10 and 11.
TEST_F(SpreadBlock, RowsWithoutANumberAreAllKeptAndNumberedInOrder) {
  read_input(
      "SOLUTION 7\n Ca 1\n"
      "SOLUTION_S\n"
      "pH\tCa\tdescription\n"
      "7.1\t1\tfirst\n"
      "7.2\t2\tsecond\n"
      "END\n");
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  prepare_solutions(run);
  EXPECT_EQ(solution_number(8).description, "first");
  EXPECT_DOUBLE_EQ(solution_number(9).ph, 7.2);
  // SOLUTION 7 comes first in this input, so it stays the solution in use and the table's first
  // row, 8, does not replace it.
  EXPECT_EQ(run.use.solution.number, 7);

  // The first row of a table is the solution a reaction uses; it keeps that
  // role under its new number.
  read_input("SPREAD_SOLUTION\nCa\tpH\n1\t7.3\n2\t7.4\nEND\n");
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  prepare_solutions(run);
  EXPECT_EQ(run.use.solution.number, 10);
  EXPECT_DOUBLE_EQ(solution_number(10).ph, 7.3);
  EXPECT_DOUBLE_EQ(solution_number(11).ph, 7.4);
}

// Two lines here begin with pH: the one followed by 7.5 sets a default, the tab-separated one is
// the heading row.
TEST_F(SpreadBlock, OptionLinesBeforeTheTableAreDefaultsUnlessTheyAreTheHeadingRow) {
  read_input(
      "SOLUTION_SPREAD\n"
      "  pH 7.5\n"
      "  -isotope_uncertainty 18O 0.3\n"
      "  -isotope 13C -10 2\n"
      "  -water 0.5\n"
      "  -redox Fe(+2)/Fe(+3)\n"
      "pH\tCa\tnumber\t13C\t18O\t2H\n"
      "\t1\t1\t-12\t-6\t-40\n"
      "8.1\t2\t2\t\t\t\n"
      "END\n");
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  const solution& first = solution_number(1);
  EXPECT_DOUBLE_EQ(first.ph, 7.5);  // the default: the row leaves pH empty
  EXPECT_DOUBLE_EQ(first.mass_water, 0.5);
  // default_couple is an index into redox_couples, and the couple's name is stored without the
  // plus signs of the input.
  EXPECT_EQ(first.redox_couples[first.default_couple].name, "Fe(2)/Fe(3)");
  ASSERT_EQ(first.isotopes.size(), 3u);
  // Sorted by element: C, H, O; uncertainties from the defaults.
  EXPECT_EQ(first.isotopes[0].elt_name, "C");
  EXPECT_DOUBLE_EQ(first.isotopes[0].ratio_uncertainty, 2);
  EXPECT_EQ(first.isotopes[1].elt_name, "H");
  // No option line names 2H, so it gets the uncertainty 1, as 13C does in the comparison test
  // above.
  EXPECT_DOUBLE_EQ(first.isotopes[1].ratio_uncertainty, 1);
  EXPECT_EQ(first.isotopes[2].elt_name, "O");
  EXPECT_DOUBLE_EQ(first.isotopes[2].ratio, -6);
  EXPECT_DOUBLE_EQ(first.isotopes[2].ratio_uncertainty, 0.3);
  EXPECT_DOUBLE_EQ(solution_number(2).ph, 8.1);
  // The -isotope line gives 13C a default ratio of -10, yet a row with empty isotope cells gets no
  // isotopes.
  EXPECT_TRUE(solution_number(2).isotopes.empty());
}

TEST_F(SpreadBlock, APhaseOrChargeOnADefaultPhHoldsForEveryRow) {
  read_input("SOLUTION_SPREAD\n -pH 7.0 charge\nnumber\tCa\tCl\n1\t1\t2\n2\t2\t4\nEND\n");
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  for (int n : {1, 2}) {
    const solution& s = solution_number(n);
    EXPECT_DOUBLE_EQ(s.ph, 7.0);
    // The charge constraint given with pH is kept on the total described as H(1), so that entry is
    // searched for in each solution.
    auto h = std::find_if(s.totals.begin(), s.totals.end(),
                          [](const concentration& c) { return c.description == "H(1)"; });
    ASSERT_NE(h, s.totals.end()) << n;
    EXPECT_EQ(h->constraint_name, "charge");
  }
}

TEST(SpreadRow, FieldsKeepTheirTextWithoutBlanksAndTheirType) {
  spread_row row = split_tab_row(" 7.5 \tCa\t\t-3\t.5\t(x)\t mg/l as HCO3 ");
  // Six tabs make seven fields; the two adjacent tabs enclose an empty one that still holds its
  // place in the row.
  ASSERT_EQ(row.fields.size(), 7u);
  const spread_field_type types[] = {FIELD_NUMBER, FIELD_WORD,   FIELD_EMPTY, FIELD_NUMBER,
                                     FIELD_NUMBER, FIELD_OTHER, FIELD_WORD};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(row.fields[i].type, types[i]) << i;
  EXPECT_EQ(row.fields[0].text, "7.5");
  EXPECT_DOUBLE_EQ(row.fields[3].value, -3);
  EXPECT_EQ(row.fields[6].text, "mg/l as HCO3");
  // The numbers are 7.5, -3 and .5. The field (x) enters none of the three counts, so they add up
  // to six for seven fields.
  EXPECT_EQ(row.number_count, 3);
  EXPECT_EQ(row.word_count, 2);
  EXPECT_EQ(row.empty_count, 1);
  // An empty line still gives one field, not none.
  EXPECT_EQ(split_tab_row("").fields.size(), 1u);
}

TEST_F(SpreadBlock, EachFaultyLineHasItsMessageNamingRowAndColumn) {
  struct Case {
    const char* input;        // the lines after the keyword line
    int errors;
    std::vector<const char*> messages;  // each in the output, in this order
  } cases[] = {
      {"number\tCa\tNa\n1\t2\n", 1,
       {"ERROR: Row 2 of SOLUTION_SPREAD has 2 fields, the heading row has 3.\n", "ERROR: 1\t2\n"}},
      {"number\tCa\n1\t2\t3\n", 1, {"ERROR: Row 2 of SOLUTION_SPREAD has 3 fields, the heading row has 2.\n"}},
      {"number\tCa\n1\t2\t\t\n", 0, {}},  // trailing tabs carry nothing
      {"number\t%Ca\tCa mg/l\n1\t2\t3\n", 2,
       {"ERROR: Column 2 of the SOLUTION_SPREAD heading row, %Ca, is neither an element, an isotope "
        "nor an option.\n",
        "ERROR: Column 3 of the SOLUTION_SPREAD heading row, Ca mg/l, is neither"}},
      {"number\tCa\n1\tND\n", 1,
       {"ERROR: Concentration data error for Ca in solution input.\n",
        "ERROR: Row 2, column 2 (Ca) of SOLUTION_SPREAD: ND\n"}},
      {"number\tCa\n1\t1.2.3\n", 1,
       {"ERROR: Concentration data error for Ca in solution input.\n",
        "ERROR: Row 2, column 2 (Ca) of SOLUTION_SPREAD: 1.2.3\n"}},
      {"Ca\tpH\ttemp\n1\tseven\t\n", 1,
       {"ERROR: Expected a number for pH, found: seven.\n", "ERROR: Row 2, column 2 (pH) of SOLUTION_SPREAD"}},
      {"number\tCa\nWell\t1\n", 1,
       {"ERROR: Expected solution number or number range in 'number' column, found:  Well.\n"}},
      {"Ca\t13c\n1\t-12\n", 1, {"ERROR: Expecting element name.\n", "ERROR: 1\t-12\n", "ERROR: Row 2, column 2 (13c)"}},
      {"Ca\t13C\n1\tlight\n", 1, {"ERROR: Expected numeric value for isotope ratio.\n"}},
      {"Ca\t13C\tuncertainty\n1\t-12\twide\n", 1,
       {"ERROR: Expected numeric value for uncertainty in isotope ratio.\n",
        "ERROR: Row 2, column 3 (uncertainty) of SOLUTION_SPREAD: wide\n"}},
      {"Ca\tunits\n1\tfurlongs\n", 1, {"ERROR: Unknown unit, furlongs.\n"}},
      {"Ca\n1 mmol/kgw\n", 0, {}},
      {" units mg/l\nCa\n1 mmol/kgw\n", 1,
       {"ERROR: Units for master species Ca, mmol/kg water, are not compatible with default units, mg/L.\n"}},
      {" -isotope 13C x\n", 1, {"ERROR: Expected numeric value for default isotope ratio.\n"}},
      {" -isotope C13 1\n", 1, {"ERROR: Expected isotope name to begin with an isotopic number.\n"}},
      {" -uncertainty 13C x\n", 1, {"ERROR: Expected numeric value for uncertainty in isotope ratio.\n"}},
      {" -water much\n", 1, {"ERROR: Expected numeric value for mass of water in solution.\n"}},
      {" -redox Fe\n", 1, {}},
      {" -foo 3\n", 1, {"ERROR: Unknown option.\nERROR:  -foo 3\n"}},
      {"Ca Mg Na\n1 2 3\n", 1,
       {"ERROR: The heading row of SOLUTION_SPREAD holds no tab character; the fields of the table must "
        "be separated by tabs.\n",
        "ERROR: Ca Mg Na\n"}},
      {"Ca\n1\n\tmg/l\n", 1,
       {"ERROR: Row 3 of SOLUTION_SPREAD has 2 fields, the heading row has 1.\n"}},
      {"Ca\tpH\n\tmg/l\tx\n", 1,
       {"ERROR: The units row of SOLUTION_SPREAD has a unit in column 3, which has no heading.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    read_input(std::string("SOLUTION_SPREAD\n") + c.input + "END\n");
    std::string output = take_output();
    EXPECT_EQ(run.driver.input_error_count, c.errors) << output;
    size_t at = 0;
    for (const char* m : c.messages) {
      size_t found = output.find(m, at);
      EXPECT_NE(found, std::string::npos) << m << "\nin\n" << output;
      if (found != std::string::npos) at = found;
    }
  }
}

}  // namespace
}  // namespace velquar::testing
