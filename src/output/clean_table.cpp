#include "output/clean_table.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "base/cformat.h"
#include "base/reporter.h"
#include "base/settings.h"

namespace velquar {

namespace {

// Significant digits of a number: all that a calculation in doubles can
// claim, without the noise of its last bit (0.95, not 0.9499999999999998).
constexpr int CLEAN_DIGITS = 15;

// A text as a cell: quoted, with its quotes doubled, when it holds the
// separator, a quote or a line break.
void append_text(std::string& row, std::string_view text, char separator) {
  if (text.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string_view::npos) {
    row += text;
    return;
  }
  row += '"';
  for (char c : text) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

bool used_by_a_table(const clean_output& clean, const std::string& plain) {
  for (const clean_table& t : clean.tables)
    if (plain_file_name(t.file_name) == plain) return true;
  return false;
}

bool used_by_the_selected_output(const punch_settings& punch, const std::string& plain) {
  for (const std::string& f : punch.files_opened)
    if (f == plain) return true;
  return false;
}

// The first of NAME, NAME-2.ext, ... that no table and no selected-output
// file of the run has.
std::string free_file_name(const punch_settings& punch, const std::string& base) {
  std::string name = base;
  for (int k = 2;; ++k) {
    const std::string plain = plain_file_name(name);
    if (!used_by_a_table(punch.clean, plain) && !used_by_the_selected_output(punch, plain)) return name;
    name = numbered_file_name(base, k);
  }
}

void write_heading_row(clean_output& clean, const std::vector<std::string>& columns) {
  std::string row;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) row += clean.separator;
    append_text(row, columns[i], clean.separator);
  }
  row += '\n';
  clean.file.write(row);
  clean.file.flush();
}

// Makes table `index` the open one; its file is continued when it was
// closed for another table.
bool select_table(clean_output& clean, int index, Reporter& report) {
  if (clean.worker) return clean.file.is_open();
  if (index < 0 || static_cast<size_t>(index) >= clean.tables.size()) return false;
  if (clean.open == index && clean.file.is_open()) return true;
  clean.file.close();
  clean.open = -1;
  const std::string& name = clean.tables[static_cast<size_t>(index)].file_name;
  clean.file = Stream::open(name, "a");
  if (!clean.file.is_open()) {
    report.report_error(c_format("Can't open file, %s.", name.c_str()));
    return false;
  }
  clean.open = index;
  return true;
}

void next_cell(clean_output& clean) {
  if (clean.cells++ > 0) clean.row += clean.separator;
}

}  // namespace

std::string numbered_file_name(const std::string& base, int k) {
  const size_t slash = base.find_last_of('/');
  const size_t dot = base.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  const std::string suffix = "-" + std::to_string(k);
  if (!has_extension) return base + suffix;
  return base.substr(0, dot) + suffix + base.substr(dot);
}

std::string plain_file_name(const std::string& name) {
  return std::filesystem::path(name).lexically_normal().string();
}

bool name_clean_file(punch_settings& punch, const std::string& base) {
  clean_output& clean = punch.clean;
  clean.base = base;
  for (const clean_table& t : clean.tables)
    if (t.base == base) return true;
  const std::string name = free_file_name(punch, base);
  clean.file.close();
  clean.open = -1;
  clean.file = Stream::open(name, "w");
  if (!clean.file.is_open()) return false;
  clean.tables.push_back(clean_table{base, name, {}, false});
  clean.open = static_cast<int>(clean.tables.size()) - 1;
  return true;
}

int begin_clean_table(punch_settings& punch, std::vector<std::string> columns, Reporter& report) {
  clean_output& clean = punch.clean;
  // Rows without a column make no table.
  if (clean.base.empty() || columns.empty()) return -1;
  int waiting = -1;
  for (size_t i = 0; i < clean.tables.size(); ++i) {
    const clean_table& t = clean.tables[i];
    if (t.base != clean.base) continue;
    if (t.has_columns && t.columns == columns && t.separator == clean.separator)
      return select_table(clean, static_cast<int>(i), report) ? static_cast<int>(i) : -1;
    if (!t.has_columns) waiting = static_cast<int>(i);
  }
  int index = waiting;
  if (index < 0) {
    const std::string name = free_file_name(punch, clean.base);
    clean.file.close();
    clean.open = -1;
    clean.file = Stream::open(name, "w");
    if (!clean.file.is_open()) {
      report.report_error(c_format("Can't open file, %s.", name.c_str()));
      return -1;
    }
    clean.tables.push_back(clean_table{clean.base, name, {}, false});
    index = static_cast<int>(clean.tables.size()) - 1;
    clean.open = index;
  } else if (!select_table(clean, index, report)) {
    return -1;
  }
  clean_table& t = clean.tables[static_cast<size_t>(index)];
  t.columns = std::move(columns);
  t.has_columns = true;
  t.separator = clean.separator;
  write_heading_row(clean, t.columns);
  return index;
}

void start_clean_row(clean_output& clean, int table, Reporter& report) {
  clean.writing = table >= 0 && select_table(clean, table, report);
  clean.row.clear();
  clean.cells = 0;
  clean.user_punch_values = 0;
}

void clean_number(clean_output& clean, double v) {
  if (!clean.writing) return;
  if (std::isnan(v)) return clean_empty(clean);
  next_cell(clean);
  if (v == 0) v = 0;  // no "-0"
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, CLEAN_DIGITS).ptr;
  clean.row.append(text, end);
}

void clean_integer(clean_output& clean, long v) {
  if (!clean.writing) return;
  next_cell(clean);
  clean.row += std::to_string(v);
}

void clean_text(clean_output& clean, std::string_view text) {
  if (!clean.writing) return;
  next_cell(clean);
  append_text(clean.row, text, clean.separator);
}

void clean_empty(clean_output& clean) {
  if (!clean.writing) return;
  next_cell(clean);
}

bool clean_user_punch_value(clean_output& clean, bool is_string, double number, std::string_view text) {
  if (!clean.writing) return true;
  if (clean.user_punch_values >= clean.user_punch_columns) return false;
  ++clean.user_punch_values;
  if (is_string) clean_text(clean, text);
  else clean_number(clean, number);
  return true;
}

void finish_clean_row(clean_output& clean) {
  if (!clean.writing) return;
  // A program that punched fewer values than it has headings leaves the
  // rest of its cells empty.
  for (; clean.user_punch_values < clean.user_punch_columns; ++clean.user_punch_values) clean_empty(clean);
  clean.row += '\n';
  clean.file.write(clean.row);
  clean.file.flush();
  clean.writing = false;
}

Stream* clean_rows_file(clean_output& clean, Reporter& report) {
  if (clean.rows_table < 0 || !select_table(clean, clean.rows_table, report)) return nullptr;
  return &clean.file;
}

void start_worker_clean_output(const clean_output& main, clean_output& worker) {
  worker = clean_output{};
  worker.worker = true;
  worker.separator = main.separator;
  worker.rows_table = main.rows_table;
  worker.user_punch_columns = main.user_punch_columns;
  worker.user_punch_warned = true;  // the main run warns
  if (main.rows_table >= 0 && main.file.is_open()) worker.file = Stream::to_memory();
}

}  // namespace velquar
