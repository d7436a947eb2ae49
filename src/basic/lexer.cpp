// The lexer: keyword table, tokenize_line and the listing of tokens.

#include <array>
#include <cstdlib>
#include <utility>

#include "basic/host.h"
#include "basic/interpreter.h"
#include "base/cformat.h"
#include "base/status.h"

namespace velquar::basic {

namespace {

// Translates BASIC source text into tokens and tokens back into text. One table of keyword
// spellings serves both directions: load_basic_keywords copies it into the hash where
// tokenize_line looks up each word, and keyword_name derives from it the upper-case names that
// list_tokens prints. The hash has to be loaded before any line is tokenized, because with an
// empty one every word becomes a variable. Variable tokens hold an index into the program's
// variables, so a token list can be listed only with the program it was tokenized for.
struct keyword_entry {
  const char* name;
  int code;
};

constexpr std::array<keyword_entry, BASIC_KEYWORD_COUNT> keyword_table{{
    {"and", TOKEN_AND},         {"or", TOKEN_OR},
    {"xor", TOKEN_XOR},         {"mod", TOKEN_MOD},
    {"not", TOKEN_NOT},         {"sqr", TOKEN_SQR},
    {"sqrt", TOKEN_SQRT},       {"sin", TOKEN_SIN},
    {"cos", TOKEN_COS},         {"tan", TOKEN_TAN},
    {"arctan", TOKEN_ARCTAN},   {"log", TOKEN_LOG},
    {"exp", TOKEN_EXP},         {"abs", TOKEN_ABS},
    {"sgn", TOKEN_SGN},         {"str$", TOKEN_STRS},
    {"val", TOKEN_VAL},         {"chr$", TOKEN_CHRS},
    {"asc", TOKEN_ASC},         {"len", TOKEN_LEN},
    {"mid$", TOKEN_MIDS},       {"peek", TOKEN_PEEK},
    {"rem", TOKEN_REM},         {"let", TOKEN_LET},
    {"print", TOKEN_PRINT},     {"input", TOKEN_INPUT},
    {"goto", TOKEN_GOTO},       {"go to", TOKEN_GOTO},
    {"if", TOKEN_IF},           {"end", TOKEN_END},
    {"stop", TOKEN_STOP},       {"for", TOKEN_FOR},
    {"next", TOKEN_NEXT},       {"while", TOKEN_WHILE},
    {"wend", TOKEN_WEND},       {"gosub", TOKEN_GOSUB},
    {"return", TOKEN_RETURN},   {"read", TOKEN_READ},
    {"data", TOKEN_DATA},       {"restore", TOKEN_RESTORE},
    {"gotoxy", TOKEN_GOTOXY},   {"on", TOKEN_ON},
    {"dim", TOKEN_DIM},         {"poke", TOKEN_POKE},
    {"list", TOKEN_LIST},       {"run", TOKEN_RUN},
    {"new", TOKEN_NEW},         {"load", TOKEN_LOAD},
    {"merge", TOKEN_MERGE},     {"save", TOKEN_SAVE},
    {"bye", TOKEN_BYE},         {"quit", TOKEN_BYE},
    {"del", TOKEN_DEL},         {"renum", TOKEN_RENUM},
    {"then", TOKEN_THEN},       {"else", TOKEN_ELSE},
    {"to", TOKEN_TO},           {"step", TOKEN_STEP},
    {"tc", TOKEN_TC},           {"m0", TOKEN_M0},
    {"m", TOKEN_M},             {"parm", TOKEN_PARM},
    {"act", TOKEN_ACT},         {"mol", TOKEN_MOL},
    {"la", TOKEN_LA},           {"lm", TOKEN_LM},
    {"sr", TOKEN_SR},           {"si", TOKEN_SI},
    {"tot", TOKEN_TOT},         {"tk", TOKEN_TK},
    {"time", TOKEN_TIME},       {"log10", TOKEN_LOG10},
    {"sim_time", TOKEN_SIM_TIME}, {"equi", TOKEN_EQUI},
    {"gas", TOKEN_GAS},         {"punch", TOKEN_PUNCH},
    {"kin", TOKEN_KIN},         {"s_s", TOKEN_S_S},
    {"mu", TOKEN_MU},           {"alk", TOKEN_ALK},
    {"rxn", TOKEN_RXN},         {"dist", TOKEN_DIST},
    {"misc1", TOKEN_MISC1},     {"misc2", TOKEN_MISC2},
    {"edl", TOKEN_EDL},         {"step_no", TOKEN_STEP_NO},
    {"sim_no", TOKEN_SIM_NO},   {"total_time", TOKEN_TOTAL_TIME},
    {"put", TOKEN_PUT},         {"get", TOKEN_GET},
    {"charge_balance", TOKEN_CHARGE_BALANCE}, {"percent_error", TOKEN_PERCENT_ERROR},
    {"cell_no", TOKEN_CELL_NO}, {"exists", TOKEN_EXISTS},
    {"surf", TOKEN_SURF},       {"plot_xy", TOKEN_PLOT_XY},
    {"osmotic", TOKEN_OSMOTIC},
}};

// These tests cover ASCII only and ignore the locale; an accented letter is therefore no part of a
// name.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_decimal(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the longest prefix of `s` in decimal or exponent notation
// (digits [. digits] [e [sign] digits]); 0 when there is no digit.
std::size_t decimal_prefix(std::string_view s) {
  std::size_t i = 0;
  // Counts digits on both sides of the point, so "5." and ".5" are numbers but a lone "." is not.
  std::size_t digits = 0;
  while (i < s.size() && is_decimal(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_decimal(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is scanned with a separate index and accepted only if a digit follows. "1.5e-3"
    // yields 6, but "2e+" yields 1 and leaves "e+" to be read as further tokens.
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && is_decimal(s[j])) {
      while (j < s.size() && is_decimal(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

// Expects the word already in lower case. The result -1 cannot be mistaken for a keyword, since
// codes are also used as array indexes and are not negative.
int basic_keywords::find(const std::string& lowered_word) const {
  auto it = commands_hash.find(lowered_word);
  return it == commands_hash.end() ? -1 : it->second;
}

int load_basic_keywords(basic_keywords& keywords, basic_host& host) {
  keywords.commands_hash.clear();
  keywords.commands_hash.reserve(2 * BASIC_KEYWORD_COUNT);
  for (const keyword_entry& k : keyword_table) {
    // emplace refuses a key that is already present, so a spelling entered twice in the table is
    // caught here. A fatal report is expected to throw; the return covers a host that comes back
    // from it.
    if (!keywords.commands_hash.emplace(k.name, k.code).second) {
      host.report_error("Hash table error in basic commands initialization.", FATAL);
      return ERROR;
    }
  }
  return OK;
}

void free_basic_keywords(basic_keywords& keywords) { keywords.commands_hash.clear(); }

std::string_view keyword_name(int code) {
  static constexpr auto upper_names = [] {
    // First name of each code, upper-cased at compile time.
    std::array<std::array<char, 16>, TOKEN_OSMOTIC + 1> names{};
    for (const keyword_entry& k : keyword_table) {
      auto& n = names[static_cast<std::size_t>(k.code)];
      if (n[0] != 0) continue;
      for (std::size_t i = 0; k.name[i] != 0 && i + 1 < n.size(); ++i) {
        char c = k.name[i];
        n[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      }
    }
    return names;
  }();
  if (code < 0 || static_cast<std::size_t>(code) >= upper_names.size()) return {};
  return std::string_view(upper_names[static_cast<std::size_t>(code)].data());
}

// line -> { token }
// token -> string | symbol | word | number | illegal character
void tokenize_line(std::string_view text, token_list& out, basic_program& program,
                   const basic_keywords& keywords) {
  out.clear();
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Each pass consumes at least one character, which is what ends the loop on any input.
  while (i < n) {
    char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    token t;
    if (c == '"' || c == '\'') {
      // string -> quote { character } [quote]
      std::size_t close = text.find(c, i + 1);
      // A string without its closing quote runs to the end of the text. Only the same quote
      // character closes it, so "it's" in double quotes keeps its apostrophe.
      std::size_t end = close == std::string_view::npos ? n : close;
      t.kind = TOKEN_STRING;
      t.text.assign(text.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? n : close + 1;
    } else if (is_letter(c)) {
      // word -> letter { letter | digit | '$' | '_' }
      std::string word;
      std::size_t j = i;
      while (j < n && (is_letter(text[j]) || is_decimal(text[j]) || text[j] == '$' || text[j] == '_')) {
        // Characters past MAX_NAME_LENGTH are consumed but dropped, so names that differ only
        // beyond that length are the same variable. Case is lost too: Ca and CA are one name.
        if (word.size() < MAX_NAME_LENGTH) word.push_back(lower(text[j]));
        ++j;
      }
      i = j;
      int code = keywords.find(word);
      // Keywords match whole words only: "format" is a variable, not FOR followed by "mat".
      if (code >= 0) {
        t.kind = code;
        if (code == TOKEN_REM) {
          // The remark keeps everything after the keyword, including the blank, so that
          // list_tokens can restore it by putting REM in front.
          t.text.assign(text.substr(i));
          i = n;
        }
      } else {
        t.kind = TOKEN_VARIABLE;
        t.variable = find_or_create_variable(program, word);
      }
    } else if (is_decimal(c) || c == '.') {
      // A sign is never part of the number: "-5" becomes a minus and a 5. The length is 0 only for
      // a point without digits.
      std::size_t len = decimal_prefix(text.substr(i));
      if (len == 0) {
        t.kind = TOKEN_ILLEGAL;
        t.character = c;
        ++i;
      } else {
        // The prefix holds only digits, '.', 'e' and a sign, so strtod reads
        // exactly it (no hexadecimal, no locale surprises in the "C" locale).
        std::string digits(text.substr(i, len));
        t.kind = TOKEN_NUMBER;
        t.number = std::strtod(digits.c_str(), nullptr);
        i += len;
      }
    } else {
      // Steps past the character first, so that the cases for '<' and '>' find the possible second
      // character at text[i].
      ++i;
      switch (c) {
        // Square and round brackets give the same tokens, and listings show them as round ones.
        case '(': case '[': t.kind = TOKEN_LPAREN; break;
        case ')': case ']': t.kind = TOKEN_RPAREN; break;
        case '*': t.kind = TOKEN_TIMES; break;
        case '+': t.kind = TOKEN_PLUS; break;
        case ',': t.kind = TOKEN_COMMA; break;
        case '-': t.kind = TOKEN_MINUS; break;
        case '/': t.kind = TOKEN_DIVIDE; break;
        case ':': t.kind = TOKEN_COLON; break;
        case ';': t.kind = TOKEN_SEMICOLON; break;
        case '=': t.kind = TOKEN_EQ; break;
        case '?': t.kind = TOKEN_PRINT; break;
        case '^': t.kind = TOKEN_POWER; break;
        case '<':
          if (i < n && text[i] == '=') {
            t.kind = TOKEN_LE;
            ++i;
          } else if (i < n && text[i] == '>') {
            t.kind = TOKEN_NE;
            ++i;
          } else {
            t.kind = TOKEN_LT;
          }
          break;
        case '>':
          if (i < n && text[i] == '=') {
            t.kind = TOKEN_GE;
            ++i;
          } else {
            t.kind = TOKEN_GT;
          }
          break;
        default:
          t.kind = TOKEN_ILLEGAL;
          t.character = c;
      }
    }
    out.push_back(std::move(t));
  }
}

namespace {

// Variables, numbers and the keywords printed as words are separated by a
// blank when two of them follow each other.
bool is_word_token(int kind) {
  // The range tests depend on the order of the token codes; a new keyword's code decides whether
  // it is spaced as a word.
  return kind == TOKEN_VARIABLE || kind == TOKEN_NUMBER || (kind >= TOKEN_NOT && kind <= TOKEN_RENUM) ||
         kind >= TOKEN_TC;
}

}  // namespace

std::string list_tokens(const token_list& tokens, const basic_program& program, bool high_precision) {
  std::string out;
  int previous = -1;
  for (const token& t : tokens) {
    // Without this blank a variable a followed by the number 5 could be read back as the name a5.
    // NOT is exempt because it is printed with its own trailing blank, and -1 marks the start,
    // where no blank is due.
    if (is_word_token(t.kind) && previous >= 0 && is_word_token(previous) && previous != TOKEN_NOT)
      out.push_back(' ');
    previous = t.kind;
    switch (t.kind) {
      case TOKEN_VARIABLE: out += program.variables[static_cast<std::size_t>(t.variable)].name; break;
      case TOKEN_NUMBER: out += number_to_text(t.number, high_precision); break;
      // Strings are listed in double quotes whichever quote the source used.
      case TOKEN_STRING: out += c_format("\"%s\"", t.text.c_str()); break;
      case TOKEN_ILLEGAL: out += c_format("{%c}", t.character); break;
      case TOKEN_REM: out += "REM" + t.text; break;
      case TOKEN_PLUS: out += '+'; break;
      case TOKEN_MINUS: out += '-'; break;
      case TOKEN_TIMES: out += '*'; break;
      case TOKEN_DIVIDE: out += '/'; break;
      case TOKEN_POWER: out += '^'; break;
      case TOKEN_LPAREN: out += '('; break;
      case TOKEN_RPAREN: out += ')'; break;
      case TOKEN_COMMA: out += ','; break;
      case TOKEN_SEMICOLON: out += ';'; break;
      case TOKEN_COLON: out += " : "; break;
      case TOKEN_EQ: out += " = "; break;
      case TOKEN_LT: out += " < "; break;
      case TOKEN_GT: out += " > "; break;
      case TOKEN_LE: out += " <= "; break;
      case TOKEN_GE: out += " >= "; break;
      case TOKEN_NE: out += " <> "; break;
      case TOKEN_AND: out += " AND "; break;
      case TOKEN_OR: out += " OR "; break;
      case TOKEN_XOR: out += " XOR "; break;
      case TOKEN_MOD: out += " MOD "; break;
      case TOKEN_NOT: out += "NOT "; break;
      case TOKEN_THEN: out += " THEN "; break;
      case TOKEN_ELSE: out += " ELSE "; break;
      case TOKEN_TO: out += " TO "; break;
      case TOKEN_STEP: out += " STEP "; break;
      // The remaining keywords print their upper-case table name, so a '?' in the source is listed
      // as PRINT.
      default: out += keyword_name(t.kind);
    }
  }
  return out;
}

}  // namespace velquar::basic
