// Random programs made of BASIC words: whatever they do, they end with a
// result code and never crash or read out of bounds (run this under the
// sanitizers). Words that can loop forever are left out (GOTO, RUN, WHILE,
// FOR), and no number token can name a line, so THEN and ELSE never jump.

#include <random>

#include "basic_fake_host.h"

namespace velquar::basic {
namespace {

TEST(BasicRobustness, RandomTokenSoupEnds) {
  const char* words[] = {
      "A", "B$", "X(", "Y(1,2)", "1", "0", "-1", "2.5", "1e300", "\"s\"", "'t", "(", ")", "[", "]", "+", "-", "*",
      "/", "^", ",", ":", "=", "<", ">", "<=", "<>", "AND", "OR", "XOR", "MOD", "NOT", "SQR", "SQRT", "LOG",
      "EXP", "STR$", "VAL", "CHR$", "ASC", "LEN", "MID$", "REM", "LET", "PRINT", "IF", "THEN", "ELSE", "END",
      "GOSUB", "RETURN", "READ", "DATA", "RESTORE", "ON", "DIM", "LIST", "NEW", "DEL", "RENUM", "SAVE", "PUNCH",
      "TO", "STEP", "NEXT", "WEND", "#", ".", "?", "\n", "\n10 ", "\n20 ", "\n5 ", ";"};
  std::mt19937 rng(12345);
  testing_support::fake_host host;
  basic_keywords keywords;
  load_basic_keywords(keywords, host);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::string text = "10 ";
    for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i) {
      text += words[rng() % std::size(words)];
      if (rng() % 3) text += ' ';
    }
    basic_program program;
    int rc = compile_basic_program(text, program, keywords, host);
    if (rc == 0) rc = run_basic_program("run", program, keywords, host);
    // A program that fails says why.
    EXPECT_TRUE(rc == 0 || !host.errors.empty()) << text;
    run_basic_program("LIST: RENUM 100, 7: DEL 107-: run", program, keywords, host);
    host.output.clear();
    host.errors.clear();
    host.console.clear();
    host.punch.clear();
  }
}

}  // namespace
}  // namespace velquar::basic
