// The embedded BASIC: compiling a program text into a stored program and
// running commands on it.
//
//   basic_keywords keywords;           // once per run
//   load_basic_keywords(keywords, host);
//   basic_program rate;                // one per stored program
//   int rc = compile_basic_program(text, rate, keywords, host);
//   if (rc == 0) rc = run_basic_program("run", rate, keywords, host);
//
// A non-zero result is the code of the last run-time error; its message has
// already gone to host.report_error.
#pragma once

#include <string>
#include <string_view>

#include "basic/host.h"
#include "basic/program.h"
#include "basic/tokens.h"

namespace velquar::basic {

// Parses every line of `text` (lines cut at ';' or newline) into a fresh
// program; a line without a number is executed at once. Returns 0 or the
// last error code.
int compile_basic_program(std::string_view text, basic_program& program, const basic_keywords& keywords,
                          basic_host& host);

// Executes the command text (callers give "run") on a compiled program.
// Returns 0 or the last error code.
int run_basic_program(std::string_view command, basic_program& program, const basic_keywords& keywords,
                      basic_host& host);

// Converts one source line into tokens; variables named in it are created
// in `program`. Never fails: unknown characters become TOKEN_ILLEGAL.
void tokenize_line(std::string_view text, token_list& out, basic_program& program,
                   const basic_keywords& keywords);

// Stores, replaces or deletes one numbered line and returns its number, or
// returns 0 with the tokens of a line without a number in `immediate`.
// Clears the control stack and the READ position. A line longer than
// MAX_LINE_LENGTH or a line number beyond 2147483647 is a BASIC error.
long parse_program_line(std::string_view text, basic_program& program, const basic_keywords& keywords,
                        basic_host& host, token_list& immediate);

// "%12g" for an integral value, else "%12.4e"; at high precision "%19g"
// and "%20.12e". Leading blanks are kept.
std::string number_to_text(double x, bool high_precision);

// The tokens of one line as LIST prints them (without the number).
std::string list_tokens(const token_list& tokens, const basic_program& program, bool high_precision);

// The text of an escape code reported without a handler:
// "Pascal system error %d (...)" or "Pascal system I/O error %d (...)".
std::string escape_code_text(int code, int io_result);

}  // namespace velquar::basic
