// A whole input run in process: the output text, the selected-output
// tables, the log and the messages.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include <velquar/velquar.hpp>

#include "base/cformat.h"
#include "library/library.h"
#include "program/files.h"
#include "transport/cell_pool.h"

namespace velquar {

namespace {

// The fields of one tab-separated row, without their padding.
std::vector<std::string> split_row(std::string_view row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = row.find('\t', start);
    std::string_view field = row.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\r')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\r')) field.remove_suffix(1);
    if (tab == std::string_view::npos) {
      // What follows the last tab is a field only when it holds something.
      if (!field.empty()) fields.emplace_back(field);
      return fields;
    }
    fields.emplace_back(field);
    start = tab + 1;
  }
}

bool read_number(const std::string& text, double& value) {
  if (text.empty()) {
    value = std::nan("");
    return true;
  }
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}

}  // namespace

namespace {

// A field without its quotes and the blanks inside them.
std::string unquoted(const std::string& field) {
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
  std::string inner = field.substr(1, field.size() - 2);
  const size_t b = inner.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return inner.substr(b, inner.find_last_not_of(' ') - b + 1);
}

bool state_word(const std::string& word) {
  static const char* const states[] = {"init", "i_sol", "i_exc", "i_sur", "i_gas", "react", "inver", "advec", "trans"};
  for (const char* s : states)
    if (word == s) return true;
  return false;
}

// A row of headings holds no number, and not only calculation states (the
// text columns of a data row).
bool heading_row(const std::vector<std::string>& fields) {
  bool only_states = true;
  for (const std::string& f : fields) {
    double v = 0;
    if (f.empty() || (f.front() != '"' && read_number(f, v))) return false;
    if (!state_word(unquoted(f))) only_states = false;
  }
  return !fields.empty() && !only_states;
}

void add_table(std::vector<Table>& tables, const std::string& name, const std::vector<std::string>& headings,
               const std::vector<std::vector<std::string>>& rows) {
  Table table;
  table.file_name = name;
  for (const std::string& heading : headings) table.columns.push_back(Column{unquoted(heading), {}, {}});
  for (size_t c = 0; c < table.columns.size(); ++c) {
    Column& column = table.columns[c];
    auto value = [&](size_t r) { return c < rows[r].size() ? unquoted(rows[r][c]) : std::string(); };
    bool numbers = true;
    for (size_t r = 0; r < rows.size() && numbers; ++r) {
      double v = 0;
      numbers = read_number(value(r), v);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      if (numbers) {
        double v = 0;
        read_number(value(r), v);
        column.numbers.push_back(v);
      } else {
        column.texts.push_back(value(r));
      }
    }
  }
  tables.push_back(std::move(table));
}

}  // namespace

// A selected-output file's text as tables: each row of headings begins one
// (a later SELECTED_OUTPUT block may write new headings into the file); a
// column is numbers when every value reads as one (an empty value is NaN),
// texts otherwise.
void parse_tables(const std::string& name, const std::string& text, std::vector<Table>& tables) {
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;
  bool any = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields = split_row(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (fields.empty()) continue;
    if (heading_row(fields)) {
      if (any) add_table(tables, name, headings, rows);
      headings = std::move(fields);
      rows.clear();
      any = true;
    } else {
      rows.push_back(std::move(fields));
      any = true;
    }
  }
  if (any) add_table(tables, name, headings, rows);
}

const Column& Table::operator[](std::string_view name) const {
  for (const Column& c : columns)
    if (c.name == name) return c;
  throw Error(c_format("No column %s in the selected output %s.", std::string(name).c_str(), file_name.c_str()));
}

const Table* Results::table(std::string_view file_name) const {
  for (const Table& t : tables)
    if (t.file_name == file_name) return &t;
  return nullptr;
}

namespace {

void write_text_file(const std::string& name, const std::string& text, std::vector<Message>& messages) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    Message m;
    m.text = c_format("Error opening file, %s.", name.c_str());
    messages.push_back(std::move(m));
  }
  if (f != nullptr) std::fclose(f);
}

Results run_named(const std::string& input_text, const std::string& input_name, const Database& database,
                  const Options& options) {
  const bool keep_output = options.output || options.write_files;
  std::unique_ptr<Run> run = library_run(database, input_name, keep_output);
  Driver& driver = run->driver;
  const bool keep_log = options.log || options.write_files;
  if (keep_log) driver.log_stream = Stream::to_memory();
  run->threads = std::max(1, options.threads);
  const std::string output_name = options.output_file.empty() ? default_output_name(input_name) : options.output_file;
  // The files the command writes beside its output, named as it names them.
  const std::vector<std::string> reads{input_name};
  if (options.write_files) run->error_input_file_name = companion_file_name(output_name, ".err.inp", reads);
  // The heading the command writes before the first simulation.
  driver.output_stream.print("   Input file: %s\n", input_name.c_str());
  driver.output_stream.print("  Output file: %s\n", output_name.c_str());
  driver.output_stream.print("Database file: %s\n\n", database.name().c_str());
  run->output_file_name = output_name;

  Results results;
  try {
    run_in_memory(*run, input_text);
  } catch (const Fatal& stop) {
    results.stopped = true;
    results.stop_reason = stop.message();
    results.stop_kind = stop_kind(*run);
  }
  results.messages = library_messages(driver.messages);

  // Every selected-output file, the texts of each name one after the other
  // (a file named again is continued), in the order first named.
  punch_settings& punch = run->settings.punch;
  std::vector<memory_file> files = std::move(punch.finished_in_memory);
  if (punch.file.is_open() && !punch.file_name.empty()) files.push_back({punch.file_name, punch.file.text()});
  std::vector<memory_file> last;
  for (memory_file& f : files) {
    auto same = std::find_if(last.begin(), last.end(), [&](const memory_file& l) { return l.name == f.name; });
    if (same != last.end()) same->text += f.text;
    else last.push_back(std::move(f));
  }
  for (const memory_file& f : last) parse_tables(f.name, f.text, results.tables);
  std::string output = driver.output_stream.text();
  std::string log = driver.log_stream.text();
  if (options.write_files) {
    write_text_file(output_name, output, results.messages);
    write_text_file(companion_file_name(output_name, ".log", reads), log, results.messages);
    for (const memory_file& f : last) write_text_file(f.name, f.text, results.messages);
    const transport_settings& t = run->column.transport;
    if (t.dump && !t.dump_file_name.empty() && run->column.dump_stream.is_open())
      write_text_file(t.dump_file_name, run->column.dump_stream.text(), results.messages);
  }
  if (options.output) results.output = std::move(output);
  if (options.log) results.log = std::move(log);
  if (results.stopped && options.raise) throw stop_error(results.messages, results.stop_reason, results.stop_kind);
  return results;
}

}  // namespace

Results run(const std::string& input_text, const Database& database, const Options& options) {
  return run_named(input_text, options.input_name, database, options);
}

Results run_file(const std::string& path, const Database& database, const Options& options) {
  return run_named(read_whole_file(path), path, database, options);
}

}  // namespace velquar
