#include "program/reading.h"

#include "run/run.h"

namespace velquar {

reading_context make_reading_context(Run& run, LineReader& reader) {
  return reading_context{
      .reader = reader,
      .driver = run.driver,
      .db = *run.database_storage,
      .llnl = run.llnl,
      .parse = run.parse,
      .settings = run.settings,
      .entities = run.entities,
      .use = run.use,
      .save = run.save,
      .has_title = run.has_title,
      .title_text = run.title_text,
      .incremental_reactions = run.incremental_reactions,
      .column = run.column,
      .inverses = run.inverses,
      .basic = run.basic,
      .input_file_name = run.input_file_name,
      .database_file_name = run.database_file_name,
  };
}

}  // namespace velquar
