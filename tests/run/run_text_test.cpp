// A whole input run from texts, as a program that embeds the calculations
// runs it: the output comes back as text and no file is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "program/program.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Runs the test in an empty folder of its own and lists what it left there.
class RunText : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch.dir());
  }
  void TearDown() override { std::filesystem::current_path(home_); }
  std::vector<std::string> files_left() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch.dir())) names.push_back(e.path().filename());
    return names;
  }
  Scratch scratch;

 private:
  std::filesystem::path home_;
};

TEST_F(RunText, AWholeInputGivenAsTextGivesItsOutputAndWritesNoFile) {
  velquar::Run run;
  const std::string output = run_text(run,
                                      "TITLE text run\nSOLUTION 1\n pH 7 charge\n Ca 1\n Cl 2\n"
                                      "EQUILIBRIUM_PHASES 1\n Calcite 0 10\nSAVE solution 2\nEND\n"
                                      "USE solution 2\nREACTION_TEMPERATURE\n 50\nEND\n",
                                      read_case("test.dat"));
  EXPECT_NE(output.find("Initial solution 1."), std::string::npos);
  EXPECT_NE(output.find("Beginning of batch-reaction calculations."), std::string::npos);
  EXPECT_NE(output.find("Calcite"), std::string::npos);
  EXPECT_NE(output.find("End of run."), std::string::npos);
  EXPECT_EQ(files_left(), std::vector<std::string>{});
  // The second simulation used what the first saved.
  ASSERT_NE(run.entities.solutions.find(2), nullptr);
}

TEST_F(RunText, AFatalErrorCarriesItsMessageAndWritesNoFile) {
  velquar::Run run;
  try {
    run_text(run, "SOLUTION 1\n pH 7\n Xx 1\nEQUILIBRIUM_PHASES\n Unobtainium 0 1\nEND\n", read_case("test.dat"));
    FAIL() << "the run went on";
  } catch (const Fatal& e) {
    EXPECT_STREQ(e.what(), "Calculations terminating due to input errors.");
  }
  EXPECT_EQ(files_left(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velquar::testing
