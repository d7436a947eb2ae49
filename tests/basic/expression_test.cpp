// Expressions: precedence, operators, built-in functions, number-to-text.

#include <cmath>
#include <limits>

#include "basic_fake_host.h"

namespace velquar::basic {
namespace {

using testing_support::run_program;

// The value of an expression, as SAVE hands it to the host.
double value_of(const std::string& expression, std::string* errors = nullptr) {
  auto r = run_program("10 SAVE " + expression);
  // The text is handed out even on success, because a zero divide is reported while the run still
  // returns 0.
  if (errors) *errors = r.errors;
  EXPECT_EQ(r.rc, 0) << expression << "\n" << r.errors;
  // When nothing was saved the result is NaN, which equals no number, so a missing value cannot
  // pass an equality check.
  return r.moles.empty() ? std::nan("") : r.moles.back();
}

// The text PRINT writes for one expression, without the trailing " \n".
std::string printed(const std::string& expression) {
  auto r = run_program("10 PRINT " + expression);
  EXPECT_EQ(r.rc, 0) << expression << "\n" << r.errors;
  EXPECT_GE(r.output.size(), 2u);
  // The length is tested again because EXPECT_GE does not stop the function, and subtracting 2
  // from a shorter size would wrap round.
  return r.output.size() >= 2 ? r.output.substr(0, r.output.size() - 2) : r.output;
}

struct numeric_case {
  const char* expression;
  double expected;
};

TEST(BasicExpression, PrecedenceAndOperators) {
  // A minus sign binds tighter than a power, so -2 ^ 2 is 4, and powers group from the right: 2 ^
  // 3 ^ 2 is 2 ^ 9 = 512. Comparisons group from the left, so 3 > 2 > 1 becomes 1 > 1, which is 0.
  // AND goes before OR: 1 OR (2 AND 0) is 1. The logical operators work on the bits of integers;
  // AND cuts 2.9 to 2, while NOT treats 0.5 like 1. NOT takes only the operand next to it, so NOT
  // 1 + 1 is -2 + 1 = -1.
  const numeric_case cases[] = {
      {"2 + 3 * 4", 14},       {"(2 + 3) * 4", 20},    {"10 - 4 - 3", 3},     {"64 / 4 / 2", 8},
      {"2 ^ 3 ^ 2", 512},      {"-2 ^ 2", 4},          {"2 * -3", -6},        {"2 ^ -1", 0.5},
      {"- - 3", 3},            {"+3", 3},              {"1 + 2 = 3", 1},      {"2 * 3 > 5", 1},
      {"1 < 2 < 3", 1},        {"3 > 2 > 1", 0},       {"1 = 1 AND 2 = 2", 1}, {"1 OR 2 AND 0", 1},
      {"5 AND 3", 1},          {"5 OR 3", 7},          {"5 XOR 3", 6},        {"2.9 AND 3", 2},
      {"-7 AND 3", 1},         {"NOT 0", -1},          {"NOT 1", -2},         {"NOT 0.5", -2},
      {"NOT 1 + 1", -1},       {"0 ^ 0", 0},           {"0 ^ -2", 0},         {"(-2) ^ 3", -8},
      {"(-2) ^ 2", 4},         {"0 MOD 5", 0},         {"3 <> 4", 1},         {"3 <= 3", 1},
      {"3 >= 4", 0},           {"[1 + 1] * 2", 4},     {"1.5e-3 * 1000", 1.5}, {".5 + .25", 0.75},
      {"1E2", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(c.expression), c.expected) << c.expression;
}

TEST(BasicExpression, ModuloAddsTinyOffsetAndKeepsSign) {
  // The offset is added to the size of the left operand before the remainder is taken, and the
  // sign is put back afterwards. Even 6 MOD 3 is therefore about 1e-14, and a BASIC program that
  // compares it with 0 finds them different.
  EXPECT_EQ(value_of("7 MOD 3"), std::fmod(7 + 1e-14, 3));
  EXPECT_GT(value_of("7 MOD 3"), 1);
  EXPECT_EQ(value_of("-7 MOD 3"), -std::fmod(7 + 1e-14, 3));
  EXPECT_NEAR(value_of("6 MOD 3"), 1e-14, 1e-15);
  // Not integral, so printed in exponent form.
  EXPECT_EQ(printed("7 MOD 3"), "  1.0000e+00");
}

TEST(BasicExpression, PowerOfNegativeBaseWithFractionIsNaN) {
  // A negative base works with a whole exponent, as in (-2) ^ 3, but a fractional one gives NaN,
  // and the run goes on without an error.
  EXPECT_TRUE(std::isnan(value_of("(-8) ^ (1 / 3)")));
}

TEST(BasicExpression, StringComparisonIsByteWise) {
  // Capitals come before small letters ("a" is 97, "A" is 65), and a string comes before any
  // longer one that starts with it.
  const numeric_case cases[] = {
      {"\"ABC\" < \"ABD\"", 1}, {"\"a\" = \"A\"", 0},   {"\"a\" > \"A\"", 1}, {"\"AB\" < \"ABC\"", 1},
      {"\"x\" <> \"x\"", 0},    {"\"x\" <= \"x\"", 1},  {"\"\" < \"a\"", 1},  {"\"ab\" + \"c\" = \"abc\"", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(c.expression), c.expected) << c.expression;
}

TEST(BasicExpression, NumericFunctions) {
  const double pi = std::acos(-1.0);
  // SQR squares and SQRT takes the root. VAL evaluates its text as an expression, so "2*3" gives
  // 6, and empty text gives 0. ASC reads the byte as signed: 200 - 256 = -56. STR$(3) has 12
  // characters because numbers are padded on the left.
  const numeric_case cases[] = {
      {"SQR 3", 9},          {"SQR(-3)", 9},         {"SQRT 16", 4},          {"SIN 0", 0},
      {"COS 0", 1},          {"TAN 0", 0},           {"ARCTAN 1", pi / 4},    {"LOG(EXP(2))", 2},
      {"LOG10(1000)", 3},    {"EXP 0", 1},           {"ABS(-3.5)", 3.5},      {"SGN(-2)", -1},
      {"SGN 0", 0},          {"SGN 7", 1},           {"VAL(\"2*3\")", 6},      {"VAL(\"\")", 0},
      {"VAL(\"1e3\") + 1", 1001}, {"LEN(\"abc\")", 3}, {"LEN(\"\")", 0},        {"ASC(\"A\")", 65},
      {"ASC(\"\")", 0},      {"ASC(CHR$(200))", -56}, {"LEN(STR$(3))", 12},   {"SIN 0 + 1", 1},
      {"SQR 2 ^ 2", 16},     {"LEN(MID$(\"ABCDEF\", 2))", 5},
  };
  for (const auto& c : cases) EXPECT_NEAR(value_of(c.expression), c.expected, 1e-12) << c.expression;
  // These two stay out of the table because NaN lies within no tolerance of any value. Neither one
  // stops the program: value_of still expects code 0.
  EXPECT_TRUE(std::isnan(value_of("SQRT(-1)")));
  EXPECT_EQ(value_of("LOG(0)"), -std::numeric_limits<double>::infinity());
}

TEST(BasicExpression, StringFunctions) {
  struct string_case {
    const char* expression;
    const char* text;
  };
  // MID$ counts from 1, and a start of 0 acts like 1. A count beyond the end is cut to what is
  // there, and a start beyond the end or a negative count gives an empty string.
  const string_case cases[] = {
      {"STR$(3)", "           3"},     {"STR$(0.5)", "  5.0000e-01"}, {"STR$(-1e20)", "      -1e+20"},
      {"MID$(\"ABCDEF\", 2, 3)", "BCD"}, {"MID$(\"ABC\", 5)", ""},       {"MID$(\"ABCDEF\", 0, 2)", "AB"},
      {"MID$(\"ABCDEF\", 4)", "DEF"},    {"MID$(\"ABC\", 2, 99)", "BC"}, {"MID$(\"ABC\", 1, -1)", ""},
      {"CHR$(65) + \"b\"", "Ab"},       {"'say \"hi\"'", "say \"hi\""},  {"\"it's\"", "it's"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.expression), c.text) << c.expression;
}

TEST(BasicExpression, NumberToTextChoosesFormatByIntegrality) {
  struct format_case {
    double x;
    bool high;
    const char* text;
  };
  // A whole number takes the short form even if it is large, so 1e15 prints as 1e+15, while any
  // fraction takes the exponent form with a fixed number of digits.
  const format_case cases[] = {
      {3, false, "           3"},  {-42, false, "         -42"},       {0.5, false, "  5.0000e-01"},
      {1e15, false, "       1e+15"}, {1.0 / 3, false, "  3.3333e-01"}, {3, true, "                  3"},
      {1.0 / 3, true, "  3.333333333333e-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_to_text(c.x, c.high), c.text) << c.x;
  // High precision reaches PRINT and STR$ too.
  EXPECT_EQ(run_program("10 PRINT STR$(0.25)", true).output, "  2.500000000000e-01 \n");
}

TEST(BasicExpression, ZeroDivideIsReportedAndYieldsZero) {
  std::string errors;
  // The quotient becomes 0 and evaluation goes on, giving 0 + 2 = 2. Unlike other errors this one
  // neither ends the run nor names a line.
  EXPECT_EQ(value_of("1 / 0 + 2", &errors), 2);
  EXPECT_EQ(errors, "ERROR: Zero divide in Basic. Value set to zero.\n");
}

// With X = 3 the first term is (-3) ^ 2 = 9 and the second 3 * 2 = 6, so 15. Applying the sign
// after the power would give -9 + 6 = -3.
TEST(BasicExpression, ArgumentIsAPrimaryNotAnExpression) {
  // ABS -3 * 2 is ABS(-3) * 2; -X^2 is X squared.
  EXPECT_EQ(run_program("10 X = 3\n20 SAVE -X ^ 2 + ABS -3 * 2").moles.back(), 15);
}

}  // namespace
}  // namespace velquar::basic
