// Logical lines, keyword lines and option lines of the database and input
// files, and the small readers that most keyword blocks share.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/keywords.h"
#include "base/stream.h"

namespace velquar {

class Driver;
struct Settings;

enum line_kind : int {
  LINE_EOF = -1,
  LINE_DATA = 1,
  LINE_EMPTY = 2,
  LINE_KEYWORD = 3,
  LINE_OPTION = 8,
};

enum option_result : int {
  OPT_END_OF_FILE = -1,
  OPT_KEYWORD_LINE = -2,
  OPT_NO_MATCH = -3,
  OPT_DATA_LINE = -4,
};

// The state of the line reader: the last logical line and what it was.
class LineReader {
 public:
  LineReader(Driver& driver, const Settings& settings) : driver_(driver), settings_(settings) {}

  std::string line_as_read;  // as read, comments included
  std::string line_work;     // line_as_read cut at its first "#"
  int next_keyword_number = KEY_EOF;
  int last_line_kind = LINE_EOF;
  bool reading_database = false;  // the database stream is being read
  bool database_allowed = true;   // DATABASE may still come as first keyword
  Stream* read_stream = nullptr;
  // While on, every line read sets the driver's location: source_name and
  // the number of the physical line where the logical line begins.
  bool locate = false;
  std::string source_name;
  // The physical line (from 1) where the last logical line read begins.
  int line_number() const { return line_start_; }
  // The line just read is an option that get_option has reported as
  // unknown (and counted): the block's reader reports nothing more of it.
  bool unknown_option_reported = false;

  // Next logical line of the stream into line_as_read: LINE_DATA, or
  // LINE_EOF when the stream ends before any character.
  int assemble_line(Stream& stream);
  // Type of the next nonblank logical line (blank and comment lines skipped).
  int next_nonblank_line(Stream& stream);
  // True when the first word of the text is a keyword; sets next_keyword_number.
  bool test_keyword(std::string_view text);
  int read_checked_line(const char* context, bool allow_empty, bool allow_eof,
                        bool allow_keyword, bool print);
  // Reads the next line and matches its first word against the options:
  // an option index, or one of OPT_*. `next` receives the position in
  // line_work after the option word.
  int get_option(std::span<const char* const> options, size_t& next);

 private:
  Driver& driver_;
  const Settings& settings_;
  int report_nul_ = 0;
  // Newlines read so far from counted_, the stream being read.
  const Stream* counted_ = nullptr;
  const std::FILE* counted_file_ = nullptr;
  int newlines_ = 0;
  int line_start_ = 0;
};

// TRUE and the index of the first matching option; else FALSE and -1. With
// exact false an option matches when it begins with the (lower-cased) word.
bool match_option(std::string_view word, int& index, std::span<const char* const> options,
                  bool exact);
// The next word of the text: the default when there is none, false when it
// starts with F or f, true otherwise.
bool read_switch(std::string_view text, bool default_value);

// Most numbers a range n-m of a block or of SAVE may hold: each number is a
// copy of the entity, and a range beyond this is a mistake, not a request.
constexpr long MAX_RANGE_NUMBERS = 1000000;

struct number_and_description {
  int user_number = 1;
  int user_number_end = 1;
  std::string description;
};
// Parses a keyword line: "KEYWORD [n[-m]] [description]".
number_and_description read_number_and_description(Driver& driver, std::string_view text);

// A number of an integer list (first == last) or a range n-m of it, kept
// unexpanded, with the place of the line it was read from ("FILE:LINE", or
// empty), for a message about it after its block is read.
struct integer_range {
  long first = 0;
  long last = 0;
  std::string location;
  bool operator==(const integer_range&) const = default;
};
// Appends integers and ranges n-m from the text at `cursor` to the list,
// stopping at the first word that is not an integer.
void read_integer_list(Driver& driver, const std::string& line_as_read, std::string_view text,
                       size_t& cursor, bool positive, std::vector<integer_range>& list);

// Leading integer of a word as strtol would read it; false when none.
bool scan_int(std::string_view text, long& value, size_t* used = nullptr);
// Leading floating-point number of a text as strtod would read it.
bool scan_double(std::string_view text, double& value, size_t* used = nullptr);

}  // namespace velquar
