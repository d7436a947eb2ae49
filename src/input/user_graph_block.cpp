#include "input/user_graph_block.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/settings.h"
#include "input/block_words.h"
#include "output/clean_table.h"
#include "run/embedding.h"

namespace velquar {

namespace {

// The texts of an option line: words, or "texts in quotes" that may hold
// blanks (a quote left open runs to the end of the line).
std::vector<std::string> texts_of(std::string_view line) {
  std::vector<std::string> texts;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && is_white(line[i])) ++i;
    if (i >= line.size()) return texts;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close;
      texts.emplace_back(line.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !is_white(line[end])) ++end;
      texts.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
}

// The rest of a line as one text, without surrounding blanks and quotes.
std::string title_of(std::string_view line) {
  std::string text(line);
  trim_white(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

user_graph& chart_numbered(std::vector<user_graph>& graphs, int number) {
  for (user_graph& g : graphs)
    if (g.number == number) return g;
  user_graph g;
  g.number = number;
  graphs.push_back(std::move(g));
  return graphs.back();
}

}  // namespace

//   block -> { -chart_title text | -axis_titles x [y] | -headings word ... |
//              -file name | -initial_solutions [switch] | -active [switch] |
//              -start | -end | program line }
int read_user_graph(reading_context& ctx) {
  const auto& options = USER_GRAPH_OPTIONS;
  LineReader& reader = ctx.reader;
  Driver& driver = ctx.driver;
  const number_and_description head = read_number_and_description(driver, reader.line_work);
  const int number = head.user_number;
  user_graph& graph = chart_numbered(ctx.settings.user_graphs, number);
  if (!head.description.empty()) graph.title = head.description;
  stored_program& program = ctx.basic.user_graph_programs[number];
  program.name = c_format("USER_GRAPH %d", number);
  bool new_definition = true;
  bool new_headings = true;
  for (;;) {
    size_t next = 0;
    const int opt = reader.get_option(options, next);
    const std::string_view rest = std::string_view(reader.line_work).substr(std::min(next, reader.line_work.size()));
    switch (opt) {
      case OPT_END_OF_FILE:
      case OPT_KEYWORD_LINE:
        return OK;
      case OPT_NO_MATCH:  // an unknown option, reported by get_option
        break;
      case 0:  // start
      case 1:  // end
        new_definition = true;
        break;
      case 2:  // heading
      case 3:  // headings
        if (new_headings) graph.headings.clear();
        new_headings = false;
        for (std::string& text : texts_of(rest)) graph.headings.push_back(std::move(text));
        break;
      case 4:  // chart_title
        graph.title = title_of(rest);
        break;
      case 5: {  // axis_titles
        std::vector<std::string> texts = texts_of(rest);
        graph.x_title = texts.size() > 0 ? texts[0] : "";
        graph.y_title = texts.size() > 1 ? texts[1] : "";
        if (texts.size() > 2) line_error(reader, driver, "Expected at most two axis titles, x and y.");
        break;
      }
      case 6: {  // file
        std::vector<std::string> texts = texts_of(rest);
        if (texts.size() != 1 || texts[0].empty()) {
          line_error(reader, driver, "Expected the name of the chart's file.");
          break;
        }
        const std::string plain = plain_file_name(texts[0]);
        bool shared = false;
        for (const user_graph& other : ctx.settings.user_graphs)
          if (other.number != number && !other.file_name.empty() && plain_file_name(other.file_name) == plain) {
            line_error(reader, driver,
                       c_format("USER_GRAPH %d writes the file %s already.", other.number, texts[0].c_str()));
            shared = true;
          }
        if (shared) break;
        graph.file_name = texts[0];
        graph.file_given = true;
        break;
      }
      case 7:  // initial_solutions
        graph.initial_solutions = read_switch(rest, true);
        break;
      case 8:  // active
        graph.active = read_switch(rest, true);
        break;
      default:  // OPT_DATA_LINE: a program line
        if (new_definition) {
          free_stored_program(program);
          program.newly_defined = true;
          new_definition = false;
        }
        program.commands += ';';
        program.commands += reader.line_work;
        break;
    }
  }
}

}  // namespace velquar
