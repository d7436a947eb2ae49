// The keywords that begin the blocks of the database and input files:
// their numbers, names and the lookup of a word among them.
#pragma once

#include <string>
#include <string_view>

namespace velquar {

// Keyword numbers, in the order of the keyword table.
enum keyword_number : int {
  KEY_EOF = 0, KEY_END, KEY_SOLUTION_SPECIES, KEY_SOLUTION_MASTER_SPECIES, KEY_SOLUTION,
  KEY_PHASES, KEY_PURE_PHASES, KEY_REACTION, KEY_MIX, KEY_USE, KEY_SAVE,
  KEY_EXCHANGE_SPECIES, KEY_EXCHANGE_MASTER_SPECIES, KEY_EXCHANGE, KEY_SURFACE_SPECIES,
  KEY_SURFACE_MASTER_SPECIES, KEY_SURFACE, KEY_REACTION_TEMPERATURE, KEY_INVERSE_MODELING,
  KEY_GAS_PHASE, KEY_TRANSPORT, KEY_DEBUG, KEY_SELECTED_OUTPUT, KEY_SELECT_OUTPUT, KEY_KNOBS,
  KEY_PRINT, KEY_EQUILIBRIUM_PHASES, KEY_EQUILIBRIA, KEY_EQUILIBRIUM, KEY_PURE, KEY_TITLE,
  KEY_COMMENT, KEY_ADVECTION, KEY_KINETICS, KEY_INCREMENTAL_REACTIONS, KEY_INCREMENTAL,
  KEY_RATES, KEY_SOLUTION_S, KEY_USER_PRINT, KEY_USER_PUNCH, KEY_SOLID_SOLUTIONS,
  KEY_SOLID_SOLUTION, KEY_SOLUTION_SPREAD, KEY_SPREAD_SOLUTION, KEY_SELECTED_OUT,
  KEY_SELECT_OUT, KEY_USER_GRAPH, KEY_LLNL_AQUEOUS_MODEL_PARAMETERS, KEY_LLNL_AQUEOUS_MODEL,
  KEY_DATABASE, KEY_PITZER,
  KEYWORD_COUNT
};

// Lower-case name of a keyword number.
const char* keyword_name(int number);
// Keyword number of a word (any case), or -1.
int find_keyword(std::string_view word);
// The keyword nearest to a misspelled word, upper-cased as users write
// keywords; empty when none is close.
std::string nearest_keyword(std::string_view word);

}  // namespace velquar
