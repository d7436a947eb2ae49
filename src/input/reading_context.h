// What the block readers read and what they fill: the lines of the stream,
// the database being defined, the entities, the settings and the other
// definitions of a simulation. Every member refers to a part that lives
// elsewhere (the program's run); the context owns nothing and is made for
// one reading.
#pragma once

#include <string>

namespace velquar {

class ChemDatabase;
class Driver;
class LineReader;
struct Settings;
struct column_settings;
struct embedded_basic;
struct entity_store;
struct inverse_list;
struct llnl_parameters;
struct parse_context;
struct save_request;
struct use_record;

struct reading_context {
  // The lines being read; the reporter, streams, error counts and
  // simulation number of the run.
  LineReader& reader;
  Driver& driver;

  // The chemistry the database blocks define (in the database file or in
  // any simulation): the records, the tables of the b-dot aqueous model,
  // and the scratch state of the formula and equation parsers.
  ChemDatabase& db;
  llnl_parameters& llnl;
  parse_context& parse;

  // PRINT, KNOBS and SELECTED_OUTPUT.
  Settings& settings;

  // The numbered entities; which of them the batch reaction uses (USE, and
  // the first of each kind defined) and where its results go (SAVE).
  entity_store& entities;
  use_record& use;
  save_request& save;

  // The rest of what a simulation's blocks define.
  bool& has_title;           // TITLE or COMMENT read in this simulation
  std::string& title_text;   // its text
  bool& incremental_reactions;
  column_settings& column;   // ADVECTION and TRANSPORT
  inverse_list& inverses;    // INVERSE_MODELING problems
  embedded_basic& basic;     // RATES, USER_PRINT and USER_PUNCH programs

  // Names of the files read: the location of the messages about a line.
  const std::string& input_file_name;
  const std::string& database_file_name;
};

}  // namespace velquar
