#include "input/basic_blocks.h"

#include <array>
#include <string>

#include "base/driver.h"
#include "chem/entities.h"
#include "chem/utilities.h"
#include "input/block_words.h"
#include "input/line_reader.h"
#include "input/reading_context.h"
#include "run/embedding.h"

namespace velquar {

namespace {

// A line of a program text: the texts keep one line per ";" piece.
void append_line(std::string& commands, const std::string& line) {
  // The separator goes in front, so the lines "10 A" and "20 B" give ";10 A;20 B".
  commands += ';';
  commands += line;
}

// The lines of a USER_PRINT or USER_PUNCH block. The first program line
// after the keyword, -start or -end starts the program over.
//   block -> { line | -start | -end | -headings word ... }
int read_user_program(reading_context& ctx, stored_program& p, bool with_headings,
                      const char* unknown_message) {
  const auto& options = USER_PROGRAM_OPTIONS;
  std::span<const char* const> allowed(options.data(), with_headings ? 4 : 2);
  if (with_headings) ctx.basic.user_punch_headings.clear();
  bool new_definition = true;
  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(allowed, next);
    switch (opt) {
      case OPT_END_OF_FILE:
      case OPT_KEYWORD_LINE:
        return OK;
      case OPT_NO_MATCH:
        line_error(ctx.reader, ctx.driver, unknown_message);
        break;
      case 0:  // start
      case 1:  // end
        new_definition = true;
        break;
      case 2:  // heading
      case 3: {  // headings
        const std::string& text = ctx.reader.line_work;
        std::string word;
        while (take_token(word, text, next) != TOKEN_EMPTY) ctx.basic.user_punch_headings.push_back(word);
        break;
      }
      default:  // OPT_DATA_LINE: a program line
        if (new_definition) {
          free_stored_program(p);
          p.newly_defined = true;
          new_definition = false;
        }
        append_line(p.commands, ctx.reader.line_work);
        break;
    }
  }
}

}  // namespace

int read_rates(reading_context& ctx) {
  const auto& options = RATES_OPTIONS;
  Driver& driver = ctx.driver;
  LineReader& reader = ctx.reader;
  rate* current = nullptr;
  bool program_lines = false;  // after -start: lines belong to the current rate
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    switch (opt) {
      case OPT_END_OF_FILE:
      case OPT_KEYWORD_LINE:
        return OK;
      case OPT_NO_MATCH:
        line_error(reader, driver, "Unknown input in RATES keyword.");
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
            line_error(reader, driver, "No rate name has been defined before this line in RATES keyword.");
          else
            append_line(current->commands, reader.line_work);
          break;
        }
        std::string name;
        size_t cursor = 0;
        take_token(name, reader.line_work, cursor);
        current = ctx.entities.find_rate(name);
        if (current == nullptr) {
          ctx.entities.rates.push_back(rate{name, "", true});
          current = &ctx.entities.rates.back();
        }
        current->commands.clear();
        current->newly_defined = true;
        ctx.basic.rate_programs.erase(lowered(name));
        break;
      }
    }
  }
}

int read_user_print(reading_context& ctx) {
  return read_user_program(ctx, ctx.basic.user_print, false, "Unknown input in USER_PRINT keyword.");
}

int read_user_punch(reading_context& ctx) {
  return read_user_program(ctx, ctx.basic.user_punch, true, "Unknown input in USER_PUNCH keyword.");
}

}  // namespace velquar
