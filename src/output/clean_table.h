// The clean selected-output table (SELECTED_OUTPUT -clean_file): the rows
// of the selected output once more, for programs that read tables. One
// heading row of full names, then rows of cells joined by the separator:
// numbers with 15 significant digits (%.15g), texts as they are (quoted
// only when they hold the separator, a quote or a line break), an empty
// cell for a value that does not apply, and nothing after the last cell.
// A file holds one table: rows with other columns (a SELECTED_OUTPUT block
// that changes them, inverse models) go to a table in a file of its own,
// NAME, then NAME-2.ext, NAME-3.ext, ...; rows whose columns a table of the
// run already has are added to that table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquar {

class Reporter;
class Stream;
struct clean_output;
struct punch_settings;

// The name of the k-th table begun under `base` (k from 2): "-k" before the
// extension of the file's name ("t.tsv" gives "t-2.tsv", "t" gives "t-2").
std::string numbered_file_name(const std::string& base, int k);
// A file name made plain for comparing ("./a.sel" is "a.sel").
std::string plain_file_name(const std::string& name);

// Starts the clean file `base` (read from SELECTED_OUTPUT): a name no table
// of the run has yet is opened at once, empty, to wait for its heading row.
// False when that file cannot be opened.
bool name_clean_file(punch_settings& punch, const std::string& base);

// Makes `columns` the table that the next rows go to: the table of the run
// begun under the current name with the same columns, else a new one with
// its heading row. Returns its index, or -1 without a clean file, for no
// columns, or when its file cannot be opened (which is reported).
int begin_clean_table(punch_settings& punch, std::vector<std::string> columns, Reporter& report);

// The cells of one row of table `table` (-1: none, and nothing is written),
// then finish_clean_row writes it.
void start_clean_row(clean_output& clean, int table, Reporter& report);
void clean_number(clean_output& clean, double v);
void clean_integer(clean_output& clean, long v);
void clean_text(clean_output& clean, std::string_view text);
void clean_empty(clean_output& clean);
// A value of USER_PUNCH: false when the row has a cell for every heading of
// the program already, and the value is left out.
bool clean_user_punch_value(clean_output& clean, bool is_string, double number, std::string_view text);
void finish_clean_row(clean_output& clean);

// The file of the calculations' rows, made the open one (null without it):
// where the rows that cell workers gathered are written.
Stream* clean_rows_file(clean_output& clean, Reporter& report);
// A cell worker's clean output: the table settings of `main`, its rows
// gathered in memory.
void start_worker_clean_output(const clean_output& main, clean_output& worker);

}  // namespace velquar
