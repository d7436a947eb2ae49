/*
 * Reads the input of one simulation and passes its blocks to their readers. read_simulation_input
 * first clears the state that belongs to a single simulation, then looks for the first keyword,
 * and then dispatches keyword after keyword until END or the end of the file. Control passes
 * through reader.next_keyword_number: a block reader leaves there the keyword that ended its
 * block, and the loop picks it up. A reader that did not read on would therefore be called again
 * for the same keyword.
 */
#include "input/simulation_input.h"

#include "chem/utilities.h"
#include "base/cformat.h"
#include "run/run.h"
#include "input/basic_blocks.h"
#include "input/database_blocks.h"
#include "input/exchange_block.h"
#include "input/gas_phase_block.h"
#include "input/kinetics_block.h"
#include "input/inverse_block.h"
#include "input/llnl_block.h"
#include "input/reactant_blocks.h"
#include "input/settings_blocks.h"
#include "input/solution_block.h"
#include "input/solid_solutions_block.h"
#include "input/solution_spread_block.h"
#include "input/surface_block.h"
#include "transport/transport.h"

namespace velquar {

// Consumes the data lines without interpreting them and stops with the reader at the next keyword,
// as the real block readers do.
void skip_block(Run& run, const char* context) {
  for (;;) {
    int kind = run.reader.read_checked_line(context, false, true, true, true);
    if (kind == LINE_KEYWORD || kind == LINE_EOF) return;
  }
}

namespace {

// Calls the reader of the block whose keyword line has just been read; the
// reader leaves next_keyword_number at the keyword that ended its block.
void read_block(Run& run, int keyword) {
  switch (keyword) {
    case KEY_SOLUTION_MASTER_SPECIES:
      read_solution_master_species(run);
      break;
    case KEY_SOLUTION_SPECIES:
      read_solution_species(run);
      break;
    case KEY_PHASES:
      read_phases(run);
      break;
    case KEY_EXCHANGE:
      read_exchange(run);
      break;
    case KEY_GAS_PHASE:
      read_gas_phase(run);
      break;
    case KEY_SURFACE:
      read_surface(run);
      break;
    case KEY_SOLID_SOLUTIONS:
    case KEY_SOLID_SOLUTION:
      read_solid_solutions_block(run);
      break;
    case KEY_SOLUTION:
      read_solution_block(run);
      // The solution readers are followed by a sort here, whereas the readers in
      // reactant_blocks.cpp sort their own collections.
      run.entities.solutions.sort();
      break;
    case KEY_SOLUTION_SPREAD:
    case KEY_SOLUTION_S:
    case KEY_SPREAD_SOLUTION:
      read_solution_spread(run);
      run.entities.solutions.sort();
      break;
    case KEY_EXCHANGE_MASTER_SPECIES:
      read_exchange_master_species(run);
      break;
    case KEY_EXCHANGE_SPECIES:
      read_exchange_species(run);
      break;
    case KEY_SURFACE_MASTER_SPECIES:
      read_surface_master_species(run);
      break;
    case KEY_SURFACE_SPECIES:
      read_surface_species(run);
      break;
    case KEY_PRINT:
      read_print(run);
      break;
    case KEY_KNOBS:
    case KEY_DEBUG:
      read_knobs(run);
      break;
    case KEY_SELECTED_OUTPUT:
    case KEY_SELECT_OUTPUT:
    case KEY_SELECTED_OUT:
    case KEY_SELECT_OUT:
      read_selected_output(run);
      break;
    case KEY_PURE_PHASES:
    case KEY_EQUILIBRIUM_PHASES:
    case KEY_EQUILIBRIA:
    case KEY_EQUILIBRIUM:
    case KEY_PURE:
      read_equilibrium_phases(run);
      break;
    case KEY_REACTION:
      read_reaction(run);
      break;
    case KEY_MIX:
      read_mix(run);
      break;
    case KEY_REACTION_TEMPERATURE:
      read_reaction_temperature(run);
      break;
    case KEY_USE:
      read_use(run);
      break;
    case KEY_SAVE:
      read_save(run);
      break;
    case KEY_INCREMENTAL_REACTIONS:
    case KEY_INCREMENTAL:
      read_incremental_reactions(run);
      break;
    case KEY_TITLE:
    case KEY_COMMENT:
      read_title(run);
      break;
    case KEY_LLNL_AQUEOUS_MODEL_PARAMETERS:
    case KEY_LLNL_AQUEOUS_MODEL:
      read_llnl_block(run);
      break;
    case KEY_KINETICS:
      read_kinetics_block(run);
      break;
    case KEY_RATES:
      read_rates(run);
      break;
    case KEY_USER_PRINT:
      read_user_print(run);
      break;
    case KEY_USER_PUNCH:
      read_user_punch(run);
      break;
    case KEY_INVERSE_MODELING:
      read_inverse(run);
      break;
    case KEY_ADVECTION:
      read_advection_block(run);
      break;
    case KEY_TRANSPORT:
      read_transport_block(run);
      break;
    case KEY_USER_GRAPH:
      // The block is passed over without a message, unlike the unavailable blocks below, which
      // count as input errors.
      skip_block(run, "Reading user_graph");
      break;
    default: {
      // Blocks whose calculations are not yet part of the program: an input
      // error, so that no result is printed as if the block had been used.
      std::string name = keyword_name(keyword);
      for (char& c : name) c = static_cast<char>(is_lower(c) ? c - 'a' + 'A' : c);
      run.driver.input_error(c_format("%s is not available in this version of the program.", name.c_str()));
      skip_block(run, keyword_name(keyword));
      break;
    }
  }
}

// A data line outside a block may be a misspelled keyword.
void hint_keyword(Run& run) {
  std::string word;
  size_t cursor = 0;
  // Just the first word is compared. With no similar keyword the result is empty and no hint is
  // set. The hint is meant for the next message, so callers give their warning right after this
  // call.
  take_token(word, run.reader.line_work, cursor);
  if (std::string near = nearest_keyword(word); !near.empty()) run.driver.hint_next(near);
}

}  // namespace

int read_simulation_input(Run& run) {
  Driver& driver = run.driver;
  LineReader& reader = run.reader;
  // Messages of the reading name the file and line on the screen.
  struct locating {
    Run& run;
    explicit locating(Run& r) : run(r) {
      run.reader.locate = true;
      run.reader.source_name = run.reader.reading_database ? run.database_file_name : run.input_file_name;
    }
    // As a destructor this runs at each return below, so messages after the reading no longer
    // carry an input location.
    ~locating() {
      run.reader.locate = false;
      run.driver.location.clear();
    }
  } locate_lines(run);
  driver.parse_error_count = 0;
  driver.input_error_count = 0;
  reader.next_keyword_number = KEY_EOF;
  // Selections of USE and SAVE last for one simulation, except inverse and the kinetics save,
  // which are carried over. The reset has to precede the reading, because the blocks fill these
  // records.
  auto inverse = run.use.inverse;
  run.use = use_record{};
  run.use.inverse = inverse;
  save_slot kinetics_save = run.save.kinetics;
  run.save = save_request{};
  run.save.kinetics = kinetics_save;
  run.has_title = false;
  run.title_text.clear();

  for (;;) {
    int kind = reader.read_checked_line("Subroutine Read", false, true, true, true);
    // LINE_EOF is returned when the input ends before a keyword is found. Once a keyword has been
    // met, the end of the file gives 1, like END.
    if (kind == LINE_EOF) return LINE_EOF;
    if (kind == LINE_KEYWORD) break;
    hint_keyword(run);
    driver.report_warning("Unknown input, no keyword has been specified.");
  }

  for (;;) {
    int keyword = reader.next_keyword_number;
    // The first keyword of the input file other than DATABASE closes the door to a later DATABASE.
    // Keywords met while the database itself is read do not count, nor does the -1 of a stray data
    // line.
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
        // Nothing is opened here, with or without the warning; reading the next line is what moves
        // the loop on.
        reader.read_checked_line("Reading after DATABASE", false, true, true, true);
        break;
      case -1:
        // The last line read was a data line outside any block.
        for (;;) {
          // The stray line has already been read, so the loop warns about it before fetching
          // another.
          hint_keyword(run);
          driver.report_warning("Unknown input, no keyword has been specified.");
          int kind = reader.read_checked_line("No keyword", false, true, true, true);
          if (kind == LINE_KEYWORD || kind == LINE_EOF) break;
        }
        break;
      default:
        read_block(run, keyword);
        break;
    }
  }
}

}  // namespace velquar
