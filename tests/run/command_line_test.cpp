// The command line as users and their scripts write it: file names and
// options, runs of several inputs, no input ever written over, no prompt
// without a console, the files a run writes, the database it finds.
#include <gtest/gtest.h>

#include <filesystem>

#include "program/files.h"
#include "run/launch.h"
#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// A water whose selected output goes to NAME.sel.
std::string water(const std::string& name) {
  return "SOLUTION 1\n pH 7\n Na 1\n Cl 1 charge\nSELECTED_OUTPUT\n -file " + name + ".sel\n -totals Na\nEND\n";
}

// The last line of the screen counts what the screen shows.
void expect_counts_match(const std::string& screen) {
  const size_t w = count(screen, "WARNING: "), e = count(screen, "ERROR: ");
  const std::string line = std::to_string(w) + (w == 1 ? " warning, " : " warnings, ") + std::to_string(e) +
                           (e == 1 ? " error.\n" : " errors.\n");
  EXPECT_TRUE(screen.ends_with("\n" + line)) << "expected " << line << "at the end of\n" << screen;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { s.write("velquar.dat", read_case("test.dat")); }
  Scratch s;
};

TEST_F(CommandLine, AShellGlobOfInputsWritesOverNoneOfThem) {
  for (const char* n : {"a", "b", "c", "d"}) s.write(std::string(n) + ".inp", water(n));
  // velquar *.inp: the second name would be the output, the third the
  // database, the fourth the screen.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a.inp", "b.inp", "c.inp"}, {"a.inp", "b.inp", "c.inp", "d.inp"},
        {"a.inp", "x.out", "velquar.dat", "d.inp"}}) {
    RunResult r = s.run(args);
    EXPECT_EQ(r.exit_code, 1) << args.size();
    for (const char* n : {"b", "c", "d"}) EXPECT_EQ(s.read(std::string(n) + ".inp"), water(n)) << n;
    EXPECT_TRUE(contains(r.screen, "begins with the keyword SOLUTION, as an input or a database does")) << r.screen;
  }
  RunResult r = s.run({"a.inp", "b.inp", "c.inp"});
  EXPECT_TRUE(contains(r.screen, "ERROR: Output file b.inp is not written: it begins with the keyword SOLUTION, as an "
                                 "input or a database does. To run several inputs one after another: velquar --each "
                                 "FILE...\nStopping.\n"))
      << r.screen;
  r = s.run({"a.inp", "b.inp", "c.inp", "d.inp", "e.inp"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(contains(r.screen, "velquar: 5 file names are too many")) << r.screen;
}

TEST_F(CommandLine, NoOutputLogOrScreenIsAFileThatIsRead) {
  const std::string notes = "\xEF\xBB\xBF# my notes; kept\n\n  title of a test\nSOLUTION 1\n";
  struct Case {
    std::vector<std::string> args;
    const char* kept;  // the file that must be left as it is
  };
  const Case cases[] = {
      {{"x.out"}, "x.out"},                      // the default output of x.out is x.out
      {{"in.inp", "./in.inp"}, "in.inp"},        // the input under another name
      {{"in.inp", "-o", "db.dat"}, "db.dat"},    // a database
      {{"in.inp", "notes.txt"}, "notes.txt"},    // a keyword after a mark, comments and blank lines
      {{"in.inp", "--log", "in.inp"}, "in.inp"},
      {{"in.inp", "-d", "db.dat", "--screen", "db.dat"}, "db.dat"},
      {{"--each", "a.inp", "a.out"}, "a.out"},   // an input of --each is the output of another
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    s.write("x.out", water("x"));
    s.write("in.inp", water("in"));
    s.write("a.inp", water("a"));
    s.write("a.out", water("ao"));
    s.write("db.dat", read_case("test.dat"));
    s.write("notes.txt", notes);
    const std::string before = s.read(c.kept);
    RunResult r = s.run(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.screen;
    EXPECT_EQ(s.read(c.kept), before);
    EXPECT_TRUE(contains(r.screen, "is not written: it ")) << r.screen;
  }
  // An output of an earlier run is written over.
  s.write("in.inp", water("in"));
  ASSERT_EQ(s.run({"in.inp"}).exit_code, 0);
  ASSERT_EQ(s.run({"in.inp"}).exit_code, 0);
}

TEST_F(CommandLine, EachRunsEveryInputWithFilesNamedAfterIt) {
  s.write("a.inp", water("a"));
  s.write("b.inp", "SOLUTION 1\n -bogus 1\nEND\n");
  s.write("c.txt", water("c"));
  RunResult r = s.run({"--each", "a.inp", "b.inp", "c.txt"});
  EXPECT_EQ(r.exit_code, 1);
  for (const char* f : {"a.out", "a.log", "a.sel", "b.out", "b.log", "c.out", "c.log", "c.sel"})
    EXPECT_TRUE(s.exists(f)) << f;
  EXPECT_TRUE(contains(s.read("c.out"), "   Input file: c.txt\n  Output file: c.out\n"));
  EXPECT_TRUE(contains(s.read("b.out"), "ERROR: Unknown option.\n"));
  EXPECT_EQ(count(r.screen, "* VELQUAR-2.3 *"), 1u);
  EXPECT_TRUE(r.screen.ends_with("\n3 inputs, 1 stopped (b.inp); 0 warnings, 3 errors.\n")) << r.screen;

  r = s.run({"--each", "a.inp", "c.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.screen.ends_with("\n2 inputs, every one run to its end; 0 warnings, 0 errors.\n")) << r.screen;

  // Two inputs with one output name: the second is not run.
  s.write("a.txt", water("at"));
  r = s.run({"--each", "a.inp", "a.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.screen, "ERROR: a.txt is not run: its output a.out is the output of a.inp too.\n")) << r.screen;
  EXPECT_TRUE(contains(s.read("a.out"), "Input file: a.inp\n"));
  EXPECT_FALSE(s.exists("at.sel"));

  for (const std::vector<std::string>& misuse : {std::vector<std::string>{"--each"}, {"--each", "-o", "x", "a.inp"},
                                                 {"--each", "--log", "x", "a.inp"}, {"--each", "a.inp", "-"}})
    EXPECT_EQ(s.run(misuse).exit_code, 2) << misuse.back();
}

TEST_F(CommandLine, UnknownOptionsAndMisusesAreUsageErrors) {
  s.write("in", water("in"));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--foo", "in"}, "velquar: unknown option --foo\n"},
      {{"-v", "in"}, "velquar: unknown option -v\n"},
      {{"in", "-qx"}, "velquar: unknown option -qx\n"},
      {{"in", "--quiet=yes"}, "velquar: option --quiet takes no value\n"},
      {{"in", "--output"}, "velquar: option --output needs a file name\n"},
      {{"in", "-d", "-"}, "velquar: option -d needs a file name"},
      {{"in", "a.out", "-o", "b.out"}, "velquar: the output file is given twice: a.out, and -o b.out\n"},
      {{"-o", "x.out"}, "velquar: the input file is missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = s.run(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.screen.starts_with(c.message)) << r.screen;
    EXPECT_TRUE(contains(r.screen, "\nUsage: velquar [OPTION]... [INPUT [OUTPUT [DATABASE [SCREEN]]]]\n"));
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(s.exists("in.out"));
  }
  for (const char* word : {"--foo", "-v", "-qx"}) EXPECT_FALSE(s.exists(word)) << word;
  // "--" ends the options: a file may begin with "-".
  s.write("-odd.inp", water("odd"));
  RunResult r = s.run({"--", "-odd.inp"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(s.exists("-odd.out"));
}

// Standard input a pipe that never ends (a script's): nothing may wait for
// an answer.
TEST_F(CommandLine, WithoutAConsoleNothingIsAskedAndNothingWaits) {
  s.write("in", water("in"));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {{"missing.inp"}, 1, "ERROR: Can't open file, missing.inp.\nStopping.\n"},
      {{"in", "in.out", "nosuch.dat"}, 1, "ERROR: Can't open file, nosuch.dat.\nStopping.\n"},
      {{"in", "nofolder/in.out"}, 1, "ERROR: Error opening file, nofolder/in.out.\nStopping.\n"},
      {{}, 2, "velquar: no input file given (standard input is not a terminal to ask for one)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Launch how;
    how.args = c.args;
    how.input = Launch::Input::open_pipe;
    how.timeout_seconds = 30;
    Launched r = launch(s.dir(), how);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(contains(r.screen, c.message)) << r.screen;
    EXPECT_EQ(r.console, "");
  }
}

TEST_F(CommandLine, NamedOptionsGiveEveryFile) {
  s.write("in.inp", water("in"));
  s.write("db.dat", read_case("test.dat"));
  RunResult r = s.run({"-o", "res.txt", "-d", "db.dat", "--screen", "scr.txt", "--log", "my.log", "in.inp"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(r.screen, "");
  EXPECT_TRUE(contains(s.read("res.txt"), "   Input file: in.inp\n  Output file: res.txt\nDatabase file: db.dat\n"));
  EXPECT_TRUE(s.read("scr.txt").ends_with("\nEnd of Run.\n0 warnings, 0 errors.\n"));
  EXPECT_TRUE(s.exists("my.log"));
  for (const char* f : {"in.out", "in.log", "res.log"}) EXPECT_FALSE(s.exists(f)) << f;

  // The forms with "=" and joined, and options after the names.
  r = s.run({"in.inp", "--database=db.dat", "-ores2.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(s.read("res2.txt"), "Database file: db.dat\n"));
  // The positional form and the named one agree.
  EXPECT_EQ(s.run({"in.inp", "res3.txt", "-o", "res3.txt"}).exit_code, 0);
}

TEST_F(CommandLine, DashIsStandardInputAndStandardOutput) {
  RunResult r = s.run({"-"}, water("piped"));
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.console, "   Input file: <stdin>\n  Output file: <stdout>\n"));
  EXPECT_TRUE(contains(r.console, "Reading input data for simulation 1."));
  EXPECT_TRUE(contains(r.screen, "Input file: <stdin>\n"));
  EXPECT_TRUE(s.exists("piped.sel"));
  // No file is named after a standard stream.
  for (const char* f : {"-", "<stdin>", "<stdout>", "<stdin>.out", "<stdout>.log", "-.out", ".log", ".out"})
    EXPECT_FALSE(s.exists(f)) << f;

  r = s.run({"-", "-o", "p.out"}, "SOLUTION 1\n -bogus 1\nEND\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.screen, "<stdin>:2: ERROR: Unknown option.\n")) << r.screen;
  EXPECT_TRUE(contains(s.read("p.out"), "ERROR: Unknown option.\n"));

  // A file to standard output: the run's own files are named after the
  // output the input would have.
  s.write("f.inp", water("f"));
  r = s.run({"f.inp", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.console, "   Input file: f.inp\n  Output file: <stdout>\n"));
  EXPECT_FALSE(s.exists("f.out"));
  EXPECT_TRUE(s.exists("f.log"));
}

TEST_F(CommandLine, ADatabaseTheInputNamesMustOpen) {
  s.write("in.inp", "DATABASE nosuch.dat\n" + water("in"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"in.inp"}, {"in.inp", "-d", "velquar.dat"}}) {
    RunResult r = s.run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.screen, "ERROR: Can't open database file, nosuch.dat, named on the DATABASE line of "
                                   "in.inp.\nStopping.\n"))
        << r.screen;
    EXPECT_FALSE(contains(s.read("in.out"), "Reading data base."));
    EXPECT_FALSE(s.exists("in.sel"));
  }
}

// A byte-order mark, as an editor may write at the start of a file, is no
// part of the text: the first block of the file is read.
TEST_F(CommandLine, AByteOrderMarkIsNoPartOfTheText) {
  const std::string bom = "\xEF\xBB\xBF";
  s.write("plain.inp", water("plain"));
  ASSERT_EQ(s.run({"plain.inp"}).exit_code, 0);
  const std::string expected = s.read("plain.sel");
  ASSERT_FALSE(expected.empty());
  s.write("db.dat", bom + read_case("test.dat"));
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"input", bom + water("w"), {}},
      {"input with a DATABASE line", bom + "DATABASE db.dat\n" + water("w"), {}},
      {"database", water("w"), {"w.out", "db.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.write("w.inp", c.input);
    std::vector<std::string> args{"w.inp"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    RunResult r = s.run(args);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_FALSE(contains(r.screen, "WARNING")) << r.screen;
    EXPECT_EQ(s.read("w.sel"), expected);
    fs::remove(s.dir() / "w.sel");
  }
  // Parts of a mark, or a mark alone, are read as the text they are.
  for (const std::string& text : {bom, std::string("\xEF\xBB"), std::string("\xEFSOLUTION 1\nEND\n")}) {
    s.write("odd.inp", text);
    RunResult r = s.run({"odd.inp"});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code;
  }
}

TEST_F(CommandLine, StrictStopsOnWarningsThatMeanTheInputWasNotUnderstood) {
  struct Case {
    const char* what;
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {"a data line before any keyword", "stray line\n" + water("w"), "Unknown input, no keyword has been specified."},
      {"an element not in the database", "SOLUTION 1\n pH 7\n Xx 1\n Na 1\nEND\n",
       "Could not find element in database, Xx."},
      {"a phase not in the database", "SOLUTION 1\n pH 7\n Na 1\n Cl 1\nSELECTED_OUTPUT\n -file w.sel\n -si Nothingite\nEND\n",
       "Did not find phase, Nothingite."},
      {"a DATABASE line ignored", "SOLUTION 1\nEND\nDATABASE velquar.dat\nEND\n",
       "DATABASE keyword ignored; DATABASE must be the first keyword in the input file."},
      {"a mineral a program asks for while it calculates",
       "SOLUTION 1\n pH 7\n Na 1\n Cl 1\nUSER_PUNCH\n -headings si\n10 PUNCH SI(\"Nothingite\")\n"
       "SELECTED_OUTPUT\n -file w.sel\nEND\n",
       "Mineral Nothingite, not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.write("w.inp", c.input);
    RunResult r = s.run({"w.inp"});
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_TRUE(contains(r.screen, std::string("WARNING: ") + c.message)) << r.screen;
    expect_counts_match(r.screen);

    r = s.run({"--strict", "w.inp"});
    EXPECT_EQ(r.exit_code, 1) << r.screen;
    EXPECT_TRUE(contains(r.screen, std::string("ERROR: ") + c.message)) << r.screen;
    EXPECT_FALSE(contains(r.screen, std::string("WARNING: ") + c.message)) << r.screen;
    EXPECT_TRUE(contains(r.screen, "ERROR: Calculations terminating due to input errors.\nStopping.\n")) << r.screen;
    expect_counts_match(r.screen);
  }
  // An input understood whole runs as without --strict.
  s.write("w.inp", water("w"));
  RunResult r = s.run({"--strict", "w.inp"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(r.screen.ends_with("\n0 warnings, 0 errors.\n"));
}

// The messages of cells calculated on other threads (here in the shifts
// only) are counted as the main run's are.
TEST_F(CommandLine, TheCountsHoldTheMessagesOfEveryThread) {
  s.write("in", "SOLUTION 0-4\n pH 7\n Na 1\n Cl 1\nUSER_PUNCH\n -headings si\n10 IF STEP_NO > 0 THEN PUNCH SI(\"Nothingite\")\n"
                "SELECTED_OUTPUT\n -file t.sel\nTRANSPORT\n -cells 4\n -shifts 2\n -warnings true\nEND\n");
  std::string first;
  for (const char* threads : {"1", "4"}) {
    RunResult r = s.run({"--threads", threads, "in"});
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_GE(count(r.screen, "WARNING: Mineral Nothingite, not found."), 8u) << r.screen;
    expect_counts_match(r.screen);
    const std::string last = r.screen.substr(r.screen.rfind('\n', r.screen.size() - 2));
    if (first.empty()) first = last;
    EXPECT_EQ(last, first) << threads << " threads";
    // With --strict the warning of a cell stops the run on any thread.
    r = s.run({"--strict", "--threads", threads, "in"});
    EXPECT_EQ(r.exit_code, 1) << r.screen;
    EXPECT_TRUE(contains(r.screen, "ERROR: Mineral Nothingite, not found.")) << r.screen;
    expect_counts_match(r.screen);
  }
}

TEST_F(CommandLine, TheFilesOfARunAreNamedAfterItsOutput) {
  fs::create_directory(s.dir() / "sub");
  struct Case {
    std::vector<std::string> args;
    const char* log;
  };
  const Case cases[] = {
      {{"a.inp"}, "a.log"},
      {{"a.inp", "res.txt"}, "res.log"},
      {{"a.inp", "-o", "noext"}, "noext.log"},
      {{"a.inp", "-o", "r.log"}, "r.log.log"},       // never the output itself
      {{"in.log"}, "in.out.log"},                    // never the input
      {{"sub/x.inp"}, "sub/x.log"},
      {{"a.inp", "--log", "sub/my.log"}, "sub/my.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    for (const char* input : {"a.inp", "in.log", "sub/x.inp"})
      s.write(input, std::string("KNOBS\n -logfile true\n") + water("w"));
    RunResult r = s.run(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_TRUE(contains(s.read(c.log), "Initial solution 1.")) << c.log;
    EXPECT_TRUE(contains(s.read("in.log"), "KNOBS"));
    fs::remove(s.dir() / c.log);
  }
  EXPECT_FALSE(s.exists("velquar.log"));
  // Two runs in one folder keep their own logs and error inputs.
  const std::string failing =
      "SOLUTION 1\n pH 7 charge\n Ca 1\n C 2\nEND\nKNOBS\n -iterations 1\nUSE solution 1\n"
      "EQUILIBRIUM_PHASES 1\n Calcite 1 10\n Gypsum 0 1\nREACTION 1\n CaSO4 1\n 0.1\nEND\n";
  s.write("one.inp", failing);
  s.write("two.inp", "TITLE two\n" + failing);
  for (const char* input : {"one.inp", "two.inp"}) EXPECT_EQ(s.run({input}).exit_code, 1) << input;
  EXPECT_TRUE(s.exists("one.log") && s.exists("two.log"));
  EXPECT_TRUE(contains(s.read("one.err.inp"), "REACTION 1\n"));
  EXPECT_TRUE(contains(s.read("two.err.inp"), "REACTION 1\n"));
  EXPECT_FALSE(s.exists("error.inp"));
}

// An installed program finds the database installed with it, wherever the
// installation was moved to, before the places set when it was built.
TEST(InstalledCommand, FindsTheDatabaseBesideItsExecutable) {
  Scratch s;
  const fs::path prefix = s.dir() / "moved";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "velquar");
  fs::create_directories(s.dir() / "work");
  fs::copy_file(VELQUAR_EXE, prefix / "bin" / "velquar");
  s.write("moved/share/velquar/velquar.dat", read_case("test.dat"));
  s.write("work/in.inp", water("in"));
  Launch how;
  how.exe = (prefix / "bin" / "velquar").string();
  how.args = {"in.inp"};
  how.timeout_seconds = 30;
  Launched r = launch(s.dir() / "work", how);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.screen, "Database file: " + (prefix / "share/velquar/velquar.dat").string() + "\n")) << r.screen;
  how.args = {"--help"};
  r = launch(s.dir() / "work", how);
  EXPECT_TRUE(contains(r.console, "Database used when none is named: " + (prefix / "share/velquar/velquar.dat").string()))
      << r.console;

  // Another bundled database is found by its name alone, on the command
  // line or on a DATABASE line; a file of that name in the working folder
  // comes first.
  s.write("moved/share/velquar/brine.dat", read_case("test.dat"));
  const std::string brine = (prefix / "share/velquar/brine.dat").string();
  how.args = {"in.inp", "in.out", "brine.dat"};
  r = launch(s.dir() / "work", how);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.screen, "Database file: " + brine + "\n")) << r.screen;
  s.write("work/named.inp", "DATABASE brine.dat\n" + water("named"));
  how.args = {"named.inp"};
  r = launch(s.dir() / "work", how);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(contains(r.screen, "Database file: " + brine + "\n")) << r.screen;
  s.write("work/brine.dat", read_case("test.dat"));
  how.args = {"in.inp", "in.out", "brine.dat"};
  r = launch(s.dir() / "work", how);
  EXPECT_TRUE(contains(r.screen, "Database file: brine.dat\n")) << r.screen;

  // The library looks in the same place beside the program it runs in.
  const std::vector<std::string> candidates = bundled_database_candidates();
  const std::string beside =
      (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "share/velquar/velquar.dat").lexically_normal().string();
  const auto at = std::find(candidates.begin(), candidates.end(), beside);
  ASSERT_NE(at, candidates.end());
  EXPECT_LT(at - candidates.begin(),
            std::find(candidates.begin(), candidates.end(), VELQUAR_INSTALLED_DATABASE_DIR "/velquar.dat") -
                candidates.begin());
}

TEST(HelpText, ListsEveryOptionAndTheDatabase) {
  Scratch s;
  s.write("velquar.dat", tiny_database());
  RunResult r = s.run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  for (const char* option : {"-o, --output FILE", "-d, --database FILE", "--screen FILE", "--log FILE", "--each",
                             "-q, --quiet", "--strict", "--threads N", "--basic-limit N", "-h, --help", "--version",
                             "NAME.log", "NAME.err.inp"})
    EXPECT_TRUE(contains(r.console, option)) << option;
  EXPECT_TRUE(r.console.ends_with("Database used when none is named: velquar.dat\n")) << r.console;
}

}  // namespace
}  // namespace velquar::testing
