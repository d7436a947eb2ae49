#include "input/line_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "run/run.h"
#include "support/velquar_run.h"

namespace velquar {
namespace {

// A run whose reader reads `text` and whose output file can be inspected.
class ReaderFixture : public ::testing::Test {
 protected:
  void load(const std::string& text) {
    scratch_.write("in.txt", text);
    input_ = Stream::open((scratch_.dir() / "in.txt").string(), "r");
    run_.driver.output_stream = Stream::open((scratch_.dir() / "out.txt").string(), "w");
    reader_.read_stream = &input_;
  }
  std::string output() {
    run_.driver.output_stream.flush();
    return scratch_.read("out.txt");
  }
  testing::Scratch scratch_;
  velquar::Run run_;
  LineReader reader_{run_.driver, run_.settings};
  Stream input_;
};

TEST_F(ReaderFixture, LogicalLinesSplitJoinAndSkipComments) {
  load("SOLUTION 1; temp 25; pH 7\n"
       "   # only a comment\n"
       "\n"
       "pH 7 \\   \n"
       "units mg/l\n"
       "a \\x; b # c; d \\\n"
       "last line without newline");
  struct Expected {
    int kind;
    const char* as_read;
    const char* work;
  };
  const Expected expected[] = {
      {LINE_KEYWORD, "SOLUTION 1", "SOLUTION 1"},
      {LINE_DATA, " temp 25", " temp 25"},
      {LINE_DATA, " pH 7", " pH 7"},
      {LINE_DATA, "pH 7    units mg/l", "pH 7    units mg/l"},
      {LINE_DATA, "a \\x", "a \\x"},
      {LINE_DATA, " b # c; d \\", " b "},
      {LINE_DATA, "last line without newline", "last line without newline"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(reader_.next_nonblank_line(input_), e.kind) << e.as_read;
    EXPECT_EQ(reader_.line_as_read, e.as_read);
    EXPECT_EQ(reader_.line_work, e.work);
  }
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_EOF);
  EXPECT_EQ(reader_.next_keyword_number, KEY_EOF);
}

TEST_F(ReaderFixture, KeywordAndOptionLinesAreClassified) {
  load("eof\nEnd\n-units\n-5 x\nmix 1\nuser_graph, x\n");
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_KEYWORD);
  EXPECT_EQ(reader_.next_keyword_number, KEY_EOF);
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_KEYWORD);
  EXPECT_EQ(reader_.next_keyword_number, KEY_END);
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_OPTION);
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_DATA);
  EXPECT_EQ(reader_.next_keyword_number, -1);
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_KEYWORD);
  EXPECT_EQ(reader_.next_keyword_number, KEY_MIX);
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_KEYWORD);
  EXPECT_EQ(reader_.next_keyword_number, KEY_USER_GRAPH);
}

TEST_F(ReaderFixture, GetOptionResolvesAbbreviationsAndEchoesFullName) {
  static constexpr std::array<const char*, 3> options = {"selected_output", "species", "si"};
  load("-sel false\n-s\nsi 2\n  -bogus 1\nplain data\nEND\n");
  size_t next = 0;
  EXPECT_EQ(reader_.get_option(options, next), 0);
  EXPECT_EQ(reader_.line_as_read, "selected_output false");
  EXPECT_EQ(reader_.line_work.substr(next), " false");
  EXPECT_EQ(reader_.get_option(options, next), 0);  // first match in list order
  EXPECT_EQ(reader_.get_option(options, next), 2);  // a data line matched exactly
  EXPECT_EQ(reader_.line_work.substr(next), " 2");
  EXPECT_EQ(reader_.get_option(options, next), OPT_NO_MATCH);
  EXPECT_EQ(run_.driver.input_error_count, 1);
  EXPECT_EQ(reader_.get_option(options, next), OPT_DATA_LINE);
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(reader_.get_option(options, next), OPT_KEYWORD_LINE);
  EXPECT_EQ(reader_.get_option(options, next), OPT_END_OF_FILE);
  EXPECT_EQ(output(),
            "\tselected_output false\n\tselected_output\n\tsi 2\n\t  -bogus 1\n"
            "ERROR: Unknown option.\nERROR:   -bogus 1\n\tplain data\n\tEND\n");
}

TEST_F(ReaderFixture, EofWhereDataIsNeededIsFatal) {
  load("");
  EXPECT_THROW(reader_.read_checked_line("title", false, false, true, true), Fatal);
  EXPECT_NE(output().find("ERROR: Unexpected eof while reading title\nExecution terminated.\n"),
            std::string::npos);
}

TEST_F(ReaderFixture, MegabyteLineAndNulByteAreRead) {
  std::string big(3 * 1024 * 1024, 'x');
  load(big + "\nab" + std::string(1, '\0') + "cd\n");
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_DATA);
  EXPECT_EQ(reader_.line_as_read.size(), big.size());
  EXPECT_EQ(reader_.next_nonblank_line(input_), LINE_DATA);
  EXPECT_EQ(reader_.line_as_read, "ab cd");
  EXPECT_NE(output().find("WARNING: Input contains a NUL character"), std::string::npos);
}

TEST(ReadNumberAndDescription, Cases) {
  struct Case {
    const char* line;
    int number, end;
    const char* description;
    int errors;
  };
  // A missing number means 1 and is no error, but a broken range or a number too large for an int
  // counts one error, falls back to 1 and drops the description. Trailing blanks of a description
  // stay.
  const Case cases[] = {
      {"SOLUTION 3-5 Wells", 3, 5, "Wells", 0},
      {"SOLUTION Wells", 1, 1, "Wells", 0},
      {"SOLUTION 7", 7, 7, "", 0},
      {"solution   12   two  words ", 12, 12, "two  words ", 0},
      {"SOLUTION 3-x", 1, 1, "", 1},
      {"SOLUTION 99999999999", 1, 1, "", 1},
  };
  for (const Case& c : cases) {
    Settings settings;
    Driver driver(settings);
    number_and_description r = read_number_and_description(driver, c.line);
    EXPECT_EQ(r.user_number, c.number) << c.line;
    EXPECT_EQ(r.user_number_end, c.end) << c.line;
    EXPECT_EQ(r.description, c.description) << c.line;
    EXPECT_EQ(driver.input_error_count, c.errors) << c.line;
  }
}

TEST(ReadIntegerList, RangesAndErrors) {
  // Ranges are kept unexpanded, so that 1-2000000000 costs one entry.
  struct Case {
    const char* text;
    bool positive;
    std::vector<std::pair<long, long>> list;
    int errors;
    size_t rest;  // cursor position after the list
  };
  const Case cases[] = {
      {"1 3-5 8", true, {{1, 1}, {3, 5}, {8, 8}}, 0, 7},
      {"5-3", true, {{5, 5}}, 1, 3},
      {"0 2", true, {{0, 0}, {2, 2}}, 1, 3},
      {"4- x", true, {{4, 4}}, 1, 2},
      {"2 3 cells", true, {{2, 2}, {3, 3}}, 0, 3},
      {"1-2000000000", true, {{1, 2000000000}}, 0, 12},
  };
  for (const Case& c : cases) {
    Settings settings;
    Driver driver(settings);
    std::vector<integer_range> list;
    size_t cursor = 0;
    read_integer_list(driver, c.text, c.text, cursor, c.positive, list);
    std::vector<std::pair<long, long>> got;
    for (const integer_range& r : list) got.emplace_back(r.first, r.last);
    EXPECT_EQ(got, c.list) << c.text;
    EXPECT_EQ(driver.input_error_count, c.errors) << c.text;
    EXPECT_EQ(cursor, c.rest) << c.text;
  }
}

}  // namespace
}  // namespace velquar
