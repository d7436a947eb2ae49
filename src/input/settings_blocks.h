// Readers of the PRINT, KNOBS (and DEBUG) and SELECTED_OUTPUT blocks.
#pragma once

namespace velquar {

struct reading_context;

int read_print(reading_context& ctx);
int read_knobs(reading_context& ctx);
int read_selected_output(reading_context& ctx);

}  // namespace velquar
