// velquar-mpi --each: a sweep over the ranks writes what serial runs write.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "mpi/mpi_run.h"
#include "mpi/sweep.h"

namespace fs = std::filesystem;
using velquar::testing::mpirun;
using velquar::testing::ProgramResult;
using velquar::testing::run_program_in;
using velquar::testing::TempDir;

namespace {

// Input i: a water at its own pH with calcite, over i + 1 reaction steps
// (so that the inputs differ in size and time), with its own selected output.
std::string input(int i) {
  std::string text = "TITLE input " + std::to_string(i) + "\n";
  text += "SELECTED_OUTPUT\n -file sel_" + std::to_string(i) + ".sel\n -totals Ca C(4)\n -si Calcite\n";
  text += "SOLUTION 1\n temp 15\n pH " + std::to_string(6.0 + 0.1 * i) + "\n Na 1\n Cl 1 charge\n";
  text += "EQUILIBRIUM_PHASES 1\n Calcite 0 10\n";
  text += "REACTION 1\n CO2 1\n " + std::to_string(0.001 * (i + 1)) + " moles in " + std::to_string(i + 1) +
          " steps\nEND\n";
  return text;
}

const char* BAD_INPUT = "SOLUTION 1\n pH 7\nEQUILIBRIUM_PHASES 1\n Unobtainium 0 1\nEND\n";

// Every file of the folder with its text, but the lists.
std::map<std::string, std::string> files_of(const TempDir& d) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(d.path())) {
    const std::string name = e.path().filename().string();
    if (name != "list.txt") files[name] = d.read(name);
  }
  return files;
}

// The summary's row of an input: its status, and the rest of the line
// after the seconds.
std::pair<std::string, std::string> summary_row(const std::string& summary, const std::string& input) {
  const size_t at = summary.find("\n" + input + " ");
  if (at == std::string::npos) return {};
  std::istringstream row(summary.substr(at + 1, summary.find('\n', at + 1) - at - 1));
  std::string name, status, seconds, rest;
  row >> name >> status;
  if (status == "not") row >> seconds;  // "not run"
  row >> seconds;
  std::getline(row >> std::ws, rest);
  return {status == "not" ? "not run" : status, rest};
}

}  // namespace

// 20 inputs, one stopped by an input error, one named with its own output
// and one whose output another input writes already: every file is the file
// of a serial run, and the summary lists each input's end.
TEST(MpiSweep, WritesTheFilesOfSerialRunsAndSummarises) {
  TempDir serial, swept;
  std::string list = "# the sweep\n\n";
  for (TempDir* d : {&serial, &swept}) {
    for (int i = 0; i < 17; ++i) d->write("in" + std::to_string(i) + ".inp", input(i));
    d->write("named.inp", input(17));
    d->write("again.inp", input(18));
    d->write("bad.inp", BAD_INPUT);
  }
  for (int i = 0; i < 17; ++i) list += "in" + std::to_string(i) + ".inp\n";
  list += "named.inp \"named result.txt\"\nbad.inp\nagain.inp in3.out\n";
  swept.write("list.txt", list);

  for (int i = 0; i < 17; ++i) {
    const ProgramResult r = run_program_in(serial.path(), {VELQUAR_EXE, "-q", "-d", VELQUAR_DATABASE,
                                                           "in" + std::to_string(i) + ".inp"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(run_program_in(serial.path(), {VELQUAR_EXE, "-d", VELQUAR_DATABASE, "named.inp", "named result.txt"})
                .exit_code,
            0);
  EXPECT_EQ(run_program_in(serial.path(), {VELQUAR_EXE, "-d", VELQUAR_DATABASE, "bad.inp"}).exit_code, 1);
  const std::map<std::string, std::string> expected = files_of(serial);

  for (int ranks : {1, 3}) {
    SCOPED_TRACE(ranks);
    for (const auto& [name, text] : files_of(swept))
      if (name.ends_with(".out") || name.ends_with(".sel") || name.ends_with(".log") || name.ends_with(".txt"))
        fs::remove(swept.path() / name);
    const ProgramResult r =
        mpirun(swept.path(), ranks, {VELQUAR_MPI_EXE, "--each", "list.txt", "-d", VELQUAR_DATABASE});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::map<std::string, std::string> got = files_of(swept);
    std::set<std::string> names;
    for (const auto& [name, text] : got) names.insert(name);
    for (const auto& [name, text] : expected) {
      ASSERT_TRUE(got.count(name)) << name;
      EXPECT_EQ(got.at(name), text) << name;
      names.erase(name);
    }
    EXPECT_TRUE(names.empty()) << "a file that the serial runs do not write: " << *names.begin();

    // The summary: a row per input, in the list's order.
    const std::string& s = r.out;
    EXPECT_EQ(s.find("input "), 0u) << s;
    EXPECT_LT(s.find("\nin0.inp "), s.find("\nin16.inp ")) << s;
    using row = std::pair<std::string, std::string>;
    EXPECT_EQ(summary_row(s, "in5.inp"), row("0", "")) << s;
    EXPECT_EQ(summary_row(s, "named.inp"), row("0", "")) << s;
    EXPECT_EQ(summary_row(s, "bad.inp"), row("1", "bad.inp:4: ERROR: Phase not found in data base, Unobtainium."))
        << s;
    EXPECT_EQ(summary_row(s, "again.inp"),
              row("not run", "ERROR: again.inp is not run: its output in3.out is the output of in3.inp too."))
        << s;
    EXPECT_NE(s.find("20 inputs, 2 stopped (bad.inp, again.inp); " + std::to_string(ranks) + " rank"),
              std::string::npos)
        << s;
    // The stopped input's whole screen follows on standard error.
    EXPECT_NE(r.err.find("--- the screen of bad.inp ---"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR: Calculations terminating due to input errors."), std::string::npos) << r.err;
  }
}

TEST(MpiSweep, ListLinesAndTheirFaults) {
  std::vector<std::string> errors;
  const auto inputs = velquar::read_sweep_list(
      "# comment\n  a.inp\n\nb.inp  b.txt\r\n\"c d.inp\" \"e f.out\"\n"
      "x y z\n\"open.inp\n- out\n",
      "L", errors);
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].input, "a.inp");
  EXPECT_EQ(inputs[0].output, "");
  EXPECT_EQ(inputs[0].line, 2);
  EXPECT_EQ(inputs[1].output, "b.txt");
  EXPECT_EQ(inputs[2].input, "c d.inp");
  EXPECT_EQ(inputs[2].output, "e f.out");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "L:6: more than an input and its output: x y z");
  EXPECT_EQ(errors[1], "L:7: a quoted name has no closing quote: \"open.inp");
  EXPECT_EQ(errors[2], "L:8: standard input or output ('-') cannot be a file of a sweep: - out");
}

TEST(MpiSweep, ListThatCannotBeReadStopsEveryRank) {
  TempDir d;
  d.write("bad.txt", "a b c\n");
  for (const auto& [list, message] : std::vector<std::pair<std::string, std::string>>{
           {"none.txt", "velquar-mpi: the list none.txt cannot be opened"},
           {"bad.txt", "velquar-mpi: bad.txt:1: more than an input and its output: a b c"}}) {
    const ProgramResult r = mpirun(d.path(), 2, {VELQUAR_MPI_EXE, "--each", list});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}
