// Statements and control flow: programs and what they print.

#include "basic_fake_host.h"

namespace velquar::basic {
namespace {

using testing_support::BasicFixture;
using testing_support::fake_host;
using testing_support::run_program;

// Runs BASIC programs and compares what they print, punch, save or list with the exact text
// expected. Programs that only need their printed output checked are rows of a table, each run
// once in a fresh host by a parameterized test. The tests after the table handle what a row cannot
// express: running a program twice, two programs side by side, the punch file, and the commands
// that list, renumber or delete lines. Numbers take 12 characters and each printed item is
// followed by a blank, so the spaces in the expected texts matter.
struct program_case {
  const char* name;
  const char* program;
  const char* output;
};

class BasicStatement : public ::testing::TestWithParam<program_case> {};

TEST_P(BasicStatement, PrintsExpectedOutput) {
  auto r = run_program(GetParam().program);
  EXPECT_EQ(r.rc, 0) << r.errors;
  // Checked apart from the code, since a zero divide would be reported while the run still
  // returned 0.
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, GetParam().output);
}

// After a finished loop the variable is one step past its limit, so 3 TO 1 STEP -1 leaves 0. A
// comma at the end of PRINT keeps the line open for the next one. An ELSE belongs to the nearest
// IF that has none yet. ON with 0 or a number beyond its list goes on with the next statement, so
// I = 0 and 4 print nothing. DATA items are expressions: 2 + 3 is read as 5. WHILE may stand
// without a condition, and WEND X >= 3 then ends the loop once X reaches 3.
const program_case statement_cases[] = {
    {"PrintSeparatorsKeepTheLineOpen", "10 PRINT 1, \"a\"\n20 PRINT 2,\n30 PRINT \"b\"\n40 PRINT\n50 PRINT",
     "           1 a \n           2 b \n\n\n"},
    {"LetAndStrings", "10 LET A$ = \"ab\"\n20 B$ = A$ + \"cd\"\n30 PRINT B$, LEN(B$)", "abcd            4 \n"},
    {"ForCountsUpAndDown", "10 FOR I = 1 TO 3: PRINT I,: NEXT I\n20 FOR I = 3 TO 1 STEP -1\n30 PRINT I,\n40 NEXT\n50 PRINT I",
     "           1            2            3            3            2            1            0 \n"},
    {"ForWithoutIterationsSkipsToMatchingNext",
     "10 FOR I = 1 TO 0\n20 FOR J = 1 TO 2\n30 PRINT \"inner\"\n40 NEXT J\n50 NEXT I\n60 PRINT \"done\", I",
     "done            1 \n"},
    {"ForStepZeroRunsOnlyWhenEqual", "10 FOR I = 2 TO 1 STEP 0: PRINT \"no\": NEXT I\n20 PRINT \"after\"", "after \n"},
    {"NestedFor", "10 FOR I = 1 TO 2: FOR J = 1 TO 2: PRINT I * 10 + J,: NEXT J: NEXT I",
     "          11           12           21           22 "},
    {"IfThenElseStatements", "10 IF 0 THEN PRINT 1 ELSE PRINT 2\n20 IF 1 THEN PRINT 1 ELSE PRINT 2\n30 IF 0 THEN PRINT 3\n40 PRINT 4",
     "           2 \n           1 \n           4 \n"},
    {"IfThenElseLineNumbers", "10 X = 0\n20 IF X THEN 100 ELSE 200\n100 PRINT \"hundred\": END\n200 PRINT \"two hundred\"",
     "two hundred \n"},
    {"NestedIfOwnsItsElse", "10 IF 0 THEN IF 1 THEN PRINT 1 ELSE PRINT 2 ELSE PRINT 3\n20 IF 1 THEN IF 0 THEN PRINT 4 ELSE PRINT 5",
     "           3 \n           5 \n"},
    {"GosubReturnsAfterTheCall", "10 GOSUB 100: PRINT \"back\"\n20 END\n100 PRINT \"sub\",\n110 RETURN", "sub back \n"},
    {"ReturnDiscardsOpenForLoop",
     "10 FOR K = 1 TO 2: GOSUB 100: NEXT K\n20 PRINT \"end\", K: END\n100 FOR I = 1 TO 5\n110 IF I = 2 THEN RETURN\n120 NEXT I",
     "end            3 \n"},
    {"GosubAtEndOfLineGoesOnWithNextLine", "10 GOSUB 100\n20 PRINT \"twenty\": END\n100 RETURN", "twenty \n"},
    {"WhileWend", "10 X = 3\n20 WHILE X > 0\n30 PRINT X,\n40 X = X - 1\n50 WEND\n60 PRINT \"done\"",
     "           3            2            1 done \n"},
    {"WhileFalseSkipsNestedLoops",
     "10 WHILE 0\n20 WHILE 1\n30 PRINT \"no\"\n40 WEND\n50 WEND: PRINT \"after\"\n60 X = 0: WHILE X < 2: X = X + 1: WEND: PRINT X",
     "after \n           2 \n"},
    {"WendWithTrueExpressionEndsLoop", "10 WHILE: X = X + 1: WEND X >= 3\n20 PRINT X", "           3 \n"},
    {"OnGotoAndGosub",
     "10 FOR I = 0 TO 4\n20 ON I GOSUB 100, 200, 300\n30 NEXT I\n40 ON 2 GOTO 50, 60\n50 PRINT \"fifty\"\n60 PRINT \"sixty\": END\n"
     "100 PRINT \"a\",: RETURN\n200 PRINT \"b\",: RETURN\n300 PRINT \"c\",: RETURN",
     "a b c sixty \n"},
    {"DataReadRestore",
     "10 DATA 1, 2 + 3\n20 READ A, B, C$\n30 PRINT A, B, C$\n40 RESTORE 60\n50 READ C$: PRINT C$: RESTORE: READ D: PRINT D\n"
     "60 DATA \"x\": REM not data\n70 DATA",
     "           1            5 x \nx \n           1 \n"},
    {"ArraysDimensionedAndOnFirstUse",
     "10 DIM A(2, 3), N$(1)\n20 A(2, 3) = 7: A(0, 1) = 1\n30 B(10) = 5: N$(1) = \"n\"\n40 PRINT A(2, 3) + A(0, 1) + B(10) + B(0), N$(1), N$(0) + \"|\"",
     "          13 n | \n"},
    {"EndStopsTheProgram", "10 PRINT 1: END: PRINT 2\n20 PRINT 3", "           1 \n"},
    {"ByeEndsAfterItsLine", "10 BYE: PRINT 1\n20 PRINT 2", "           1 \n"},
    {"RemSwallowsTheRestOfTheLine", "10 REM : PRINT \"no\" ' x\n20 PRINT \"yes\"", "yes \n"},
    {"QuestionMarkIsPrint", "10 ? \"q\"", "q \n"},
    {"NamesAreCaseInsensitiveAndCutAt20",
     "10 Rate1$ = \"r\": x = 2\n20 abcdefghijklmnopqrstuvwxy = 4\n30 PRINT RATE1$, X, ABCDEFGHIJKLMNOPQRSTZZZZZ",
     "r            2            4 \n"},
    {"PrintItemsNeedNoSeparator", "10 PRINT 1 \"a\"", "           1 a \n"},
    {"GotoxyEvaluatesAndDoesNothing", "10 GOTOXY 1, 2: PRINT \"ok\"", "ok \n"},
    {"ImmediateLinesRunWhenCompiled", "PRINT \"now\"\n10 PRINT \"later\"", "now \nlater \n"},
};

// The row names become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Programs, BasicStatement, ::testing::ValuesIn(statement_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BasicStatementStore, NumberedLineWithoutTextDeletesIt) {
  auto r = run_program("10 A = 1;20 PRINT A;10");
  EXPECT_EQ(r.output, "           0 \n");
  // Lines are stored in order whatever order they come in.
  EXPECT_EQ(run_program("30 PRINT 3\n10 PRINT 1\n20 PRINT 2\n10 PRINT 0").output,
            "           0 \n           2 \n           3 \n");
}

TEST_F(BasicFixture, BasicRunClearsVariablesEachTime) {
  ASSERT_EQ(compile("10 A = A + 1: PRINT A"), 0);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(run(), 0);
  // A value kept from the first run would make the second one print 2.
  EXPECT_EQ(host.output, "           1 \n           1 \n");
}

TEST(BasicStatementStore, ProgramsDoNotShareState) {
  fake_host host;
  basic_keywords keywords;
  load_basic_keywords(keywords, host);
  basic_program a, b;
  // Both programs use the same host and keyword table, so what a program stores must live in its
  // own basic_program. With shared variables, the second DIM Z(3) would fail as already
  // dimensioned, or X would print 5 again.
  ASSERT_EQ(compile_basic_program("10 X = 5: DIM Z(3)\n20 PRINT X", a, keywords, host), 0);
  ASSERT_EQ(compile_basic_program("10 DIM Z(3)\n20 PRINT X", b, keywords, host), 0);
  EXPECT_EQ(run_basic_program("run", a, keywords, host), 0);
  EXPECT_EQ(run_basic_program("run", b, keywords, host), 0);
  EXPECT_EQ(host.output, "           5 \n           0 \n");
}

TEST(BasicStatementOutput, PunchWritesTabbedFieldsWithoutNewline) {
  // ';' would end the line in a stored program; ',' separates.
  auto r = run_program("10 PUNCH 1, \"abcdefghijklmnop\", 0.5\n20 PUNCH \"x\"");
  EXPECT_EQ(r.punch, "           1\tabcdefghijkl\t  5.0000e-01\t           x\t");
  EXPECT_EQ(run_program("10 PUNCH 2, 1 / 3", true).punch,
            "                   2\t  3.333333333333e-01\t");
  EXPECT_EQ(r.output, "");
}

TEST_F(BasicFixture, BasicPunchIsSilentWhileSelectedOutputIsClosed) {
  host.punch_is_open = false;
  // The division by zero is there as a probe: evaluating it would leave a message, so the empty
  // error text shows that the items are skipped and not merely left unwritten.
  EXPECT_EQ(compile_and_run("10 PUNCH 1 / 0, \"x\"\n20 PRINT \"on\""), 0);
  EXPECT_EQ(host.punch, "");
  EXPECT_EQ(host.errors, "");
  EXPECT_EQ(host.output, "on \n");
}

TEST(BasicStatementOutput, SaveKeepsTheLastValue) {
  auto r = run_program("10 SAVE 1, 2, 3 * 2");
  // All three items are accepted, but the host is called once, with the last value, 3 * 2 = 6.
  ASSERT_EQ(r.moles.size(), 1u);
  EXPECT_EQ(r.moles[0], 6);
}

TEST_F(BasicFixture, BasicListsTokensInCanonicalSpelling) {
  // The LIST lines run while compiling; the program itself is not run.
  auto& r = host;
  compile(
      "10 ? \"hi\",a$:b=-1.5e-3\n20 IF NOT x AND y<=2 THEN 10 ELSE GOTO 20\n30 FOR i=1 TO 2 STEP 1: NEXT i\n"
      "40 REM: anything 'here'\n50 z = SIN(x) ^ 2 MOD 3 # 1\n60 PRINT mu, parm(1)\nLIST 10-20, 40-\nLIST -10, 30");
  // The listing is rebuilt from tokens, not kept as typed: ? comes back as PRINT, keywords in
  // capitals, variables in small letters and numbers in their padded printed form. An illegal
  // character is stored and shown in braces, since a line's grammar is not checked until it runs.
  EXPECT_EQ(r.console,
            "10 PRINT\"hi\",a$ : b = -  1.5000e-03\n"
            "20 IF NOT x AND y <=            2 THEN           10 ELSE GOTO           20\n"
            "40 REM: anything 'here'\n"
            "50 z = SIN(x)^           2 MOD            3{#}           1\n"
            "60 PRINT MU,PARM(           1)\n"
            "10 PRINT\"hi\",a$ : b = -  1.5000e-03\n"
            "30 FOR i =            1 TO            2 STEP            1 : NEXT i\n");
}

TEST(BasicStatementListing, RenumRewritesLineReferences) {
  // RENUM 100, 5 starts at 100 and goes up by 5, so 10, 20, 30 and 40 become 100, 105, 110 and
  // 115. References after GOTO, GOSUB, THEN, ELSE, RESTORE and in ON lists must follow, or the
  // program would jump to the wrong lines.
  auto r = run_program(
      "10 GOSUB 30: GOTO 40\n20 ON X GOTO 10, 30, 99\n30 IF 1 THEN 40 ELSE 20: RETURN\n40 RESTORE 20\nRENUM 100, 5\nLIST");
  EXPECT_EQ(r.console,
            "Undefined line 99 in line 105\n"
            "100 GOSUB          110 : GOTO          115\n"
            "105 ON x GOTO          100,         110,          99\n"
            "110 IF            1 THEN          115 ELSE          105 : RETURN\n"
            "115 RESTORE          105\n");
}

TEST(BasicStatementListing, DelRemovesRanges) {
  auto r = run_program("10 PRINT 1\n20 PRINT 2\n30 PRINT 3\n40 PRINT 4\n50 PRINT 5\nDEL 20-30, 50\nLIST");
  // The range takes out 20 and 30, and the single number 50. LIST already shows the result during
  // compilation, and the later run prints from the lines that remain.
  EXPECT_EQ(r.console, "10 PRINT            1\n40 PRINT            4\n");
  EXPECT_EQ(r.output, "           1 \n           4 \n");
}

TEST(BasicStatementListing, DelInsideRunningProgram) {
  // The running line survives a DEL of others, and execution goes on.
  auto r = run_program("10 DEL 30, 40 - 50: PRINT \"kept\"\n20 PRINT \"twenty\"\n30 PRINT 3\n40 PRINT 4\n60 PRINT 6");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, "kept \ntwenty \n           6 \n");
  // A line that deletes itself ends the run.
  r = run_program("10 PRINT 1: DEL 10: PRINT 2\n20 PRINT 3");
  EXPECT_EQ(r.output, "           1 \n");
}

TEST(BasicStatementListing, NewEmptiesTheProgram) {
  auto r = run_program("10 PRINT 1\nNEW\nLIST\n20 PRINT A");
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.output, "           0 \n");
}

TEST(BasicStatementListing, GoToWithBlankIsNotGoto) {
  // "GO" is read as a variable, so the statement is taken for an assignment and fails where the
  // equals sign should be.
  auto r = run_program("10 GO TO 20\n20 PRINT 1");
  EXPECT_EQ(r.rc, BASIC_ERROR);
  EXPECT_EQ(r.errors, "ERROR: Syntax error\nERROR:  in line 10\n");
}

}  // namespace
}  // namespace velquar::basic
