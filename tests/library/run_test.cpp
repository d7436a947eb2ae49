// Inputs run through the library give what the command gives: the output
// text, the selected output, the messages and the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <velquar/velquar.hpp>

#include "library/library.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = fs::path(VELQUAR_TEST_DIR) / "..";
const std::string BUNDLED = (SOURCE / "database" / "velquar.dat").string();

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(SOURCE / "examples"))
    if (entry.path().extension() == ".inp") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs in the scratch folder, as the command does.
struct in_folder {
  fs::path before = fs::current_path();
  explicit in_folder(const fs::path& dir) { fs::current_path(dir); }
  ~in_folder() { fs::current_path(before); }
};

void expect_same_tables(const std::vector<Table>& a, const std::vector<Table>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t t = 0; t < a.size(); ++t) {
    ASSERT_EQ(a[t].columns.size(), b[t].columns.size()) << a[t].file_name;
    for (size_t c = 0; c < a[t].columns.size(); ++c) {
      const Column& x = a[t].columns[c];
      const Column& y = b[t].columns[c];
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.texts, y.texts) << x.name;
      ASSERT_EQ(x.numbers.size(), y.numbers.size()) << x.name;
      for (size_t r = 0; r < x.numbers.size(); ++r)
        EXPECT_TRUE(x.numbers[r] == y.numbers[r] || (std::isnan(x.numbers[r]) && std::isnan(y.numbers[r])))
            << x.name << " row " << r;
    }
  }
}

// The bundled database an example runs with: the one its NAME.expected
// names on a line "database FILE", else velquar.dat.
std::string database_of(const std::string& name) {
  const fs::path expected = SOURCE / "examples" / (name + ".expected");
  if (fs::exists(expected)) {
    std::istringstream lines(file_text(expected));
    std::string line;
    const std::string key = "database ";
    while (std::getline(lines, line))
      if (line.rfind(key, 0) == 0) return (SOURCE / "database" / line.substr(key.size())).string();
  }
  return BUNDLED;
}

class LibraryExample : public ::testing::TestWithParam<std::string> {};

TEST_P(LibraryExample, RunGivesTheOutputAndTablesOfTheCommand) {
  const std::string name = GetParam();
  Scratch scratch;
  scratch.write(name + ".inp", file_text(SOURCE / "examples" / (name + ".inp")));
  const std::string database = database_of(name);
  RunResult command = scratch.run({name + ".inp", name + ".out", database});
  ASSERT_EQ(command.exit_code, 0) << command.screen;

  const Database db = Database::from_file(database);
  in_folder here(scratch.dir());
  Results r = run_file(name + ".inp", db);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.output, scratch.read(name + ".out"));
  ASSERT_FALSE(r.tables.empty());
  std::vector<Table> written;
  std::vector<std::string> names;
  for (const Table& t : r.tables)
    if (std::find(names.begin(), names.end(), t.file_name) == names.end()) names.push_back(t.file_name);
  for (const std::string& file : names) {
    ASSERT_TRUE(scratch.exists(file)) << file;
    parse_tables(file, scratch.read(file), written);
  }
  expect_same_tables(r.tables, written);
}

INSTANTIATE_TEST_SUITE_P(Examples, LibraryExample, ::testing::ValuesIn(example_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

const char* CALCITE_WATER = R"(SOLUTION 1
  temp 25
  pH 7 charge
  Ca 2
  C(4) 4 as HCO3
EQUILIBRIUM_PHASES 1
  Calcite 0 0
SELECTED_OUTPUT
  -totals Ca C(4)
  -saturation_indices Calcite
END
)";

TEST(Library, RunWritesNoFileAndGivesTypedColumns) {
  Scratch scratch;
  in_folder here(scratch.dir());
  Results r = run(CALCITE_WATER, Database::from_file(BUNDLED));
  EXPECT_TRUE(fs::is_empty(scratch.dir()));
  const Table* t = r.table("selected.out");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows(), 2u);  // the initial solution and the reaction
  EXPECT_FALSE((*t)["state"].is_number());
  EXPECT_EQ((*t)["state"].texts[1], "react");
  EXPECT_NEAR((*t)["si_Calcite"].numbers[1], 0.0, 1e-6);
  EXPECT_GT((*t)["Ca"].numbers[0], 0.0);
  EXPECT_THROW((*t)["nothing"], Error);
  EXPECT_TRUE(r.log.empty());
  EXPECT_NE(r.output.find("Beginning of batch-reaction calculations."), std::string::npos);
}

TEST(Library, RunWithFilesWritesWhatTheCommandWrites) {
  Scratch scratch;
  scratch.write("c.inp", CALCITE_WATER);
  RunResult command = scratch.run({"c.inp", "c.out", BUNDLED});
  ASSERT_EQ(command.exit_code, 0);
  const std::string out = scratch.read("c.out"), sel = scratch.read("selected.out");
  fs::remove(scratch.dir() / "c.out");
  fs::remove(scratch.dir() / "selected.out");
  ASSERT_TRUE(fs::remove(scratch.dir() / "c.log"));
  in_folder here(scratch.dir());
  Options o;
  o.write_files = true;
  run_file("c.inp", Database::from_file(BUNDLED), o);
  EXPECT_EQ(scratch.read("c.out"), out);
  EXPECT_EQ(scratch.read("selected.out"), sel);
  EXPECT_TRUE(scratch.exists("c.log"));
}

TEST(Library, BadInputRaisesTheMessagesAndLinesTheCommandShows) {
  const std::string input = "SOLUTION 1\n  pH 7\n  Ca 1 mmol/kgw\n  -water -1\nEQUILIBRIUM_PHASES 1\n  Nowhereite 0 1\nEND\n";
  Scratch scratch;
  scratch.write("bad.inp", input);
  RunResult command = scratch.run({"bad.inp", "bad.out", BUNDLED});
  ASSERT_EQ(command.exit_code, 1);
  std::vector<std::string> shown;
  std::istringstream lines(command.screen);
  for (std::string line; std::getline(lines, line);)
    if (line.find("ERROR: ") != std::string::npos) shown.push_back(line);
  ASSERT_GE(shown.size(), 2u);

  Options o;
  o.input_name = "bad.inp";
  try {
    run(input, Database::from_file(BUNDLED), o);
    FAIL() << "no error raised";
  } catch (const Error& e) {
    std::string joined;
    for (const std::string& s : shown) joined += (joined.empty() ? "" : "\n") + s;
    EXPECT_EQ(std::string(e.what()), joined);
    ASSERT_FALSE(e.messages().empty());
    EXPECT_EQ(e.messages().front().file, "bad.inp");
    EXPECT_EQ(e.messages().front().line, 4);
    EXPECT_EQ(e.kind(), Error::Kind::input);
  }
  o.raise = false;
  Results r = run(input, Database::from_file(BUNDLED), o);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.stop_reason, "Calculations terminating due to input errors.");
  EXPECT_EQ(r.stop_kind, Error::Kind::input);
}

TEST(Library, ACalculationThatFailsIsNotAnInputError) {
  Options o;
  o.raise = false;
  Results r = run("SOLUTION 1\n  pH 7 charge\n  Na 100000\nEND\n", Database::from_file(BUNDLED), o);
  ASSERT_TRUE(r.stopped);
  EXPECT_EQ(r.stop_kind, Error::Kind::calculation) << r.stop_reason;
}

TEST(Library, AWarningAfterReadingNamesTheLineItConcerns) {
  Options o;
  o.input_name = "w.inp";
  Results r = run("TITLE t\nSOLUTION 3\n  Ca 1\n  Unobtainium 1\nEND\n", Database::from_file(BUNDLED), o);
  ASSERT_FALSE(r.messages.empty());
  const Message& m = r.messages.front();
  EXPECT_EQ(m.severity, Message::Severity::warning);
  EXPECT_EQ(m.file, "w.inp");
  EXPECT_EQ(m.line, 4);  // the concentration's line
  EXPECT_EQ(m.text.rfind("Could not find element in database, Unobtainium.", 0), 0u) << m.text;
}

TEST(Library, AFaultyDatabaseRaisesWhenLoaded) {
  try {
    Database::from_text("SOLUTION_MASTER_SPECIES\nCa Ca+2 0 Ca\n", "bad.dat");
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("ERROR: "), std::string::npos);
  }
  EXPECT_THROW(Database::from_file("/nonexistent/velquar.dat"), Error);
}

TEST(LibraryConcurrent, TwoThreadsRunOverOneDatabase) {
  const Database db = Database::from_file(BUNDLED);
  const std::string expected = run(CALCITE_WATER, db).output;
  std::string a, b;
  std::thread first([&] {
    for (int i = 0; i < 3; ++i) a = run(CALCITE_WATER, db).output;
  });
  std::thread second([&] {
    for (int i = 0; i < 3; ++i) b = run(CALCITE_WATER, db).output;
  });
  first.join();
  second.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

}  // namespace
}  // namespace velquar::testing
