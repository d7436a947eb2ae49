#include "input/line_reader.h"

#include "base/nearest_name.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/driver.h"
#include "base/settings.h"

namespace velquar {

namespace {

// The first word of a line for keyword tests: leading white space skipped,
// ended by white space, "," or ";".
std::string_view first_word(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && is_white(text[b])) ++b;
  size_t e = b;
  while (e < text.size() && !is_white(text[e]) && text[e] != ',' && text[e] != ';') ++e;
  return text.substr(b, e - b);
}

}  // namespace


int LineReader::assemble_line(Stream& stream) {
  line_as_read.clear();
  unknown_option_reported = false;
  std::FILE* f = stream.file();
  if (f == nullptr) return LINE_EOF;
  if (counted_ != &stream || counted_file_ != f) {
    counted_ = &stream;
    counted_file_ = f;
    newlines_ = 0;
  }
  if (newlines_ == 0 && std::ftell(f) == 0) {
    // A UTF-8 byte-order mark, as some editors begin a file with, is no
    // part of the text.
    const int c = getc(f);
    if (c == 0xEF) {
      const int b = getc(f), o = getc(f);
      if (b != 0xBB || o != 0xBF) std::fseek(f, 0, SEEK_SET);
    } else if (c != EOF) {
      ungetc(c, f);
    }
  }
  line_start_ = newlines_ + 1;
  if (locate) driver_.location = source_name + ":" + std::to_string(line_start_);
  auto next_char = [&]() {
    int c = getc(f);
    if (c == '\n') ++newlines_;
    if (c == '\0') {
      // A NUL byte would end the line in every later text operation; it is
      // read as a blank and reported once per stream.
      if (report_nul_++ == 0)
        driver_.report_warning("Input contains a NUL character; it is read as a blank.");
      c = ' ';
    }
    return c;
  };
  for (;;) {
    int c = next_char();
    if (c == EOF) return line_as_read.empty() ? LINE_EOF : LINE_DATA;
    if (c == '#') {
      line_as_read.push_back('#');
      while ((c = next_char()) != EOF && c != '\n') line_as_read.push_back(static_cast<char>(c));
      return LINE_DATA;
    }
    if (c == '\n' || c == ';') return LINE_DATA;
    if (c != '\\') {
      line_as_read.push_back(static_cast<char>(c));
      continue;
    }
    // Backslash: followed by optional white space and a newline it joins two
    // physical lines; followed by anything else it stays in the line.
    size_t backslash = line_as_read.size();
    line_as_read.push_back('\\');
    for (;;) {
      c = next_char();
      if (c == EOF) return LINE_DATA;
      if (c == '\\') {
        backslash = line_as_read.size();
        line_as_read.push_back('\\');
        continue;
      }
      if (c == '\n') {
        line_as_read.erase(backslash, 1);
        break;
      }
      line_as_read.push_back(static_cast<char>(c));
      if (!is_white(static_cast<char>(c))) break;
    }
  }
}

int LineReader::next_nonblank_line(Stream& stream) {
  for (;;) {
    if (assemble_line(stream) == LINE_EOF) {
      // A stream without a file and a plain end both count as end of file; a read error is
      // reported instead.
      if (stream.file() == nullptr || std::feof(stream.file()) || !std::ferror(stream.file())) {
        next_keyword_number = KEY_EOF;
        line_work.clear();
        return LINE_EOF;
      }
      driver_.report_error("Reading input file.", NONFATAL);
      driver_.report_error("fgetc returned an error.", FATAL);
    }
    // A line holding just a comment becomes blank by this cut and is skipped below, while
    // line_as_read keeps the comment for the echo.
    size_t hash = line_as_read.find('#');
    line_work.assign(line_as_read, 0, hash == std::string::npos ? line_as_read.size() : hash);
    bool blank = true;
    for (char c : line_work)
      if (!is_white(c)) {
        blank = false;
        break;
      }
    if (blank) continue;
    if (test_keyword(line_work)) return LINE_KEYWORD;
    std::string token;
    size_t cursor = 0;
    take_token(token, line_work, cursor);
    // A letter must follow the dash, so "-m" is an option and "-5.2" is data.
    if (token.size() > 1 && token[0] == '-' && is_alpha(token[1])) return LINE_OPTION;
    return LINE_DATA;
  }
}

bool LineReader::test_keyword(std::string_view text) {
  int n = find_keyword(first_word(text));
  // Set even when the word is no keyword: after a data or option line the number is -1.
  next_keyword_number = n;
  return n >= 0;
}

int LineReader::read_checked_line(const char* context, bool allow_empty, bool allow_eof,
                                  bool allow_keyword, bool print) {
  // This silences data lines of the database, but not its keyword lines, which the echo test below
  // lets through whatever `print` says.
  if (reading_database) print = false;
  int kind;
  for (;;) {
    kind = next_nonblank_line(*read_stream);
    if (settings_.print.echo_input &&
        (kind == LINE_KEYWORD || (print && kind != LINE_EOF))) {
      driver_.output_stream.write("\t");
      driver_.output_stream.write(line_as_read);
      driver_.output_stream.write("\n");
    }
    if (kind == LINE_EMPTY && !allow_empty) continue;
    break;
  }
  if (kind == LINE_EOF && !allow_eof) {
    driver_.report_error(
        c_format("Unexpected eof while reading %s\nExecution terminated.\n", context), FATAL);
  }
  // The error is counted, yet the line is still returned as a keyword line, so the caller can end
  // its block there.
  if (kind == LINE_KEYWORD && !allow_keyword) {
    driver_.input_error(
        c_format("Expected data for %s, but got a keyword ending data block.", context));
  }
  last_line_kind = kind;
  return kind;
}

int LineReader::get_option(std::span<const char* const> options, size_t& next) {
  int kind = read_checked_line("get_option", false, true, true, false);
  if (kind == LINE_EOF) return OPT_END_OF_FILE;
  if (kind == LINE_KEYWORD) return OPT_KEYWORD_LINE;
  std::string word;
  size_t cursor = 0;
  take_token(word, line_work, cursor);
  size_t word_start = cursor - word.size();
  int index = -1;
  int result;
  if (kind == LINE_OPTION) {
    if (!match_option(std::string_view(word).substr(1), index, options, false)) {
      std::vector<std::string_view> names(options.begin(), options.end());
      if (std::string near = nearest_name(std::string_view(word).substr(1), names); !near.empty())
        driver_.hint_next("-" + near);
      if (!reading_database) {
        driver_.output_stream.write("\t");
        driver_.output_stream.write(line_as_read);
        driver_.output_stream.write("\n");
      }
      driver_.report_error("Unknown option.", NONFATAL);
      driver_.report_error(line_as_read, NONFATAL);
      ++driver_.input_error_count;
      unknown_option_reported = true;
      next = 0;
      return OPT_NO_MATCH;
    }
    std::string full = options[static_cast<size_t>(index)];
    replace_first(word, full, line_as_read);
    line_work.replace(word_start, word.size(), full);
    next = word_start + full.size();
    result = index;
  } else if (match_option(word, index, options, true)) {
    next = cursor;
    result = index;
  } else {
    next = 0;
    result = OPT_DATA_LINE;
  }
  if (settings_.print.echo_input && !reading_database) {
    driver_.output_stream.write("\t");
    driver_.output_stream.write(line_as_read);
    driver_.output_stream.write("\n");
  }
  return result;
}

bool match_option(std::string_view word, int& index, std::span<const char* const> options,
                  bool exact) {
  // Just the word is lowered, so the options must be given in lower case. The first match wins,
  // which lets the order of a table decide what an ambiguous abbreviation means.
  std::string w = lowered(word);
  for (size_t i = 0; i < options.size(); ++i) {
    std::string_view option = options[i];
    // An empty word is the beginning of any option, hence the test for it.
    bool match = exact ? option == w : (!w.empty() && option.substr(0, w.size()) == w);
    if (match) {
      index = static_cast<int>(i);
      return true;
    }
  }
  index = -1;
  return false;
}

bool read_switch(std::string_view text, bool default_value) {
  std::string token;
  size_t cursor = 0;
  if (take_token(token, text, cursor) == TOKEN_EMPTY) return default_value;
  // Words such as "no" and "0" therefore give true.
  return !(token[0] == 'F' || token[0] == 'f');
}

bool scan_int(std::string_view text, long& value, size_t* used) {
  // strtol needs a terminated string, which a string_view does not promise.
  std::string copy(text);
  const char* begin = copy.c_str();
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old ERANGE would make a good number fail.
  errno = 0;
  long v = std::strtol(begin, &end, 10);
  // The limits of int let callers cast the result, as long is wider on some platforms. On failure
  // `value` and `used` stay untouched.
  if (end == begin || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
  value = v;
  if (used) *used = static_cast<size_t>(end - begin);
  return true;
}

bool scan_double(std::string_view text, double& value, size_t* used) {
  std::string copy(text);
  const char* begin = copy.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  // Turns down "nan", "inf" and overflow such as 1e999, for which strtod returns infinity.
  // Underflow is no failure: the tiny or zero result is taken.
  if (end == begin || !std::isfinite(v)) return false;
  value = v;
  if (used) *used = static_cast<size_t>(end - begin);
  return true;
}

namespace {
// Reads two integers from a text whose first "-" has become a blank.
int scan_two_ints(std::string text, long& n, long& m) {
  // In "3-7" the second number would be read as -7; with the blank the text gives 3 and 7. The
  // result is the count of numbers found.
  size_t used = 0;
  if (!scan_int(text, n, &used)) return 0;
  if (!scan_int(std::string_view(text).substr(used), m)) return 1;
  return 2;
}
}  // namespace

number_and_description read_number_and_description(Driver& driver, std::string_view text) {
  number_and_description result;
  std::string token;
  size_t cursor = 0;
  take_token(token, text, cursor);
  std::string keyword = lowered(token);
  int keyword_number = find_keyword(keyword);
  if (keyword_number >= 0) keyword = keyword_name(keyword_number);
  // Lets a word that is no number go back to the description: "SOLUTION River water" keeps the
  // number 1 and is described as "River water".
  size_t before = cursor;
  int kind = take_token(token, text, cursor);
  if (kind == TOKEN_DIGIT) {
    size_t dash = token.find('-');
    if (dash != std::string::npos) {
      std::string range = token;
      range[dash] = ' ';
      long n = 1, m = 1;
      // A range n-m holds m - n + 1 numbers, so 1-1000000 passes with a difference of 999999 and
      // 1-1000001 is refused. After an error both numbers stay 1 and the description is still
      // read.
      if (scan_two_ints(range, n, m) == 2 && m - n >= MAX_RANGE_NUMBERS) {
        driver.input_error(c_format("Number range for %s, %ld-%ld, holds more than %ld numbers.", keyword.c_str(), n,
                                    m, MAX_RANGE_NUMBERS));
        driver.report_error(std::string(text), NONFATAL);
      } else if (scan_two_ints(range, n, m) == 2) {
        result.user_number = static_cast<int>(n);
        result.user_number_end = static_cast<int>(m);
      } else {
        driver.input_error(c_format("Reading number range for %s.", keyword.c_str()));
      }
    } else {
      long n = 1;
      if (scan_int(token, n)) {
        result.user_number = result.user_number_end = static_cast<int>(n);
      } else {
        driver.input_error(c_format("Reading number range for %s.", keyword.c_str()));
      }
    }
  } else {
    cursor = before;
  }
  while (cursor < text.size() && is_white(text[cursor])) ++cursor;
  result.description.assign(text.substr(cursor));
  return result;
}

void read_integer_list(Driver& driver, const std::string& line_as_read, std::string_view text,
                       size_t& cursor, bool positive, std::vector<integer_range>& list) {
  auto error = [&](const char* message) {
    driver.report_error(message, NONFATAL);
    driver.report_error(line_as_read, NONFATAL);
    ++driver.input_error_count;
  };
  std::string word;
  for (;;) {
    size_t before = cursor;
    if (take_token(word, text, cursor) == TOKEN_EMPTY) return;
    long value = 0;
    if (!scan_int(word, value)) {
      cursor = before;
      return;
    }
    list.push_back({value, value, driver.location});
    if (value < 1 && positive) error("Expected an integer greater than zero.");
    size_t dash = word.find('-');
    if (dash == std::string::npos) continue;
    std::string range = word;
    range[dash] = ' ';
    long n = 0, m = 0;
    if (scan_two_ints(range, n, m) == 2) {
      if (m < n) error("Expected an integer range n-m, with n <= m.");
      else if (m < 1 && positive) error("Expected an integer greater than zero.");
      else list.back().last = m;
    } else {
      error("Expected an integer range n-m.");
    }
  }
}

}  // namespace velquar
