// The tokenizer and the keyword table.

#include "basic_fake_host.h"

namespace velquar::basic {
namespace {

// Feeds single lines to the tokenizer and checks the resulting tokens, either in full or by kind
// alone. Each call returns a new token list, but the program behind it lives as long as the test,
// so a variable named in two calls keeps its entry there. A variable token holds an index into
// that list of variables.
class BasicLexer : public testing_support::BasicFixture {
 protected:
  token_list tokens(const std::string& text) {
    token_list out;
    tokenize_line(text, out, program, keywords);
    return out;
  }
  std::vector<int> kinds(const std::string& text) {
    std::vector<int> k;
    for (const auto& t : tokens(text)) k.push_back(t.kind);
    return k;
  }
};

TEST_F(BasicLexer, KeywordTableHasAllNames) {
  EXPECT_EQ(keywords.size(), 97u);
  EXPECT_EQ(keywords.find("go to"), TOKEN_GOTO);
  EXPECT_EQ(keywords.find("quit"), TOKEN_BYE);
  EXPECT_EQ(keywords.find("surf"), TOKEN_SURF);
  EXPECT_EQ(keywords.find("plot_xy"), TOKEN_PLOT_XY);
  EXPECT_EQ(keywords.find("osmotic"), TOKEN_OSMOTIC);
  EXPECT_EQ(keywords.find("charge_balance"), 109);
  EXPECT_EQ(keywords.find("PRINT"), -1);  // the table is lower case
}

TEST_F(BasicLexer, NumbersAndSymbols) {
  auto t = tokens("1.5e-3 .5 7. 2E+2 1e");
  // Five words give six tokens, because the last one splits in two.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].number, 1.5e-3);
  EXPECT_EQ(t[1].number, 0.5);
  EXPECT_EQ(t[2].number, 7);
  EXPECT_EQ(t[3].number, 200);
  EXPECT_EQ(t[4].number, 1);  // "1e": the exponent is incomplete,
  EXPECT_EQ(t[5].kind, TOKEN_VARIABLE);  // so e is a variable
  // Hexadecimal is not decimal notation: 0 then the variable x1f.
  EXPECT_EQ(kinds("0x1F"), (std::vector<int>{TOKEN_NUMBER, TOKEN_VARIABLE}));
  // The longest symbol wins, so <= and <> are single tokens. Square brackets yield the same tokens
  // as round ones, and ? the same as PRINT.
  EXPECT_EQ(kinds(". ( [ ) ] * + , - / : ; = ? ^ < <= <> > >= #"),
            (std::vector<int>{TOKEN_ILLEGAL, TOKEN_LPAREN, TOKEN_LPAREN, TOKEN_RPAREN, TOKEN_RPAREN, TOKEN_TIMES,
                              TOKEN_PLUS, TOKEN_COMMA, TOKEN_MINUS, TOKEN_DIVIDE, TOKEN_COLON, TOKEN_SEMICOLON,
                              TOKEN_EQ, TOKEN_PRINT, TOKEN_POWER, TOKEN_LT, TOKEN_LE, TOKEN_NE, TOKEN_GT, TOKEN_GE,
                              TOKEN_ILLEGAL}));
  EXPECT_EQ(kinds("> ="), (std::vector<int>{TOKEN_GT, TOKEN_EQ}));
}

TEST_F(BasicLexer, StringsAndRem) {
  auto t = tokens("\"it's\" 'say \"x\"' \"open");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "it's");
  EXPECT_EQ(t[1].text, "say \"x\"");
  // The end of the line closes a string that has no closing quote.
  EXPECT_EQ(t[2].text, "open");
  t = tokens("A = 1 rem : B = 'x");
  // REM takes the rest of the line as its text, so the colon and the quote in it make no tokens.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].kind, TOKEN_REM);
  EXPECT_EQ(t[3].text, " : B = 'x");
}

TEST_F(BasicLexer, VariablesAreFoundByLowerCaseName) {
  auto t = tokens("Rate1$ RATE1$ x X Abcdefghijklmnopqrstuvwxy abcdefghijklmnopqrstZZ go");
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].variable, t[1].variable);
  EXPECT_EQ(t[2].variable, t[3].variable);
  // Names are cut to 20 characters, so these two differ only in the part that is dropped.
  EXPECT_EQ(t[4].variable, t[5].variable);
  EXPECT_NE(t[0].variable, t[2].variable);
  const auto& v = program.variables;
  EXPECT_EQ(v[static_cast<std::size_t>(t[0].variable)].name, "rate1$");
  EXPECT_TRUE(v[static_cast<std::size_t>(t[0].variable)].is_string);
  EXPECT_FALSE(v[static_cast<std::size_t>(t[2].variable)].is_string);
  EXPECT_EQ(v[static_cast<std::size_t>(t[4].variable)].name, "abcdefghijklmnopqrst");
  // "go" is a variable: a word never holds the blank of "go to".
  EXPECT_EQ(t[6].kind, TOKEN_VARIABLE);
}

}  // namespace
}  // namespace velquar::basic
