// Tokens of the embedded BASIC and the table of its keywords.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velquar::basic {

class basic_host;

// Token kinds. Codes below 20 are the lexical kinds; 20 and above are the
// keywords (codes 108, 112 and 113 are unused). Listing and the
// statement and function dispatch depend on these exact values.
enum token_code : int {
  TOKEN_VARIABLE = 0,
  TOKEN_NUMBER = 1,
  TOKEN_STRING = 2,
  TOKEN_ILLEGAL = 3,
  TOKEN_PLUS = 4,
  TOKEN_MINUS = 5,
  TOKEN_TIMES = 6,
  TOKEN_DIVIDE = 7,
  TOKEN_POWER = 8,
  TOKEN_LPAREN = 9,
  TOKEN_RPAREN = 10,
  TOKEN_COMMA = 11,
  TOKEN_SEMICOLON = 12,
  TOKEN_COLON = 13,
  TOKEN_EQ = 14,
  TOKEN_LT = 15,
  TOKEN_GT = 16,
  TOKEN_LE = 17,
  TOKEN_GE = 18,
  TOKEN_NE = 19,

  TOKEN_AND = 20,
  TOKEN_OR = 21,
  TOKEN_XOR = 22,
  TOKEN_MOD = 23,
  TOKEN_NOT = 24,
  TOKEN_SQR = 25,
  TOKEN_SQRT = 26,
  TOKEN_SIN = 27,
  TOKEN_COS = 28,
  TOKEN_TAN = 29,
  TOKEN_ARCTAN = 30,
  TOKEN_LOG = 31,
  TOKEN_EXP = 32,
  TOKEN_ABS = 33,
  TOKEN_SGN = 34,
  TOKEN_STRS = 35,  // STR$
  TOKEN_VAL = 36,
  TOKEN_CHRS = 37,  // CHR$
  TOKEN_ASC = 38,
  TOKEN_LEN = 39,
  TOKEN_MIDS = 40,  // MID$
  TOKEN_PEEK = 41,
  TOKEN_REM = 42,
  TOKEN_LET = 43,
  TOKEN_PRINT = 44,
  TOKEN_INPUT = 45,
  TOKEN_GOTO = 46,
  TOKEN_IF = 47,
  TOKEN_END = 48,
  TOKEN_STOP = 49,
  TOKEN_FOR = 50,
  TOKEN_NEXT = 51,
  TOKEN_WHILE = 52,
  TOKEN_WEND = 53,
  TOKEN_GOSUB = 54,
  TOKEN_RETURN = 55,
  TOKEN_READ = 56,
  TOKEN_DATA = 57,
  TOKEN_RESTORE = 58,
  TOKEN_GOTOXY = 59,
  TOKEN_ON = 60,
  TOKEN_DIM = 61,
  TOKEN_POKE = 62,
  TOKEN_LIST = 63,
  TOKEN_RUN = 64,
  TOKEN_NEW = 65,
  TOKEN_LOAD = 66,
  TOKEN_MERGE = 67,
  TOKEN_SAVE = 68,
  TOKEN_BYE = 69,
  TOKEN_DEL = 70,
  TOKEN_RENUM = 71,
  TOKEN_THEN = 72,
  TOKEN_ELSE = 73,
  TOKEN_TO = 74,
  TOKEN_STEP = 75,
  TOKEN_TC = 76,
  TOKEN_M0 = 77,
  TOKEN_M = 78,
  TOKEN_PARM = 79,
  TOKEN_ACT = 80,
  TOKEN_MOL = 81,
  TOKEN_LA = 82,
  TOKEN_LM = 83,
  TOKEN_SR = 84,
  TOKEN_SI = 85,
  TOKEN_TOT = 86,
  TOKEN_TK = 87,
  TOKEN_TIME = 88,
  TOKEN_LOG10 = 89,
  TOKEN_SIM_TIME = 90,
  TOKEN_EQUI = 91,
  TOKEN_GAS = 92,
  TOKEN_PUNCH = 93,
  TOKEN_KIN = 94,
  TOKEN_S_S = 95,
  TOKEN_MU = 96,
  TOKEN_ALK = 97,
  TOKEN_RXN = 98,
  TOKEN_DIST = 99,
  TOKEN_MISC1 = 100,
  TOKEN_MISC2 = 101,
  TOKEN_EDL = 102,
  TOKEN_STEP_NO = 103,
  TOKEN_SIM_NO = 104,
  TOKEN_TOTAL_TIME = 105,
  TOKEN_PUT = 106,
  TOKEN_GET = 107,
  TOKEN_CHARGE_BALANCE = 109,
  TOKEN_PERCENT_ERROR = 110,
  TOKEN_PLOT_XY = 111,
  TOKEN_CELL_NO = 114,
  TOKEN_EXISTS = 115,
  TOKEN_SURF = 116,
  TOKEN_OSMOTIC = 117,
};

// Longest kept variable name and keyword (longer words are cut).
constexpr std::size_t MAX_NAME_LENGTH = 20;
// Longest source line and string value; the line buffer holds this plus the
// terminating zero.
constexpr std::size_t MAX_LINE_LENGTH = 255;
constexpr std::size_t MAX_STRING_LENGTH = 255;

// One token of a line. Which member is meaningful depends on `kind`.
struct token {
  int kind = TOKEN_ILLEGAL;
  double number = 0;   // TOKEN_NUMBER
  int variable = -1;   // TOKEN_VARIABLE: slot in the program's variables
  char character = 0;  // TOKEN_ILLEGAL
  std::string text;    // TOKEN_STRING, and the rest of the line for TOKEN_REM
};

using token_list = std::vector<token>;

// The keyword table: lower-case name -> token code. Built once per run and
// only read afterwards.
class basic_keywords {
 public:
  // Token code of a lower-cased word, or -1 when it is not a keyword.
  int find(const std::string& lowered_word) const;
  std::size_t size() const { return commands_hash.size(); }

 private:
  friend int load_basic_keywords(basic_keywords& keywords, basic_host& host);
  friend void free_basic_keywords(basic_keywords& keywords);
  std::unordered_map<std::string, int> commands_hash;
};

// Number of names in the table ("go to" and "quit" share codes with "goto"
// and "bye").
constexpr int BASIC_KEYWORD_COUNT = 97;

// Enters all keywords; a name that cannot be stored is a fatal error.
int load_basic_keywords(basic_keywords& keywords, basic_host& host);
void free_basic_keywords(basic_keywords& keywords);

// Upper-case name of a keyword code as the listing prints it ("" if none).
std::string_view keyword_name(int code);

}  // namespace velquar::basic
