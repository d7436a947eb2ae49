/*
 * Collects the text of BASIC programs from input lines and stores it without running it.
 * USER_PRINT and USER_PUNCH share one loop that fills a single program, while RATES has its own
 * because one block can hold several named programs. In both, get_option sorts the lines, and a
 * keyword line or the end of the file finishes the block.
 */
#include "input/basic_blocks.h"

#include <array>
#include <string>

#include "run/embedding.h"
#include "chem/utilities.h"
#include "run/run.h"

namespace velquar {

namespace {

// A line of a program text: the texts keep one line per ";" piece.
void append_line(std::string& commands, const std::string& line) {
  // The separator goes in front, so the lines "10 A" and "20 B" give ";10 A;20 B".
  commands += ';';
  commands += line;
}

void unknown_input(Run& run, const char* message) {
  run.driver.input_error(message);
  run.driver.report_error(run.reader.line_as_read, NONFATAL);
}

// The lines of a USER_PRINT or USER_PUNCH block. The first program line
// after the keyword, -start or -end starts the program over.
//   block -> { line | -start | -end | -headings word ... }
int read_user_program(Run& run, stored_program& p, bool with_headings, const char* unknown_message) {
  static constexpr std::array<const char*, 4> options = {"start", "end", "heading", "headings"};
  // Without headings the span stops after "end", so the heading cases below are not offered to
  // USER_PRINT.
  std::span<const char* const> allowed(options.data(), with_headings ? 4 : 2);
  // A new block replaces the old headings; several -headings lines within one block add up.
  if (with_headings) run.basic.user_punch_headings.clear();
  bool new_definition = true;
  for (;;) {
    size_t next = 0;
    int opt = run.reader.get_option(allowed, next);
    switch (opt) {
      case OPT_END_OF_FILE:
      case OPT_KEYWORD_LINE:
        return OK;
      case OPT_NO_MATCH:
        unknown_input(run, unknown_message);
        break;
      case 0:  // start
      case 1:  // end
        // This only marks the restart. The old program is freed when the next program line
        // arrives, so a block without program lines keeps it.
        new_definition = true;
        break;
      case 2:  // heading
      case 3: {  // headings
        const std::string& text = run.reader.line_work;
        std::string word;
        while (take_token(word, text, next) != TOKEN_EMPTY) run.basic.user_punch_headings.push_back(word);
        break;
      }
      default:  // OPT_DATA_LINE: a program line
        if (new_definition) {
          free_stored_program(p);
          p.newly_defined = true;
          new_definition = false;
        }
        append_line(p.commands, run.reader.line_work);
        break;
    }
  }
}

}  // namespace

int read_rates(Run& run) {
  static constexpr std::array<const char*, 2> options = {"start", "end"};
  rate* current = nullptr;
  bool program_lines = false;  // after -start: lines belong to the current rate
  for (;;) {
    size_t next = 0;
    int opt = run.reader.get_option(options, next);
    switch (opt) {
      case OPT_END_OF_FILE:
      case OPT_KEYWORD_LINE:
        return OK;
      case OPT_NO_MATCH:
        unknown_input(run, "Unknown input in RATES keyword.");
        break;
      case 0:  // start
        program_lines = true;
        break;
      case 1:  // end
        program_lines = false;
        break;
      default: {  // OPT_DATA_LINE
        if (program_lines) {
          if (current == nullptr)
            unknown_input(run, "No rate name has been defined before this line in RATES keyword.");
          else
            append_line(current->commands, run.reader.line_work);
          break;
        }
        // Outside -start and -end a data line names a rate by its first word, and the rest is
        // ignored: "10 SAVE x" there would select a rate called "10".
        std::string name;
        size_t cursor = 0;
        take_token(name, run.reader.line_work, cursor);
        current = run.entities.find_rate(name);
        if (current == nullptr) {
          run.entities.rates.push_back(rate{name, "", true});
          current = &run.entities.rates.back();
        }
        // A repeated name loses its old text at once, even if no program lines follow.
        current->commands.clear();
        current->newly_defined = true;
        // The entry is keyed by the lower-case name; left in place, it would outlive the text just
        // cleared.
        run.basic.rate_programs.erase(lowered(name));
        break;
      }
    }
  }
}

int read_user_print(Run& run) {
  return read_user_program(run, run.basic.user_print, false, "Unknown input in USER_PRINT keyword.");
}

int read_user_punch(Run& run) {
  return read_user_program(run, run.basic.user_punch, true, "Unknown input in USER_PUNCH keyword.");
}

}  // namespace velquar
