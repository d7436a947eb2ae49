// PRINT, KNOBS and SELECTED_OUTPUT blocks read into the run's settings.
#include <gtest/gtest.h>

#include "input/line_reader.h"
#include "input/simulation_input.h"
#include "inverse/inverse.h"
#include "program/reading.h"
#include "run/run.h"
#include "support/velquar_run.h"

namespace velquar {
namespace {

class SettingsBlocks : public ::testing::Test {
 protected:
  // Reads one simulation of `text` in the scratch folder (selected.out is
  // opened there).
  void read(const std::string& text) {
    scratch_.write("in.txt", text);
    input_ = Stream::open((scratch_.dir() / "in.txt").string(), "r");
    run_.driver.output_stream = Stream::open((scratch_.dir() / "out.txt").string(), "w");
    reader_.read_stream = &input_;
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.dir());
    read_simulation_input(reading_);
    std::filesystem::current_path(cwd_);
  }
  std::string output() {
    run_.driver.output_stream.flush();
    return scratch_.read("out.txt");
  }
  static std::vector<std::string> names(const std::vector<punch_item>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.name);
    return out;
  }
  testing::Scratch scratch_;
  velquar::Run run_;
  LineReader reader_{run_.driver, run_.settings};
  reading_context reading_ = make_reading_context(run_, reader_);
  Stream input_;
  std::filesystem::path cwd_;
};

TEST_F(SettingsBlocks, PrintResetLeavesTheUntouchedSwitches) {
  read("PRINT\n -reset false\n -species true\n -sel false\n");
  const print_flags& p = run_.settings.print;
  EXPECT_TRUE(p.species);
  // -reset false clears these together. species is true again because its own line comes after the
  // reset.
  EXPECT_FALSE(p.saturation_indices || p.totals || p.headings || p.use || p.pure_phase);
  EXPECT_FALSE(p.selected_output);  // -sel resolves to selected_output, the first match
  EXPECT_TRUE(p.status && p.echo_input && p.dump && p.user_graph);
  EXPECT_EQ(run_.driver.input_error_count, 0);
}

TEST_F(SettingsBlocks, PrintSynonymsSetTheirField) {
  read("PRINT\n -equilibria f\n -other F\n -inverse_modeling false\n -user_pr no\n -heading 0\n");
  const print_flags& p = run_.settings.print;
  EXPECT_FALSE(p.pure_phase);
  EXPECT_FALSE(p.use);
  EXPECT_FALSE(p.inverse);
  EXPECT_TRUE(p.user_print);  // "no" does not start with F
  EXPECT_TRUE(p.headings);
}

TEST_F(SettingsBlocks, UnknownLinesAreCountedInputErrors) {
  read("PRINT\n -bogus\n stray data\nKNOBS\n 12\n");
  EXPECT_EQ(run_.driver.input_error_count, 3);  // the unknown option counts once
  std::string out = output();
  EXPECT_NE(out.find("ERROR: Unknown option.\nERROR:  -bogus\n\t stray data\nERROR: Unknown input in PRINT keyword.\n"
                     "ERROR:  stray data\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: Unknown input in KNOBS keyword.\nERROR:  12\n"), std::string::npos);
}

TEST_F(SettingsBlocks, KnobsValuesAndMissingNumbers) {
  read("KNOBS\n -iterations\n -tolerance 1e-12\n -step 50\n -pe_step_size 5\n"
       " -logfile\n -convergence_tolerance 1e-10\n -diagonal_scale true\n -debug_model f\n");
  const knobs& k = run_.settings.knob;
  EXPECT_EQ(k.iterations, 100);
  EXPECT_DOUBLE_EQ(k.tolerance, 1e-12);
  EXPECT_DOUBLE_EQ(k.step_size, 50);
  EXPECT_DOUBLE_EQ(k.pe_step_size, 5);
  // A switch written without a value is turned on.
  EXPECT_TRUE(k.logfile);
  EXPECT_TRUE(k.diagonal_scale);
  EXPECT_FALSE(k.debug_model);
  EXPECT_DOUBLE_EQ(k.convergence_tolerance, 1e-10);
  EXPECT_EQ(run_.driver.input_error_count, 0);
}

TEST_F(SettingsBlocks, KnobsIgnoresNonFiniteNumbers) {
  read("DEBUG\n -iterations 1e400\n -step_size nan\n -tolerance 1e400\n");
  EXPECT_EQ(run_.settings.knob.iterations, 1);  // one integer conversion reads the 1
  // nan is not taken as a number, so step_size stays at 100. 1e400 is beyond the range of a
  // double, and tolerance likewise keeps its value.
  EXPECT_DOUBLE_EQ(run_.settings.knob.step_size, 100);
  EXPECT_DOUBLE_EQ(run_.settings.knob.tolerance, 1e-15);
}

TEST_F(SettingsBlocks, SelectedOutputListsContinueOnDataLines) {
  read("SELECTED_OUTPUT\n -totals Ca Mg\n Na K\n -molalities CO3-2 (H2O) h+\n"
       " -si Calcite\n Gypsum\n -reset false\n -ph true\n");
  const punch_settings& p = run_.settings.punch;
  EXPECT_EQ(names(p.totals), (std::vector<std::string>{"Ca", "Mg", "Na", "K"}));
  // h+ begins with a lower case letter and is dropped with the warning checked below. (H2O) is
  // kept, so an opening parenthesis is accepted as a first character.
  EXPECT_EQ(names(p.molalities), (std::vector<std::string>{"CO3-2", "(H2O)"}));
  EXPECT_EQ(names(p.si), (std::vector<std::string>{"Calcite", "Gypsum"}));
  EXPECT_TRUE(p.ph);
  EXPECT_FALSE(p.sim || p.state || p.soln || p.dist || p.time || p.step || p.pe || p.water);
  // These two lie outside the group that -reset false clears.
  EXPECT_TRUE(p.user_punch && p.inverse);
  EXPECT_TRUE(p.active && p.new_headings);
  EXPECT_NE(output().find("WARNING: Expected species name to begin with upper case letter."),
            std::string::npos);
  EXPECT_TRUE(scratch_.exists("selected.out"));
  EXPECT_EQ(run_.driver.input_error_count, 0);
}

TEST_F(SettingsBlocks, CommasSeparateListWords) {
  read("SELECTED_OUTPUT\n -totals Ca,Na , K,\n -si ,Calcite\n");
  // The comma after K and the one before Calcite add no empty names to the lists.
  EXPECT_EQ(names(run_.settings.punch.totals), (std::vector<std::string>{"Ca", "Na", "K"}));
  EXPECT_EQ(names(run_.settings.punch.si), (std::vector<std::string>{"Calcite"}));
}

TEST_F(SettingsBlocks, SelectedOutputLowerCaseTotalWarnsAndDataFirstIsError) {
  read("SELECTED_OUTPUT\n Ca\n -totals ca\n");
  EXPECT_TRUE(run_.settings.punch.totals.empty());
  // The error comes from the Ca line, which stands before any list option and so has no list to
  // continue. The lower case ca is left out with a warning that is not counted.
  EXPECT_EQ(run_.driver.input_error_count, 1);
  std::string out = output();
  EXPECT_NE(out.find("ERROR: Unknown input in SELECTED_OUTPUT keyword."), std::string::npos);
  EXPECT_NE(out.find("WARNING: Expected element name to begin with upper case letter."),
            std::string::npos);
}

TEST_F(SettingsBlocks, HighPrecisionLowersOnlyLargerTolerances) {
  read("SELECTED_OUTPUT\n -high_precision\n");
  EXPECT_TRUE(run_.settings.punch.high_precision);
  EXPECT_DOUBLE_EQ(run_.settings.knob.convergence_tolerance, 1e-12);
  // A value already below 1e-12 is set by hand, so the second read shows that -high_precision does
  // not raise it.
  run_.settings.knob.convergence_tolerance = 1e-14;
  read("SELECTED_OUTPUT\n -high_precision true\n");
  EXPECT_DOUBLE_EQ(run_.settings.knob.convergence_tolerance, 1e-14);
}

TEST_F(SettingsBlocks, SecondBlockEmptiesListsAndKeepsTheOpenFile) {
  read("SELECTED_OUTPUT\n -file first.sel\n -totals Ca\n -alk true\n");
  EXPECT_TRUE(scratch_.exists("first.sel"));
  // Cleared by hand, so that the true found below must come from the second block.
  run_.settings.punch.new_headings = false;
  read("SELECTED_OUTPUT\n -mu\n");
  const punch_settings& p = run_.settings.punch;
  EXPECT_TRUE(p.totals.empty());
  EXPECT_TRUE(p.new_headings);
  // The lists start empty in a second block but the switches do not: alk is still on from the
  // first one.
  EXPECT_TRUE(p.alk && p.mu);
  EXPECT_EQ(p.file_name, "first.sel");
  EXPECT_FALSE(scratch_.exists("selected.out"));
}

TEST_F(SettingsBlocks, UnwritableFileIsAnInputError) {
  read("SELECTED_OUTPUT\n -file no/such/folder/x.sel\n");
  EXPECT_EQ(run_.driver.input_error_count, 1);
  EXPECT_NE(output().find("ERROR: Can't open file, no/such/folder/x.sel."), std::string::npos);
  // A file that cannot be opened leaves the earlier name in place.
  EXPECT_EQ(run_.settings.punch.file_name, "selected.out");
}

}  // namespace
}  // namespace velquar
