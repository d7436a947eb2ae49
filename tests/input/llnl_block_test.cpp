// The LLNL_AQUEOUS_MODEL_PARAMETERS block: its options and tables, the
// number lists with repeats, and the checks of the tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/llnl_block.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

using numbers = std::vector<double>;

// The four temperatures call for four values in each of the next three tables, while the CO2 table
// needs five whatever their number. Tests append lines to this text, so the errors they count come
// from the appended lines alone.
const char* const VALID_TABLES =
    " -temperatures 0 25 60 100\n"
    " -dh_a 0.49 0.51 0.55 0.60\n"
    " -dh_b 0.32 0.33 0.33 0.34\n"
    " -bdot 4*0.04\n"
    " -co2_coefs 0.1 0.2 0.3 0.4 0.5\n";

class LlnlBlock : public RunFixture {};

TEST_F(LlnlBlock, ReadsTheTablesWithRepeatsAndContinuationLines) {
  // The second -temperatures replaces the list from the valid tables. Its values come from three
  // lines, and the blank line between them does not end the option.
  read_input(std::string("LLNL_AQUEOUS_MODEL_PARAMETERS\n") + VALID_TABLES +
             " -temperatures 0 25\n   60\n\n   100\n"  // continued on data lines
             "END\n");
  const llnl_parameters& p = run.llnl;
  EXPECT_EQ(p.llnl_temperatures, (numbers{0, 25, 60, 100}));
  EXPECT_EQ(p.llnl_dh_a, (numbers{0.49, 0.51, 0.55, 0.60}));
  EXPECT_EQ(p.llnl_dh_b, (numbers{0.32, 0.33, 0.33, 0.34}));
  EXPECT_EQ(p.llnl_b_dot, (numbers{0.04, 0.04, 0.04, 0.04}));
  EXPECT_EQ(p.llnl_co2_coefficients, (numbers{0.1, 0.2, 0.3, 0.4, 0.5}));
  EXPECT_EQ(run.driver.input_error_count, 0);
  EXPECT_EQ(take_output().find("ERROR"), std::string::npos);
}

TEST_F(LlnlBlock, EveryOptionNameSelectsItsTable) {
  // Pointers to members let a case name its table by index, in the order used here.
  const std::vector<double> llnl_parameters::*tables[] = {
      &llnl_parameters::llnl_temperatures, &llnl_parameters::llnl_dh_a, &llnl_parameters::llnl_dh_b,
      &llnl_parameters::llnl_b_dot, &llnl_parameters::llnl_co2_coefficients};
  struct Case {
    const char* line;
    int table;
  };
  const Case cases[] = {
      {"-temperatures", 0}, {"-temperature", 0}, {"-temp", 0},   {"temp", 0},  // a data line naming it
      {"-adh", 1},          {"-debye_huckel_a", 1}, {"-dh_a", 1}, {"-bdh", 2},
      {"-debye_huckel_b", 2}, {"-dh_b", 2},     {"-bdot", 3},   {"-b_dot", 3},
      {"-c_co2", 4},        {"-co2_coefs", 4},  {"-co2", 4},    // abbreviation
  };
  for (const Case& c : cases) {
    // A block keeps the tables it does not name, so without this reset the values of the previous
    // case would still be there.
    run.llnl = llnl_parameters{};
    read_input(std::string("LLNL_AQUEOUS_MODEL\n ") + c.line + " 7 8\n 9\nEND\n");
    // Looking at the other four tables as well catches an option that writes to more than its own.
    // One table alone leaves the block incomplete; the errors this draws are not checked here.
    for (int t = 0; t < 5; ++t) {
      const numbers expected = t == c.table ? numbers{7, 8, 9} : numbers{};
      EXPECT_EQ(run.llnl.*tables[t], expected) << c.line << " table " << t;
    }
  }
}

TEST_F(LlnlBlock, AnOptionReplacesOnlyItsOwnTable) {
  read_input(std::string("LLNL_AQUEOUS_MODEL_PARAMETERS\n") + VALID_TABLES +
             " -dh_a 1 2\n -dh_a 0.5 0.5 0.6 0.6\nEND\n"
             "LLNL_AQUEOUS_MODEL\n -temp 10 20 30 40\nEND\n");
  // The short list "1 2" draws no error because the tables are checked when the block ends, after
  // the second -dh_a has replaced it.
  EXPECT_EQ(run.llnl.llnl_dh_a, (numbers{0.5, 0.5, 0.6, 0.6}));
  EXPECT_EQ(run.driver.input_error_count, 0);
  next_simulation();  // a later block keeps what it does not name
  EXPECT_EQ(run.llnl.llnl_temperatures, (numbers{10, 20, 30, 40}));
  EXPECT_EQ(run.llnl.llnl_dh_b, (numbers{0.32, 0.33, 0.33, 0.34}));
  EXPECT_EQ(run.llnl.llnl_co2_coefficients.size(), 5u);
  EXPECT_EQ(run.driver.input_error_count, 0);
}

TEST_F(LlnlBlock, FaultyLinesAndTablesAreCountedInputErrors) {
  const std::string unknown = "ERROR: Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.\n";
  const std::string bad_number = "ERROR: Expected a list of numbers in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.\n";
  const std::string unequal =
      "ERROR: Must define equal number (>0) of temperatures, dh_a, dh_b, and bdot parameters\n"
      "in LLNL_AQUEOUS_MODEL\n";
  const std::string co2 = "ERROR: Must define 5 CO2 activity coefficient parameters in LLNL_AQUEOUS_MODEL\n";
  const std::string order = "ERROR: Temperatures must be in ascending order in LLNL_AQUEOUS_MODEL\n";
  struct Case {
    const char* lines;  // after the valid tables, or alone when `alone`
    bool alone;
    int errors;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {" -bogus 1\n", false, 1, {"ERROR: Unknown option.\nERROR:  -bogus 1\n"}},
      {" 1 2\n", true, 3, {unknown + "ERROR:  1 2\n", unequal, co2}},  // data before any option
      {" -bogus\n 1 2\n", false, 2, {unknown + "ERROR:  1 2\n"}},      // the unknown line closes the option
      {" -temp 0 25 x 100\n", false, 2, {bad_number + "ERROR:  temperatures 0 25 x 100\n", unequal}},
      {" -bdot 4*0.04\n 2*\n", false, 1, {bad_number + "ERROR:  2*\n"}},
      {" -dh_a 0.5\n", false, 1, {unequal}},
      {" -co2 0.1 0.2 0.3 0.4\n", false, 1, {co2}},
      {" -temperatures 25 0 60 100\n", false, 1, {order}},
      {"", true, 2, {unequal + co2}},
  };
  for (const Case& c : cases) {
    run.llnl = llnl_parameters{};
    read_input(std::string("LLNL_AQUEOUS_MODEL_PARAMETERS\n") + (c.alone ? "" : VALID_TABLES) + c.lines + "END\n");
    EXPECT_EQ(run.driver.input_error_count, c.errors) << c.lines;
    std::string out = take_output();
    for (const std::string& m : c.messages) EXPECT_NE(out.find(m), std::string::npos) << c.lines << out;
  }
}

TEST_F(LlnlBlock, EachStepDownInTemperatureIsReported) {
  // The steps from 100 to 60 and from 60 to 0 count one error each. The repeats fill the other
  // tables to their full length, so nothing else adds to the count.
  read_input("LLNL_AQUEOUS_MODEL\n -temp 100 60 60 0\n -dh_a 4*1\n -dh_b 4*1\n -bdot 4*0\n"
             " -co2 5*0\nEND\n");
  EXPECT_EQ(run.driver.input_error_count, 2);  // equal temperatures are in order
}

TEST_F(LlnlBlock, ReturnsTheKindOfLineThatEndedIt) {
  scratch.write("in.txt", "LLNL_AQUEOUS_MODEL 1 2 3\n -temp 5\nPRINT\n -temp 6\n");
  Stream in = Stream::open((scratch.dir() / "in.txt").string(), "r");
  reader.read_stream = &in;
  ASSERT_EQ(reader.read_checked_line("test", false, true, true, true), LINE_KEYWORD);
  EXPECT_EQ(read_llnl_block(reading), LINE_KEYWORD);  // the keyword line itself carries nothing
  EXPECT_EQ(run.llnl.llnl_temperatures, (numbers{5}));
  EXPECT_EQ(read_llnl_block(reading), LINE_EOF);
  EXPECT_EQ(run.llnl.llnl_temperatures, (numbers{6}));
}

TEST(LlnlNumberList, WordsRepeatsAndTheFirstBadWord) {
  struct Case {
    const char* text;
    bool ok;
    numbers values;
  };
  // Reading stops at the first bad word, and the values before it stay in the list, as "1 x 2"
  // shows. The count of a repeat must be a whole number, and one that is too large is refused
  // without adding a single copy.
  const Case cases[] = {
      {"1 2.5 -3 .5 1e2", true, {1, 2.5, -3, 0.5, 100}},
      {"", true, {}},
      {"3*0.5 1", true, {0.5, 0.5, 0.5, 1}},
      {"0*7 -2*7 2", true, {2}},  // no copies for a count below 1
      {"1 x 2", false, {1}},
      {"+1", false, {}},
      {"1,2", true, {1, 2}},  // a comma separates words
      {"0.5x", false, {}},
      {"-inf", false, {}},
      {"1e999", false, {}},
      {"-", false, {}},
      {"2*", false, {}},
      {"*2", false, {}},
      {"2.5*1", false, {}},
      {"2*1*1", false, {}},
      {"1 1000000000*0", false, {1}},  // not a gigabyte of zeros
  };
  for (const Case& c : cases) {
    numbers got{};
    EXPECT_EQ(read_number_list(c.text, got), c.ok) << c.text;
    EXPECT_EQ(got, c.values) << c.text;
  }
  // With one place left, the first value fills the table to its limit and the second is refused,
  // leaving the size unchanged. This also shows that values are appended to what the list already
  // holds.
  numbers full(LLNL_MAX_TABLE_SIZE - 1, 0.0);
  EXPECT_TRUE(read_number_list("1", full));
  EXPECT_FALSE(read_number_list("1", full));
  EXPECT_EQ(full.size(), LLNL_MAX_TABLE_SIZE);
}

}  // namespace
}  // namespace velquar::testing
