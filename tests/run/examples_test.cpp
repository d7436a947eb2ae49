// Every input in examples/ is run through the command with the bundled
// database, and chosen values of its selected output are compared with the
// values kept beside it in NAME.expected, so that an example that stops
// working, or whose results move, is noticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(VELQUAR_TEST_DIR) / ".." / "examples";
constexpr double RELATIVE_TOLERANCE = 1e-6;

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(EXAMPLES))
    if (entry.path().extension() == ".inp") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct expected_value {
  int row = 0;  // data row of the selected output, from 1
  std::string column;
  double value = 0;
  int line = 0;  // in the expected file
};

// file NAME, then lines "row column value" (a heading may hold blanks:
// everything between the first and the last word); "#" starts a comment.
// "database NAME" runs the example with that bundled database in place of
// velquar.dat.
struct expectations {
  std::string file;
  std::string database = "velquar.dat";
  std::vector<expected_value> values;
};

expectations read_expectations(const fs::path& path) {
  expectations e;
  std::istringstream lines(file_text(path));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "file" && w.size() == 2) {
      e.file = w[1];
      continue;
    }
    if (w[0] == "database" && w.size() == 2) {
      e.database = w[1];
      continue;
    }
    if (w.size() < 3) throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": bad line");
    expected_value v;
    v.row = std::stoi(w[0]);
    v.value = std::stod(w.back());
    for (size_t i = 1; i + 1 < w.size(); ++i) v.column += (i > 1 ? " " : "") + w[i];
    v.line = number;
    e.values.push_back(v);
  }
  return e;
}

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, RunsAndGivesItsExpectedSelectedOutput) {
  const std::string name = GetParam();
  const fs::path expected_path = EXAMPLES / (name + ".expected");
  ASSERT_TRUE(fs::exists(expected_path)) << "every example keeps its expected values in " << expected_path;
  const expectations expected = read_expectations(expected_path);
  ASSERT_FALSE(expected.file.empty()) << expected_path << " names no selected-output file";
  ASSERT_FALSE(expected.values.empty()) << expected_path;

  Scratch scratch;
  scratch.write(name + ".inp", file_text(EXAMPLES / (name + ".inp")));
  const fs::path database = fs::path(VELQUAR_TEST_DIR) / ".." / "database" / expected.database;
  RunResult result = scratch.run({name + ".inp", name + ".out", database.string()});
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(scratch.read(name + ".out").find("ERROR:"), std::string::npos) << result.screen;
  ASSERT_TRUE(scratch.exists(expected.file));

  const auto rows = read_selected_output(scratch.read(expected.file));
  for (const expected_value& e : expected.values) {
    SCOPED_TRACE(expected_path.filename().string() + ":" + std::to_string(e.line));
    ASSERT_GE(e.row, 1);
    ASSERT_LE(static_cast<size_t>(e.row), rows.size());
    const auto& row = rows[static_cast<size_t>(e.row - 1)];
    auto cell = row.find(e.column);
    ASSERT_NE(cell, row.end()) << "no column " << e.column;
    EXPECT_LE(std::fabs(cell->second - e.value), RELATIVE_TOLERANCE * std::fabs(e.value))
        << e.column << " in row " << e.row << ": " << cell->second << ", expected " << e.value;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(example_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace velquar::testing
