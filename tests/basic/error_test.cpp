// Run-time errors: each is reported word for word, with the line, and the
// run returns its code; none crashes, hangs or grows without bound.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "basic_fake_host.h"

namespace velquar::basic {
namespace {

using testing_support::BasicFixture;
using testing_support::run_program;

// Runs small BASIC programs that must fail and compares the return code and the whole error text
// with what is expected. The rows of one table feed a parameterized test, which runs each program
// in a fresh host; in_line builds the text for an error in a numbered line. Separate tests follow
// for the limits on nesting, line length and line numbers, for a fatal error that leaves by
// exception, and for running a program again after it failed.
struct error_case {
  const char* name;
  std::string program;
  int code;
  std::string errors;
};

class BasicError : public ::testing::TestWithParam<error_case> {};

TEST_P(BasicError, ReportsMessageAndLine) {
  // The code can come from either step, because run_program does not run a program whose
  // compilation failed. An unnumbered line is executed during compilation, so its error already
  // shows there.
  auto r = run_program(GetParam().program);
  EXPECT_EQ(r.rc, GetParam().code);
  EXPECT_EQ(r.errors, GetParam().errors);
}

std::string in_line(const char* message, int line) {
  return std::string("ERROR: ") + message + "\nERROR:  in line " + std::to_string(line) + "\n";
}

const error_case error_cases[] = {
    {"MissingParenthesis", "10 PRINT (1", BASIC_ERROR, in_line("Syntax error", 10)},
    {"KeywordCannotStartPrimary", "10 A = THEN", BASIC_ERROR, in_line("Syntax error", 10)},
    {"IllegalCharacterInExpression", "10 PRINT #", BASIC_ERROR, in_line("Syntax error", 10)},
    {"LonePointIsIllegal", "10 A = .", BASIC_ERROR, in_line("Syntax error", 10)},
    {"UndefinedLine", "10 PRINT 1\n20 GOTO 99", BASIC_ERROR, in_line("Undefined line", 20)},
    {"UndefinedGosubLine", "10 GOSUB 5", BASIC_ERROR, in_line("Undefined line", 10)},
    {"UndefinedRestoreLine", "10 RESTORE 5", BASIC_ERROR, in_line("Undefined line", 10)},
    {"StringForNumber", "10 A = \"x\"", BASIC_ERROR, in_line("Type mismatch error", 10)},
    {"NumberForString", "10 A$ = 1", BASIC_ERROR, in_line("Type mismatch error", 10)},
    {"MixedSum", "10 PRINT 1 + \"a\"", BASIC_ERROR, in_line("Type mismatch error", 10)},
    {"StringMinus", "10 PRINT \"a\" - \"b\"", BASIC_ERROR, in_line("Type mismatch error", 10)},
    {"MixedComparison", "10 PRINT \"a\" < 1", BASIC_ERROR, in_line("Type mismatch error", 10)},
    {"StringInFunction", "10 PRINT SQRT \"a\"", BASIC_ERROR, in_line("Type mismatch error", 10)},
    {"StringInLogical", "10 PRINT \"a\" AND 1", BASIC_ERROR, in_line("Type mismatch error", 10)},
    {"SaveOfString", "10 SAVE \"x\"", BASIC_ERROR, in_line("Syntax error", 10)},
    {"ForOverString", "10 FOR A$ = 1 TO 2", BASIC_ERROR, in_line("Syntax error", 10)},
    {"ExtraInformation", "10 A = 1 2", BASIC_ERROR, in_line("Extra information on line", 10)},
    {"IllegalCommand", "10 TO", BASIC_ERROR, in_line("Illegal command", 10)},
    {"PokeRefused", "10 POKE 1, 2", BASIC_ERROR, in_line("Illegal command", 10)},
    {"PeekRefused", "10 PRINT PEEK(1)", BASIC_ERROR, in_line("Illegal command", 10)},
    {"ReturnWithoutGosub", "10 FOR I = 1 TO 2: RETURN", BASIC_ERROR, in_line("RETURN without GOSUB", 10)},
    {"NextWithoutFor", "10 NEXT I", BASIC_ERROR, in_line("NEXT without FOR", 10)},
    {"NextAcrossGosub", "10 FOR I = 1 TO 2: GOSUB 20\n20 NEXT I", BASIC_ERROR, in_line("NEXT without FOR", 20)},
    {"ForWithoutNext", "10 FOR I = 1 TO 0\n20 PRINT I", BASIC_ERROR, in_line("FOR without NEXT", 20)},
    {"WhileWithoutWend", "10 WHILE 0\n20 PRINT 1", BASIC_ERROR, in_line("WHILE without WEND", 20)},
    {"WendWithoutWhile", "10 WEND", BASIC_ERROR, in_line("WEND without WHILE", 10)},
    {"OutOfData", "10 DATA 1\n20 READ A, B", BASIC_ERROR, in_line("Out of Data", 20)},
    {"ReadStringFromNumber", "10 DATA 1\n20 READ A$", BASIC_ERROR, in_line("Type mismatch error", 20)},
    {"ArrayAlreadyDimensioned", "10 DIM A(2): DIM A(3)", BASIC_ERROR, in_line("Array already dimensioned", 10)},
    {"SubscriptBeyondDefaultSize", "10 A(11) = 1", BASIC_ERROR, in_line("Bad subscript", 10)},
    {"NegativeSubscript", "10 PRINT A(-1)", BASIC_ERROR, in_line("Bad subscript", 10)},
    {"FiveSubscriptsOnFirstUse", "10 A(1, 2, 3, 4, 5) = 1", BASIC_ERROR, in_line("Bad subscript", 10)},
    {"WrongSubscriptCount", "10 DIM A(2): A(1, 1) = 1", BASIC_ERROR, in_line("Syntax error", 10)},
    {"ArrayWithoutSubscript", "10 DIM A(2): PRINT A", BASIC_ERROR, in_line("Bad subscript", 10)},
    {"NegativeDimension", "10 DIM A(-2)", BASIC_ERROR, in_line("Bad subscript", 10)},
    {"FiveDimensions", "10 DIM A(1, 1, 1, 1, 1)", BASIC_ERROR, in_line("Bad subscript", 10)},
    {"HugeArray", "10 DIM A(100000, 100000)", BASIC_ERROR, in_line("Array a larger than 1000000 elements", 10)},
    {"Stop", "10 PRINT 1\n20 STOP", ESCAPE_BREAK, in_line("Break", 20)},
    {"RealOverflowInExp", "10 PRINT EXP(1000)", ESCAPE_REAL_OVERFLOW, in_line("Real math overflow", 10)},
    {"RealOverflowInProduct", "10 A = 1e300 * 1e300", ESCAPE_REAL_OVERFLOW, in_line("Real math overflow", 10)},
    {"RealOverflowInPower", "10 A = 10 ^ 400", ESCAPE_REAL_OVERFLOW, in_line("Real math overflow", 10)},
    {"IntegerOverflowInLogical", "10 A = 1e10 AND 1", ESCAPE_INTEGER_OVERFLOW, in_line("Integer overflow", 10)},
    {"IntegerOverflowInLineNumber", "10 GOTO 1e12", ESCAPE_INTEGER_OVERFLOW, in_line("Integer overflow", 10)},
    {"IntegerOverflowOfNaN", "10 A(SQRT(-1)) = 1", ESCAPE_INTEGER_OVERFLOW, in_line("Integer overflow", 10)},
    {"GosubRecursion", "10 GOSUB 10", BASIC_ERROR,
     in_line("Control stack overflow: more than 10000 GOSUB, FOR and WHILE frames open", 10)},
    {"GotoReenteringFor", "10 FOR I = 1 TO 2: GOTO 10", BASIC_ERROR,
     in_line("Control stack overflow: more than 10000 GOSUB, FOR and WHILE frames open", 10)},
    {"ValOfItself", "10 A$ = \"VAL(A$)\"\n20 PRINT VAL(A$)", BASIC_ERROR,
     in_line("Expression nested deeper than 256 levels", 20)},
    {"StringGrowsTooLong", "10 A$ = \"x\"\n20 A$ = A$ + A$: GOTO 20", BASIC_ERROR,
     in_line("String longer than 255 characters", 20)},
    {"MissingFile", "10 LOAD \"no such file\"", ESCAPE_IO, in_line("I/O Error 10", 10)},
    {"ChemistryWithoutHost", "10 A = MU", BASIC_ERROR, in_line("Function MU is not available here.", 10)},
    {"PutWithoutHost", "10 PUT(1, 2)", BASIC_ERROR, in_line("Statement PUT is not available here.", 10)},
    {"ErrorInImmediateLineHasNoLineNumber", "PRINT (", BASIC_ERROR, "ERROR: Syntax error\n"},
};

// The row's name becomes part of the test's name, which googletest wants unique and made of
// letters and digits, so a new row needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Programs, BasicError, ::testing::ValuesIn(error_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BasicErrorLimits, DeepParenthesesWithinOneLineEvaluate) {
  // 120 levels fit in one 255-character line and are well inside the limit.
  std::string deep = std::string(120, '(') + "7" + std::string(120, ')');
  // The line has 8 + 120 + 1 + 120 = 249 characters, so the length limit does not get in the way
  // of the nesting being tested.
  auto r = run_program("10 SAVE " + deep);
  EXPECT_EQ(r.rc, 0) << r.errors;
  EXPECT_EQ(r.moles.at(0), 7);
  // Unary operators nest one per character.
  r = run_program("10 SAVE " + std::string(240, '-') + "3");
  // An even number of minus signs cancels out, leaving 3. The 240 levels stay below the limit of
  // 256, and the line is again 249 characters long.
  EXPECT_EQ(r.moles.at(0), 3);
}

TEST(BasicErrorLimits, LineLongerThanBufferIsRefused) {
  std::string text = "10 PRINT \"" + std::string(300, 'x') + "\"\n20 PRINT 2";
  auto r = run_program(text);
  EXPECT_EQ(r.rc, BASIC_ERROR);
  // The message quotes only the start of the line, so a huge line cannot flood the output. It
  // carries no "in line" report, and the exact comparison also shows that the line after it adds
  // no message.
  EXPECT_EQ(r.errors, "ERROR: Basic line longer than 255 characters: 10 PRINT \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\n");
  // A line of exactly 255 characters is accepted.
  std::string full = "10 A$ = \"" + std::string(245, 'y') + "\"";
  // 9 characters before the y's, 245 of them and the closing quote make 255. The assertion guards
  // this sum, since the case means nothing if the line is not exactly at the limit.
  ASSERT_EQ(full.size(), 255u);
  EXPECT_EQ(run_program(full + "\n20 PRINT LEN(A$)").output, "         245 \n");
}

TEST(BasicErrorLimits, LineNumberBeyondInt32IsRefused) {
  // The number has eleven digits and does not fit in 32 bits. It must be refused, not wrapped
  // round to some other line number.
  auto r = run_program("99999999999 PRINT 1");
  EXPECT_EQ(r.rc, BASIC_ERROR);
  EXPECT_EQ(r.errors, "ERROR: Basic line number out of range (at most 2147483647): 99999999999 PRINT 1\n");
}

TEST(BasicErrorLimits, BinaryBytesAreIllegalTokensNotCrashes) {
  // The line begins with a complete assignment, so whatever follows is reported as extra
  // information and not as a syntax error within the expression.
  std::string junk = "10 A = 1 ";
  for (int c = 1; c < 256; ++c)
    if (c != ';' && c != '\n' && c != '"' && c != '\'') junk.push_back(static_cast<char>(c));
  // 9 characters and 251 junk bytes make 260; cutting to 255 keeps the line from being refused for
  // its length before its tokens are looked at.
  junk.resize(255);
  auto r = run_program(junk);
  EXPECT_EQ(r.rc, BASIC_ERROR);
  EXPECT_EQ(r.errors, in_line("Extra information on line", 10));
}

TEST_F(BasicFixture, BasicInputIsFatal) {
  // A fatal report throws out of the interpreter, so there is no return code to check. The
  // fixture's host outlives the exception and keeps the text; the local host inside run_program
  // would be lost with it.
  EXPECT_THROW(compile_and_run("10 INPUT A"), velquar::Fatal);
  EXPECT_EQ(host.errors, "ERROR: Basic command INPUT is not a legal command in VELQUAR.\nStopping.\n");
}

TEST_F(BasicFixture, BasicProgramRunsAgainAfterAnError) {
  // The condition shows whether A survives. If A were still 1 in the second run, the jump to the
  // undefined line would be skipped, "ok" printed and 0 returned.
  ASSERT_EQ(compile("10 IF A = 0 THEN A = 1: GOTO 99\n20 PRINT \"ok\""), 0);
  EXPECT_EQ(run(), BASIC_ERROR);
  // The next run starts clean: RUN clears the variables and the stack.
  EXPECT_EQ(run(), BASIC_ERROR);
  EXPECT_EQ(host.errors, in_line("Undefined line", 10) + in_line("Undefined line", 10));
}

TEST(BasicErrorTexts, EscapeCodesWithoutHandler) {
  // The second argument is the I/O error number and shows up only with ESCAPE_IO.
  EXPECT_EQ(escape_code_text(-20, 0), "Pascal system error -20 (stopped by user)");
  EXPECT_EQ(escape_code_text(-2, 0), "Pascal system error -2 (out of memory)");
  // A code without a known description is still reported by its number, just without the
  // parentheses.
  EXPECT_EQ(escape_code_text(-99, 0), "Pascal system error -99");
  EXPECT_EQ(escape_code_text(ESCAPE_IO, 10), "Pascal system I/O error 10 (file not found)");
  EXPECT_EQ(escape_code_text(ESCAPE_IO, 99), "Pascal system I/O error 99");
}

}  // namespace
}  // namespace velquar::basic
