// USER_PRINT and USER_PUNCH through the command: where their output goes,
// the switches that turn them off, and BASIC errors that end the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

// Drives the command with generated inputs and checks what BASIC programs leave behind in the
// output file, the selected output and the screen text. Tests join input blocks into one string,
// run_input runs it in its own Scratch and returns the texts, and the assertions then search or
// parse them. No state passes from one run to the next.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct user_run {
  RunResult result;
  std::string output;
  std::string selected;
};

user_run run_input(const std::string& input) {
  Scratch s;
  s.write("velquar.dat", read_case("test.dat"));
  s.write("in", input);
  user_run r;
  r.result = s.run({"in"});
  r.output = s.read("in.out");
  // Captured only under the name sel.out, so an input that wants its selected output checked must
  // use that name; otherwise selected stays empty.
  if (s.exists("sel.out")) r.selected = s.read("sel.out");
  return r;
}

// Has no END, so callers can add blocks to the same simulation and must close it themselves.
constexpr const char* SOLUTION = "SOLUTION 1\n pH 7.5\n Ca 2\n Alkalinity 4\n";

// The lines that a USER_PRINT program wrote after the n-th "User print"
// heading, up to the next heading; empty when there is no such heading.
std::string user_print_block(const std::string& output, int n, size_t* at = nullptr) {
  const std::string title =
      "----------------------------------User print-----------------------------------\n\n";
  size_t begin = 0;
  for (int i = 0; i <= n; ++i) {
    // n counts from 0. Starting one past the last match keeps the search from finding the same
    // heading again.
    begin = output.find(title, i == 0 ? 0 : begin + 1);
    if (begin == std::string::npos) return "";
  }
  if (at) *at = begin;
  size_t text = begin + title.size();
  // The + 1 keeps the newline before the next heading. With no heading after the block, npos + 1
  // wraps to 0 and the length becomes huge, so substr runs to the end of the text.
  return output.substr(text, output.find("\n---", text) + 1 - text);
}

TEST(UserBlocks, UserPrintWritesItsBlockBeforeThePhaseAssemblage) {
  user_run r = run_input(std::string(SOLUTION) +
                         "USER_PRINT\n 10 PRINT \"SI\", SI(\"Calcite\")\n 20 PRINT \"step\", STEP_NO\nEND\n"
                         "USE solution 1\nEQUILIBRIUM_PHASES 1\n Calcite 0 1\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.output;
  // The initial solution, then the batch step at equilibrium with calcite;
  // each block ends with an empty line.
  double si[2] = {NAN, NAN};
  int step[2] = {-1, -1};
  size_t at[2] = {0, 0};
  for (int n = 0; n < 2; ++n) {
    std::string block = user_print_block(r.output, n, &at[n]);
    ASSERT_EQ(std::sscanf(block.c_str(), "SI %lf \nstep %d \n\n", &si[n], &step[n]), 2) << block;
    // White space in the sscanf format matches any amount of it, so the exact ending needs its own
    // check. Two converted values also mean the block is long enough for size() - 3.
    EXPECT_EQ(block.substr(block.size() - 3), " \n\n") << block;
  }
  size_t listed = r.output.find("\tCalcite", r.output.find("Saturation indices"));
  ASSERT_NE(listed, std::string::npos);
  // The tab and "Calcite" take 8 characters, so + 9 also passes the separator, and strtod reads
  // the first number of that row.
  EXPECT_NEAR(si[0], std::strtod(r.output.c_str() + listed + 9, nullptr), 0.005);
  EXPECT_NEAR(si[1], 0, 1e-6);
  EXPECT_EQ(step[0], 0);
  EXPECT_EQ(step[1], 1);
  // Order in a batch step: Using lines, User print, Phase assemblage.
  EXPECT_LT(r.output.find("Using solution 1.", at[0]), at[1]);
  EXPECT_LT(at[1], r.output.find("Phase assemblage", at[1]));
  // Index 2 would be a third block, so an empty result shows that only two were written.
  EXPECT_EQ(user_print_block(r.output, 2), "");
}

TEST(UserBlocks, PrintSwitchTurnsUserPrintOff) {
  user_run r = run_input("PRINT\n -user_print false\nUSER_PRINT\n 10 PRINT \"hello\"\n" + std::string(SOLUTION) + "END\n");
  ASSERT_EQ(r.result.exit_code, 0);
  EXPECT_FALSE(contains(r.output, "User print"));
  // The newline ties the match to the start of a line, so the quoted word inside the program text
  // does not count.
  EXPECT_FALSE(contains(r.output, "\nhello"));
}

// One program fails on an unfinished expression, the other on a jump to a line that does not
// exist. Both must name their own block, in the output file and on the screen.
TEST(UserBlocks, BasicErrorsEndTheRun) {
  struct {
    const char* block;
    const char* message;
  } cases[] = {
      {"USER_PRINT\n 10 PRINT SQRT(\n", "ERROR: Fatal Basic error in USER_PRINT.\nStopping.\n"},
      {"USER_PUNCH\n 10 GOTO 99\n", "ERROR: Fatal Basic error in USER_PUNCH.\nStopping.\n"},
  };
  for (const auto& c : cases) {
    user_run r = run_input(std::string("SELECTED_OUTPUT\n -file sel.out\n") + c.block + SOLUTION + "END\n");
    EXPECT_EQ(r.result.exit_code, 1) << c.block;
    EXPECT_TRUE(contains(r.output, c.message)) << r.output;
    EXPECT_TRUE(contains(r.result.screen, c.message)) << r.result.screen;
  }
}

TEST(UserBlocks, UserPunchAddsItsHeadingsAndFieldsToEveryRow) {
  user_run r = run_input(
      "SELECTED_OUTPUT\n -file sel.out\n -si Calcite\n -totals Ca\n"
      "USER_PUNCH\n -headings SI_calc Ca_mmol step\n"
      " 10 PUNCH SI(\"Calcite\"), TOT(\"Ca\") * 1000\n 20 PUNCH STEP_NO\n" +
      std::string(SOLUTION) + "END\n"
      "USE solution 1\nEQUILIBRIUM_PHASES 1\n Calcite 0 1\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.output;
  // Headings are right-aligned to ten characters inside the quotes, and a tab follows each, even
  // the last. The user headings come after the built-in columns.
  EXPECT_TRUE(contains(r.selected, "\"        Ca\"\t\"si_Calcite\"\t\"   SI_calc\"\t\"   Ca_mmol\"\t\"      step\"\t\n"))
      << r.selected;
  auto rows = read_selected_output(r.selected);
  ASSERT_EQ(rows.size(), 2u) << r.selected;
  for (const auto& row : rows) {
    EXPECT_NEAR(row.at("SI_calc"), row.at("si_Calcite"), 1e-4);
    // The tolerance is relative: a Ca_mmol of 2 may differ from 1000 times Ca by 0.002.
    EXPECT_NEAR(row.at("Ca_mmol"), row.at("Ca") * 1000, 1e-3 * row.at("Ca_mmol"));
  }
  EXPECT_DOUBLE_EQ(rows[0].at("step"), 0);
  EXPECT_DOUBLE_EQ(rows[1].at("step"), 1);
  EXPECT_NEAR(rows[1].at("SI_calc"), 0, 1e-6);  // equilibrium with calcite
}

TEST(UserBlocks, UserPunchSwitchOffLeavesHeadingsAndFieldsOut) {
  user_run r = run_input(
      "SELECTED_OUTPUT\n -file sel.out\n -user_punch false\n"
      "USER_PUNCH\n -headings extra\n 10 PUNCH 42\n" +
      std::string(SOLUTION) + "END\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.output;
  EXPECT_FALSE(contains(r.selected, "extra"));
  EXPECT_FALSE(contains(r.selected, "42"));
}

TEST(UserBlocks, SavedValuesLiveAcrossSimulations) {
  user_run r = run_input(
      "SELECTED_OUTPUT\n -file sel.out\n -reset false\n"
      "USER_PUNCH\n -headings prev_pH\n"
      " 10 IF EXISTS(1) THEN PUNCH GET(1) ELSE PUNCH -1\n 20 PUT(-LA(\"H+\"), 1)\n" +
      std::string(SOLUTION) + "END\n"
      "SOLUTION 2\n pH 8.25\nEND\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.output;
  auto rows = read_selected_output(r.selected);
  ASSERT_EQ(rows.size(), 2u) << r.selected;
  EXPECT_DOUBLE_EQ(rows[0].at("prev_pH"), -1);
  EXPECT_NEAR(rows[1].at("prev_pH"), 7.5, 1e-9);
}

}  // namespace
}  // namespace velquar::testing
