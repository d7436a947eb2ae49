#include "input/simulation_input.h"

#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/driver.h"
#include "base/keywords.h"
#include "chem/entities.h"
#include "chem/use.h"
#include "input/reading_context.h"
#include "input/basic_blocks.h"
#include "input/column_blocks.h"
#include "input/database_blocks.h"
#include "input/exchange_block.h"
#include "input/gas_phase_block.h"
#include "input/kinetics_block.h"
#include "input/inverse_block.h"
#include "input/llnl_block.h"
#include "input/pitzer_block.h"
#include "input/reactant_blocks.h"
#include "input/settings_blocks.h"
#include "input/solution_block.h"
#include "input/solid_solutions_block.h"
#include "input/solution_spread_block.h"
#include "input/surface_block.h"
#include "input/user_graph_block.h"
#include "output/chart.h"

namespace velquar {

void skip_block(LineReader& reader, const char* context) {
  for (;;) {
    int kind = reader.read_checked_line(context, false, true, true, true);
    if (kind == LINE_KEYWORD || kind == LINE_EOF) return;
  }
}

namespace {

// Calls the reader of the block whose keyword line has just been read; the
// reader leaves next_keyword_number at the keyword that ended its block.
void read_block(reading_context& ctx, int keyword) {
  switch (keyword) {
    case KEY_SOLUTION_MASTER_SPECIES:
      read_solution_master_species(ctx);
      break;
    case KEY_SOLUTION_SPECIES:
      read_solution_species(ctx);
      break;
    case KEY_PHASES:
      read_phases(ctx);
      break;
    case KEY_EXCHANGE:
      read_exchange(ctx);
      break;
    case KEY_GAS_PHASE:
      read_gas_phase(ctx);
      break;
    case KEY_SURFACE:
      read_surface(ctx);
      break;
    case KEY_SOLID_SOLUTIONS:
    case KEY_SOLID_SOLUTION:
      read_solid_solutions_block(ctx);
      break;
    case KEY_SOLUTION:
      read_solution_block(ctx);
      ctx.entities.solutions.sort();
      break;
    case KEY_SOLUTION_SPREAD:
    case KEY_SOLUTION_S:
    case KEY_SPREAD_SOLUTION:
      read_solution_spread(ctx);
      ctx.entities.solutions.sort();
      break;
    case KEY_EXCHANGE_MASTER_SPECIES:
      read_exchange_master_species(ctx);
      break;
    case KEY_EXCHANGE_SPECIES:
      read_exchange_species(ctx);
      break;
    case KEY_SURFACE_MASTER_SPECIES:
      read_surface_master_species(ctx);
      break;
    case KEY_SURFACE_SPECIES:
      read_surface_species(ctx);
      break;
    case KEY_PRINT:
      read_print(ctx);
      break;
    case KEY_KNOBS:
    case KEY_DEBUG:
      read_knobs(ctx);
      break;
    case KEY_SELECTED_OUTPUT:
    case KEY_SELECT_OUTPUT:
    case KEY_SELECTED_OUT:
    case KEY_SELECT_OUT:
      read_selected_output(ctx);
      break;
    case KEY_PURE_PHASES:
    case KEY_EQUILIBRIUM_PHASES:
    case KEY_EQUILIBRIA:
    case KEY_EQUILIBRIUM:
    case KEY_PURE:
      read_equilibrium_phases(ctx);
      break;
    case KEY_REACTION:
      read_reaction(ctx);
      break;
    case KEY_MIX:
      read_mix(ctx);
      break;
    case KEY_REACTION_TEMPERATURE:
      read_reaction_temperature(ctx);
      break;
    case KEY_USE:
      read_use(ctx);
      break;
    case KEY_SAVE:
      read_save(ctx);
      break;
    case KEY_INCREMENTAL_REACTIONS:
    case KEY_INCREMENTAL:
      read_incremental_reactions(ctx);
      break;
    case KEY_TITLE:
    case KEY_COMMENT:
      read_title(ctx);
      break;
    case KEY_LLNL_AQUEOUS_MODEL_PARAMETERS:
    case KEY_LLNL_AQUEOUS_MODEL:
      read_llnl_block(ctx);
      break;
    case KEY_PITZER:
      read_pitzer_block(ctx);
      break;
    case KEY_KINETICS:
      read_kinetics_block(ctx);
      break;
    case KEY_RATES:
      read_rates(ctx);
      break;
    case KEY_USER_PRINT:
      read_user_print(ctx);
      break;
    case KEY_USER_PUNCH:
      read_user_punch(ctx);
      break;
    case KEY_INVERSE_MODELING:
      read_inverse(ctx);
      break;
    case KEY_ADVECTION:
      read_advection_block(ctx);
      break;
    case KEY_TRANSPORT:
      read_transport_block(ctx);
      break;
    case KEY_USER_GRAPH:
      read_user_graph(ctx);
      break;
    default: {
      // Blocks whose calculations are not yet part of the program: an input
      // error, so that no result is printed as if the block had been used.
      std::string name = keyword_name(keyword);
      for (char& c : name) c = static_cast<char>(is_lower(c) ? c - 'a' + 'A' : c);
      ctx.driver.input_error(c_format("%s is not available in this version of the program.", name.c_str()));
      skip_block(ctx.reader, keyword_name(keyword));
      break;
    }
  }
}

// A data line outside a block may be a misspelled keyword.
void hint_keyword(const LineReader& reader, Driver& driver) {
  std::string word;
  size_t cursor = 0;
  take_token(word, reader.line_work, cursor);
  if (std::string near = nearest_keyword(word); !near.empty()) driver.hint_next(near);
}

}  // namespace

int read_simulation_input(reading_context& ctx) {
  Driver& driver = ctx.driver;
  LineReader& reader = ctx.reader;
  // Messages of the reading name the file and line on the screen.
  struct locating {
    reading_context& ctx;
    explicit locating(reading_context& c) : ctx(c) {
      ctx.reader.locate = true;
      ctx.reader.source_name = ctx.reader.reading_database ? ctx.database_file_name : ctx.input_file_name;
    }
    ~locating() {
      ctx.reader.locate = false;
      ctx.driver.location.clear();
    }
  } locate_lines(ctx);
  // Reading begins after a simulation has ended (and the end of the input
  // ends the run): the charts show every point plotted so far.
  if (!ctx.settings.files_in_memory) write_user_graphs(ctx.settings.user_graphs, driver);
  driver.parse_error_count = 0;
  driver.input_error_count = 0;
  reader.next_keyword_number = KEY_EOF;
  auto inverse = ctx.use.inverse;
  ctx.use = use_record{};
  ctx.entities.input_file_name = ctx.input_file_name;
  ctx.use.inverse = inverse;
  save_slot kinetics_save = ctx.save.kinetics;
  ctx.save = save_request{};
  ctx.save.kinetics = kinetics_save;
  ctx.has_title = false;
  ctx.title_text.clear();

  for (;;) {
    int kind = reader.read_checked_line("Subroutine Read", false, true, true, true);
    if (kind == LINE_EOF) return LINE_EOF;
    if (kind == LINE_KEYWORD) break;
    hint_keyword(reader, driver);
    driver.report_warning("Unknown input, no keyword has been specified.");
  }

  for (;;) {
    int keyword = reader.next_keyword_number;
    if (keyword != KEY_DATABASE && keyword >= 0 && !reader.reading_database)
      reader.database_allowed = false;
    switch (keyword) {
      case KEY_EOF:
      case KEY_END:
        return 1;
      case KEY_DATABASE:
        if (!reader.database_allowed)
          driver.report_warning(
              "DATABASE keyword ignored; DATABASE must be the first keyword in the input file.");
        reader.read_checked_line("Reading after DATABASE", false, true, true, true);
        break;
      case -1:
        // The last line read was a data line outside any block.
        for (;;) {
          hint_keyword(reader, driver);
          driver.report_warning("Unknown input, no keyword has been specified.");
          int kind = reader.read_checked_line("No keyword", false, true, true, true);
          if (kind == LINE_KEYWORD || kind == LINE_EOF) break;
        }
        break;
      default:
        read_block(ctx, keyword);
        break;
    }
  }
}

}  // namespace velquar
