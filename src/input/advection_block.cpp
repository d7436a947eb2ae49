// ADVECTION: the column of cells, shifts, time step and output of advection.
#include <array>

#include "input/column_blocks.h"
#include "base/settings.h"
#include "chem/use.h"
#include "run/column.h"

namespace velquar {

// advection -> { -cells n | -shifts n | -time_step s | -initial_time s |
//                -print_cells list | -punch_cells list | -print_frequency k |
//                -punch_frequency k | -warnings bool }
int read_advection_block(reading_context& ctx) {
  const auto& options = ADVECTION_OPTIONS;
  Driver& driver = ctx.driver;
  advection_settings& a = ctx.column.advection;
  read_number_and_description(driver, ctx.reader.line_work);
  a.defined_line = input_line(ctx.reader);
  ctx.use.advection_run = true;
  a.cells = 0;
  a.shifts = 0;
  a.print_frequency = 1;
  a.punch_frequency = 1;
  std::vector<integer_range> print_list, punch_list;
  bool print_listed = false, punch_listed = false;
  std::vector<integer_range>* continued = nullptr;  // the list that data lines continue

  auto integer_option = [&](size_t next, long lowest, int& target, const char* what) {
    if (!column_integer(ctx.reader, next, lowest, MAX_COLUMN_CELLS, target))
      line_error(ctx, c_format("Expected %s in ADVECTION keyword.", what));
  };
  auto list_option = [&](size_t next, std::vector<integer_range>& list) {
    size_t cursor = next;
    read_integer_list(driver, ctx.reader.line_as_read, ctx.reader.line_work, cursor, true, list);
    continued = &list;
  };
  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt != OPT_DATA_LINE) continued = nullptr;
    switch (opt) {
      case OPT_NO_MATCH:
        line_error(ctx, "Unknown input in ADVECTION keyword.");
        break;
      case OPT_DATA_LINE:
        if (continued == nullptr) {
          line_error(ctx, "Unknown input in ADVECTION keyword.");
        } else {
          size_t cursor = 0;
          read_integer_list(driver, ctx.reader.line_as_read, ctx.reader.line_work, cursor, true, *continued);
        }
        break;
      case 0:  // cells
        integer_option(next, 0, a.cells, "a non-negative number of cells");
        break;
      case 1:  // shifts
        integer_option(next, 0, a.shifts, "a non-negative number of shifts");
        break;
      case 2:   // print
      case 5:   // print_cells
        print_listed = true;
        list_option(next, print_list);
        break;
      case 3:   // selected_output
      case 4:   // punch
      case 6:   // selected_cells
      case 14:  // punch_cells
        punch_listed = true;
        list_option(next, punch_list);
        break;
      case 7:  // time_step
      case 8:  // timest
        if (column_real(ctx.reader, next, 0, a.time_step)) a.time_step_defined = true;
        else line_error(ctx, "Expected a non-negative, finite time step in ADVECTION keyword.");
        break;
      case 9:   // output
      case 10:  // output_frequency
      case 13:  // print_frequency
        integer_option(next, 1, a.print_frequency, "a positive print frequency");
        break;
      case 11:  // selected_output_frequency
      case 12:  // punch_frequency
        integer_option(next, 1, a.punch_frequency, "a positive punch frequency");
        break;
      case 15:  // initial_time
        if (!column_real(ctx.reader, next, -1e300, ctx.column.initial_time))
          line_error(ctx, "Expected a finite initial time in ADVECTION keyword.");
        break;
      default:  // warning, warnings
        ctx.settings.advection_warnings =
            read_switch(std::string_view(ctx.reader.line_work).substr(next), true);
        break;
    }
  }
  const size_t n = static_cast<size_t>(a.cells);
  column_cell_flags(ctx.driver, punch_list, punch_listed, n, "punch", a.punch_cells, false);
  column_cell_flags(ctx.driver, print_list, print_listed, n, "print", a.print_cells, false);
  return OK;
}

}  // namespace velquar
