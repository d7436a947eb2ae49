// The cells of a transport or advection shift calculated on several threads
// give the same output file and selected-output file, byte for byte, as on
// one thread.
// (Run in process, so that a thread sanitizer sees the threads.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "program/program.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

struct Files {
  std::string output, selected;
};

Files run_with_threads(const std::string& input, int threads) {
  Scratch s;
  const fs::path selected = s.dir() / "sel";
  std::string text = input;
  text.replace(text.find("@SEL@"), 5, selected.string());
  Run run;
  run.threads = threads;
  Files f;
  f.output = run_text(run, text, file_text(fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat"));
  f.selected = file_text(selected);
  // The echoed input names the scratch folder, which differs from run to run.
  for (size_t at = f.output.find(selected.string()); at != std::string::npos; at = f.output.find(selected.string()))
    f.output.replace(at, selected.string().size(), "@SEL@");
  return f;
}

// Exchange, calcite, a kinetic reactant with its rate, a USER_PUNCH program
// and printed cells; `extra` adds to the RATES program; `stagnant` adds a
// stagnant cell beside every mobile one.
std::string column(const std::string& extra, bool stagnant = false, bool heat = false) {
  return "RATES\nDecay\n-start\n" + extra +
         "20 SAVE 1e-6 * M * TIME\n-end\n"
         "SOLUTION 0\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n" + std::string(heat ? " temp 40\n" : "") +
         "SOLUTION 1-12\n units mmol/kgw\n pH 7.8\n Ca 0.6\n Mg 0.2\n K 0.2\n Alkalinity 1\n Cl 1 charge\n"
         "EXCHANGE 1-12\n -equilibrate 1\n X 0.0011\n"
         "EQUILIBRIUM_PHASES 1-12\n Calcite 0 0.001\n"
         "KINETICS 1-12\nDecay\n -formula NaCl\n -m0 0.001\n"
         "SELECTED_OUTPUT\n -file @SEL@\n -high_precision\n -totals Na Ca Mg K\n -molalities CaX2\n"
         " -equilibrium_phases Calcite\n -kinetics Decay\n"
         "USER_PUNCH\n -headings cell dist\n10 PUNCH CELL_NO, DIST\n"
         "PRINT\n -status false\nEND\n"
         "TRANSPORT\n -cells 12\n -shifts 8\n -lengths 0.1\n -dispersivities 0.02\n -time_step 100\n"
         " -print_cells 2 12\n -print_frequency 4\n" +
         std::string(heat ? " -thermal_diffusion 2 1e-6\n" : "") +
         std::string(stagnant ? " -stagnant 1 1e-3 0.3 0.1\nSOLUTION 14-25\n units mmol/kgw\n K 2\n Cl 2\n" : "") +
         "END\n";
}

TEST(ConcurrentTransport, OneTwoAndEightThreadsWriteTheSameFiles) {
  struct Case {
    std::string rate_lines;
    bool stagnant, heat;
  };
  for (const Case& k : {Case{"", false, false}, Case{"10 PUT(CELL_NO, 1)\n", false, false}, Case{"", true, false},
                        Case{"", false, true}}) {
    const std::string& extra = k.rate_lines;
    const std::string input = column(extra, k.stagnant, k.heat);
    const Files one = run_with_threads(input, 1);
    ASSERT_NE(one.output.find("Transport step   8. Mixrun   1."), std::string::npos);
    ASSERT_NE(one.selected.find("\"trans\""), std::string::npos);
    for (int threads : {2, 8}) {
      const Files many = run_with_threads(input, threads);
      EXPECT_TRUE(many.output == one.output) << threads << " threads, rates with:\n" << extra;
      EXPECT_TRUE(many.selected == one.selected) << threads << " threads, rates with:\n" << extra;
    }
  }
}

TEST(ConcurrentTransport, AdvectionWithMixesAndKineticsWritesTheSameFiles) {
  // Cell 3 reacts a mix of the solutions shifted into cells 2 and 4.
  const std::string input =
      "RATES\nDecay\n-start\n20 SAVE 1e-4 * M * TIME\n-end\n"
      "SOLUTION 0\n units mmol/kgw\n Na 2\n Cl 2\nSOLUTION 1-9\n units mmol/kgw\n Ca 1\n Cl 2\n"
      "EXCHANGE 1-9\n -equilibrate 1\n X 0.001\nKINETICS 1-9\nDecay\n -formula NaCl\n -m0 0.001\n"
      "MIX 3\n 2 0.5\n 4 0.5\n"
      "SELECTED_OUTPUT\n -file @SEL@\n -high_precision\n -totals Na Ca\n -kinetics Decay\n"
      "PRINT\n -status false\nEND\nADVECTION\n -cells 9\n -shifts 5\n -time_step 100\n -print_cells 3\nEND\n";
  const Files one = run_with_threads(input, 1);
  ASSERT_NE(one.selected.find("\"advec\""), std::string::npos);
  for (int threads : {2, 8}) {
    const Files many = run_with_threads(input, threads);
    EXPECT_TRUE(many.output == one.output) << threads << " threads";
    EXPECT_TRUE(many.selected == one.selected) << threads << " threads";
  }
}

// A surface with an explicit diffuse layer in every cell: its first sums
// must take nothing from the cell that the thread calculated before.
TEST(ConcurrentTransport, CellsWithADiffuseLayerWriteTheSameFiles) {
  const std::string input =
      "SOLUTION 0\n pH 7 charge\n Ca 1\n Sr 0.2\n C(4) 3\n Na 1\n Cl 1\n"
      "SOLUTION 1-6\n pH 7 charge\n Na 1\n Cl 1\n"
      "SURFACE 1-6\n -equilibrate 1\n -diffuse_layer\n Hfo_wOH 1e-4 600 0.1\n"
      "SELECTED_OUTPUT\n -file @SEL@\n -high_precision\n -totals Ca Sr\n"
      "PRINT\n -status false\nEND\n"
      "TRANSPORT\n -cells 6\n -shifts 6\n -lengths 0.1\n -dispersivities 0.05\n -punch_cells 1-6\nEND\n";
  const Files one = run_with_threads(input, 1);
  ASSERT_NE(one.selected.find("\"trans\""), std::string::npos);
  for (int threads : {2, 4}) {
    const Files many = run_with_threads(input, threads);
    EXPECT_TRUE(many.output == one.output) << threads << " threads";
    EXPECT_TRUE(many.selected == one.selected) << threads << " threads";
  }
}

TEST(ConcurrentTransport, ThreadOptionIsCheckedAndItsResultsMatch) {
  Scratch s;
  s.write("velquar.dat", file_text(fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat"));
  std::string input = column("");
  input.replace(input.find("@SEL@"), 5, "sel");
  s.write("in", input);
  RunResult bad = s.run({"--threads", "0", "in"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.screen.find("--threads needs a whole number from 1 to 256"), std::string::npos);
  RunResult bad_env = s.run({"in"}, "", {{"VELQUAR_THREADS", "many"}});
  EXPECT_EQ(bad_env.exit_code, 1);
  ASSERT_EQ(s.run({"--threads", "1", "in", "one.out"}).exit_code, 0);
  const std::string one = s.read("sel");
  ASSERT_EQ(s.run({"in", "four.out"}, "", {{"VELQUAR_THREADS", "4"}}).exit_code, 0);
  EXPECT_TRUE(s.read("sel") == one);
}

TEST(ConcurrentTransport, CellThatFailsStopsTheRunAlikeOnAnyThreads) {
  // One iteration cannot dissolve the reaction added to each cell in the
  // first shift: the run stops with the message and "in.err.inp", and no row
  // of the failed shift is written.
  const std::string input =
      "SOLUTION 0\n units mmol/kgw\n Na 100\n Cl 100\nSOLUTION 1-4\n units mmol/kgw\n K 1\n Cl 1\n"
      "SELECTED_OUTPUT\n -file sel\n -totals Na\nEND\n"
      "REACTION 1-4\n NaCl 1\n 0.5\nKNOBS\n -iterations 1\n -step_size 2\n -pe_step_size 2\n"
      "TRANSPORT\n -cells 4\n -shifts 3\n -lengths 1\n -disp 0\n -diffc 0\nEND\n";
  std::string first_selected, first_error;
  for (const char* threads : {"1", "4"}) {
    Scratch s;
    s.write("velquar.dat", file_text(fs::path(VELQUAR_TEST_DIR) / ".." / "database" / "velquar.dat"));
    s.write("in", input);
    RunResult r = s.run({"--threads", threads, "in"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(s.read("in.out").find("ERROR: Numerical method failed on all combinations of convergence parameters"),
              std::string::npos);
    ASSERT_TRUE(s.exists("in.err.inp"));
    const std::string selected = s.read("sel");
    EXPECT_EQ(selected.find("\t     1\t"), std::string::npos) << "a row of shift 1:\n" << selected;
    if (first_selected.empty()) {
      first_selected = selected;
      first_error = s.read("in.err.inp");
    } else {
      EXPECT_TRUE(selected == first_selected);
      EXPECT_TRUE(s.read("in.err.inp") == first_error);
    }
  }
}

}  // namespace
}  // namespace velquar::testing
