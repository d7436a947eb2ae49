// The velquar command end to end: files, headings, messages, exit codes.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search moves on by one character after a hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty part would match at each position and give text.size() + 1.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// googletest builds a new Program for each test, so tests do not share s. SetUp runs before the
// test body, which may therefore overwrite velquar.dat.
class Program : public ::testing::Test {
 protected:
  void SetUp() override { s.write("velquar.dat", tiny_database()); }
  Scratch s;
};

TEST_F(Program, EmptyInputGivesTheThreeHeadingsAndExitZero) {
  s.write("in", "");
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  std::string out = s.read("in.out");
  EXPECT_TRUE(contains(out, "   Input file: in\n  Output file: in.out\nDatabase file: velquar.dat\n\n"));
  EXPECT_TRUE(contains(out, "------------------\nReading data base.\n------------------\n\n"));
  EXPECT_TRUE(contains(out, "Reading input data for simulation 1.\n"));
  EXPECT_TRUE(contains(out, "-----------\nEnd of run.\n-----------\n\n"));
  EXPECT_FALSE(contains(out, "simulation 2."));
  EXPECT_TRUE(s.exists("in.log"));
  EXPECT_TRUE(contains(r.screen, "* VELQUAR-2.3 *"));
  EXPECT_TRUE(contains(r.screen, "Input file: in\n\nOutput file: in.out\n\nDatabase file: velquar.dat\n\n"));
  EXPECT_TRUE(r.screen.ends_with("\nEnd of Run.\n0 warnings, 0 errors.\n")) << r.screen;
}

TEST_F(Program, BannerIsUtf8BoxOfFortySixColumns) {
  s.write("in", "");
  RunResult r = s.run({"in"});
  const std::string top = std::string(14, ' ') + "\u2588";
  std::string upper;
  // The block character takes several bytes in UTF-8, so std::string(44, c) could not build the
  // row. With a corner on each side it is 1 + 44 + 1 = 46 columns wide; the title row fills the
  // same 44 with 15 spaces, 15 characters of text and 14 spaces.
  for (int i = 0; i < 44; ++i) upper += "\u2580";
  EXPECT_TRUE(contains(r.screen, top + upper + "\u2588\n"));
  EXPECT_TRUE(contains(r.screen, std::string(14, ' ') + "\u2551" + std::string(15, ' ') +
                                     "* VELQUAR-2.3 *" + std::string(14, ' ') + "\u2551\n"));
  EXPECT_TRUE(contains(r.screen, "\u2551      A hydrogeochemical transport model    \u2551\n"));
}

TEST_F(Program, OutputNameFollowsTheArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* output;
  };
  std::filesystem::create_directory(s.dir() / "sub");
  // Without a second argument the file name is cut at its first dot and .out is added: a.b.c gives
  // a.out, not a.b.out, and the directory in sub/x.inp is kept. A second argument is used as it
  // stands.
  const Case cases[] = {
      {{"in"}, "in.out"},
      {{"in.txt", "out"}, "out"},
      {{"a.b.c"}, "a.out"},
      {{"sub/x.inp"}, "sub/x.out"},
  };
  for (const Case& c : cases) {
    s.write(c.args[0], "");
    RunResult r = s.run(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.output << r.screen;
    EXPECT_TRUE(s.exists(c.output)) << c.output;
    EXPECT_TRUE(contains(r.screen, std::string("Output file: ") + c.output + "\n")) << c.output;
  }
}

// Standard input is no terminal: nobody is asked for another name.
TEST_F(Program, MissingInputWithoutAConsoleStopsAtOnce) {
  RunResult r = s.run({"missing.inp"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.screen.ends_with("\nERROR: Can't open file, missing.inp.\nStopping.\n0 warnings, 1 error.\n"))
      << r.screen;
  EXPECT_EQ(r.console, "");
}

TEST_F(Program, DatabaseLineAndEnvironmentChooseTheDatabase) {
  // These files have the same content as velquar.dat, so only the name printed on the screen tells
  // which database was chosen.
  s.write("other.dat", tiny_database());
  s.write("env.dat", tiny_database());
  s.write("in", "DATABASE other.dat\nEND\n");
  // The database argument names a file that exists, yet the DATABASE line wins over it.
  RunResult r = s.run({"in", "out", "velquar.dat"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.screen, "WARNING: Database file from DATABASE keyword is used; command line argument ignored.\n"));
  EXPECT_TRUE(contains(r.screen, "Database file: other.dat\n"));

  s.write("in", "DATABASE\nEND\n");
  // A DATABASE line without a name falls back to the defaults, where the environment variable
  // comes before velquar.dat.
  r = s.run({"in"}, "", {{"VELQUAR_DATABASE", "env.dat"}});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.screen, "WARNING: DATABASE file name is missing; default database will be used.\n"));
  EXPECT_TRUE(contains(r.screen, "Database file: env.dat\n"));

  // A VELQUAR_DATABASE that names no file is said, not passed over in silence.
  s.write("in", "END\n");
  r = s.run({"in"}, "", {{"VELQUAR_DATABASE", "missing.dat"}});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.screen, "WARNING: Database file missing.dat named by VELQUAR_DATABASE does not exist; the next "
                                 "default is used.\n"))
      << r.screen;
  EXPECT_TRUE(contains(r.screen, "Database file: velquar.dat\n"));

  // PRINT comes first here, so the DATABASE line has no effect although other.dat exists.
  s.write("in", "PRINT\nDATABASE other.dat\nEND\n");
  r = s.run({"in"});
  EXPECT_TRUE(contains(r.screen, "Database file: velquar.dat\n"));
  EXPECT_TRUE(contains(r.screen, "WARNING: DATABASE keyword ignored; DATABASE must be the first keyword in the input file.\n"));
}

TEST_F(Program, HeadingsAndStatusSwitches) {
  // The first heading is already written when the switches are read, so they show from simulation
  // 2 on. The final line on the screen is not subject to -status.
  s.write("in", "PRINT\n -headings false\n -status false\nEND\nTITLE x\nstray line\nEND\n");
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 0);
  std::string out = s.read("in.out");
  EXPECT_TRUE(contains(out, "Reading input data for simulation 1."));
  EXPECT_FALSE(contains(out, "simulation 2."));
  EXPECT_FALSE(contains(out, "End of run."));
  EXPECT_TRUE(contains(out, "\t headings false\n"));
  EXPECT_FALSE(contains(r.screen, "Done."));
  EXPECT_TRUE(contains(r.screen, "\nEnd of Run.\n"));
}

// On a screen that is no terminal (a file, a pipe) the progress line is not
// redrawn: a run shorter than the interval of its plain lines writes none,
// and its output file does not depend on the clock. On a terminal: see
// screen_test.cpp.
TEST_F(Program, StatusLineOfManyStepsOnAFileIsNotDrawn) {
  s.write("in", "SOLUTION 1\nREACTION 1\n H2O 1\n 0.1 mol in 2000 steps\nPRINT\n -reset false\nEND\n");
  RunResult r = s.run({"in", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  ASSERT_LT(r.seconds, 5);
  const std::string first = s.read("out");
  EXPECT_EQ(r.screen.find('\b'), std::string::npos);
  EXPECT_EQ(r.screen.find('\r'), std::string::npos);
  EXPECT_FALSE(contains(r.screen, "Reaction step"));
  EXPECT_FALSE(contains(r.screen, "Done."));
  r = s.run({"in", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(s.read("out"), first);
}

TEST_F(Program, DataOutsideBlocksIsWarnedAndEofKeywordEndsASimulation) {
  // EOF closes simulation 1 and END closes simulation 2, each with one stray line before any
  // keyword, hence two warnings. The heading of simulation 3 is printed before the end of the file
  // is noticed.
  s.write("in", "stray text\nPRINT\nEOF\nanother stray\nEND\n");
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 0);
  std::string out = s.read("in.out");
  EXPECT_EQ(count(out, "WARNING: Unknown input, no keyword has been specified."), 2u) << out;
  EXPECT_TRUE(contains(out, "Reading input data for simulation 3."));
  EXPECT_FALSE(contains(out, "simulation 4."));
}

TEST_F(Program, InputErrorsAreListedThenTheRunStops) {
  s.write("in", "PRINT\n -nosuch 1\n -species\nKNOBS\n -bad\n -iterations\nEND\nPRINT\nEND\n");
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 1);
  std::string out = s.read("in.out");
  // Each unknown option is reported once, by the line reader.
  EXPECT_EQ(count(out, "ERROR: Unknown option.\n"), 2u);
  EXPECT_FALSE(contains(out, "ERROR: Unknown input in PRINT keyword.\n"));
  EXPECT_FALSE(contains(out, "ERROR: Unknown input in KNOBS keyword.\n"));
  EXPECT_TRUE(contains(out, "ERROR: Calculations terminating due to input errors.\nStopping.\n"));
  EXPECT_FALSE(contains(out, "simulation 2."));
  EXPECT_TRUE(contains(s.read("in.log"), "Calculations terminating due to input errors.\n"));
}

TEST_F(Program, FaultyDatabaseStopsWithEveryFaultListed) {
  std::string db = tiny_database();
  db.replace(db.find("END"), 3,
             "SOLUTION_SPECIES\nH+ + OH- = H2O2\nH+ + OH- = = H2O\nPHASES\nIce\n  H2O = H2O\n  -log_k x\nEND\n");
  s.write("bad.dat", db);
  s.write("in", "PRINT\nEND\n");
  RunResult r = s.run({"in", "in.out", "bad.dat"});
  EXPECT_EQ(r.exit_code, 1);
  std::string out = s.read("in.out");
  EXPECT_TRUE(contains(out, "ERROR: Parsing equation.\nERROR: H+ + OH- = = H2O\n")) << out;
  EXPECT_TRUE(contains(out, "ERROR: Expecting log k.\n"));
  EXPECT_TRUE(contains(out, "ERROR: Equation for species H2O2 does not balance.\n"));
  EXPECT_TRUE(contains(out, "ERROR: Calculations terminating due to input errors.\nStopping.\n"));
  EXPECT_TRUE(contains(r.screen, "ERROR: Calculations terminating due to input errors.\nStopping.\n"));
  EXPECT_TRUE(contains(s.read("in.log"), "Calculations terminating due to input errors.\n"));
}

TEST_F(Program, EveryFaultOfTheDatabaseStopsTheRunAfterItsFirstSimulationIsRead) {
  struct Case {
    const char* block;
    const char* message;
  };
  const Case cases[] = {
      {"SOLUTION_SPECIES\nNa+ = Na+\n    -bogus 1\n", "ERROR: Unknown option.\n"},
      {"SOLUTION_SPECIES\nH2O = OH- + H+\n    -log_k abc\n", "ERROR: Expecting log k.\n"},
      {"SOLUTION_SPECIES\nNa+ + Cl- = = NaCl\n", "ERROR: Parsing equation.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    std::string db = read_case("test.dat");
    // rfind picks the last END, so the faulty block comes after everything else in the database.
    db.replace(db.rfind("END"), 3, std::string(c.block) + "END");
    s.write("bad.dat", db);
    // With a simulation to read, and with an input of none.
    for (const char* input : {"SOLUTION 1\n pH 7\n Na 1\n Cl 1 charge\nEND\n", ""}) {
      // An empty input ends with exit code 0 when the database is good, so the second pass shows
      // that the fault in the database alone stops the run.
      s.write("in", input);
      RunResult r = s.run({"in", "in.out", "bad.dat"});
      EXPECT_EQ(r.exit_code, 1);
      std::string out = s.read("in.out");
      EXPECT_TRUE(contains(out, c.message)) << out;
      EXPECT_TRUE(contains(out, "ERROR: Calculations terminating due to input errors.\nStopping.\n")) << out;
      // This heading would mean that a calculation had begun in spite of the faults.
      EXPECT_FALSE(contains(out, "Initial solution 1.")) << out;
    }
  }
}

TEST_F(Program, ScreenMessagesOfTheReadingNameFileAndLine) {
  std::string db = tiny_database();
  db.replace(db.rfind("END"), 3, "SOLUTION_SPECIES\nH2O = OH- + H+\n    -log_k abc\nEND");
  s.write("bad.dat", db);
  s.write("in", "SOLUTION 1\n pH 7\n\n -bogus 3; Ca 1\nEND\n");
  RunResult r = s.run({"in", "in.out", "bad.dat"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.screen, "\nin:4: ERROR: Unknown option.\n")) << r.screen;
  const size_t log_k_line = std::count(db.begin(), db.begin() + static_cast<long>(db.find("-log_k abc")), '\n') + 1;
  EXPECT_TRUE(contains(r.screen, "bad.dat:" + std::to_string(log_k_line) + ": ERROR: Expecting log k.\n")) << r.screen;
  // The output file keeps the messages as they are; the stop names no line.
  std::string out = s.read("in.out");
  EXPECT_TRUE(contains(out, "\nERROR: Unknown option.\n"));
  EXPECT_FALSE(contains(out, "in:4:"));
  // The newline directly before ERROR shows that no file name or line number precedes the final
  // message.
  EXPECT_TRUE(contains(r.screen, "\nERROR: Calculations terminating due to input errors.\n")) << r.screen;
}

TEST_F(Program, ScreenMessagesOfUnknownNamesOfferTheNearestKnownOne) {
  // The nearest names have to exist to be offered, so the larger database replaces the one from
  // SetUp.
  s.write("velquar.dat", read_case("test.dat"));
  s.write("in",
          "SOLUTON 1\nSOLUTION 1\n pH 7\n -tempp 20\n Ca 1 Calcit 0\n Cl 2 charge\n Nq 1\n"
          " EQUILIBIRUM_PHASES 1\nEND\n");
  RunResult r = s.run({"in"});
  EXPECT_EQ(r.exit_code, 1);
  // The misspelt EQUILIBIRUM_PHASES is not recognised as a keyword, so it is read as one more
  // concentration line of the solution. That is why its message speaks of a concentration, while
  // the hint still offers the keyword.
  for (const char* hint : {"no keyword has been specified. (did you mean SOLUTION?)\n", "Unknown option. (did you mean -temp?)\n",
                           "Concentration is set to zero. (did you mean Na?)\n",
                           "Concentration is set to zero. (did you mean EQUILIBRIUM_PHASES?)\n"})
    EXPECT_TRUE(contains(r.screen, hint)) << hint << "\n" << r.screen;
  EXPECT_FALSE(contains(s.read("in.out"), "did you mean"));
  // A phase, in a calculation.
  s.write("in", "SOLUTION 1\n pH 7\n Ca 1 Calcit 0\n Cl 2 charge\nEND\n");
  r = s.run({"in"});
  EXPECT_TRUE(contains(r.screen, "ERROR: Expected a mineral name, Calcit. (did you mean Calcite?)\n")) << r.screen;
}

TEST_F(Program, HostileInputNeverCrashes) {
  std::string binary;
  // 37 is odd and so has no common factor with 256: any 256 steps in a row pass through each byte
  // value once, beginning 0, 37, 74. The 4096 bytes make 16 such rounds.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) % 256));
  // The text with zero bytes needs its length given, as the string would otherwise end at the
  // first of them. The 20 covers its 19 characters and the closing zero of the literal.
  const std::string inputs[] = {
      binary,
      std::string(5 * 1024 * 1024, 'a') + "\n",
      "PRINT\n -species false",  // no final newline
      std::string("PRINT\n\0\0\0 -species\n", 20),
      std::string(100000, '\\') + "\n",
      std::string(100000, ';'),
  };
  for (const std::string& text : inputs) {
    s.write("in", text);
    RunResult r = s.run({"in"});
    // Whether an input is accepted or refused does not matter here; any other exit code fails the
    // test.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << r.screen.substr(0, 500);
  }
}

TEST_F(Program, UnreadableInputIsReported) {
  std::filesystem::create_directory(s.dir() / "adir");
  RunResult r = s.run({"adir"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.screen, "ERROR: Can't open file, adir.\nStopping.\n")) << r.screen;
}

TEST_F(Program, ScreenStreamCanBeAFile) {
  s.write("in", "");
  // The fourth argument takes over what would go to the screen, so r.screen has to stay completely
  // empty.
  RunResult r = s.run({"in", "out", "velquar.dat", "screen.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.screen.empty()) << r.screen;
  EXPECT_TRUE(contains(s.read("screen.txt"), "\nEnd of Run.\n"));
}

TEST_F(Program, HelpAndVersion) {
  RunResult r = s.run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.console, "Usage: velquar [OPTION]... [INPUT [OUTPUT [DATABASE [SCREEN]]]]"));
  EXPECT_TRUE(contains(r.console, "VELQUAR_DATABASE"));
  EXPECT_TRUE(contains(r.console, "the database that ships with the"));
  EXPECT_EQ(s.run({"-h"}).console, r.console);
  r = s.run({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.console, "velquar 2.3"));
}

}  // namespace
}  // namespace velquar::testing
