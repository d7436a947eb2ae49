// What the benchmarks share: a run with a database file read and the first
// simulation of an input text read and prepared.
#pragma once

#include <cstdio>
#include <string>

#include "input/line_reader.h"
#include "input/simulation_input.h"
#include "program/program.h"
#include "program/reading.h"
#include "run/run.h"

namespace velquar::bench {

// False (after a message) when the database cannot be opened.
inline bool read_first_simulation(Run& run, const std::string& database, const std::string& input) {
  run.settings.print.status = false;
  run.driver.database_stream = Stream::open(database, "r");
  if (!run.driver.database_stream.is_open()) {
    std::fprintf(stderr, "cannot open %s\n", database.c_str());
    return false;
  }
  LineReader reader{run.driver, run.settings};
  reading_context reading = make_reading_context(run, reader);
  reading.reader.reading_database = true;
  reading.reader.read_stream = &run.driver.database_stream;
  read_simulation_input(reading);
  reading.reader.reading_database = false;
  run.driver.input_stream_file = Stream::from_text(input);
  reading.reader.read_stream = &run.driver.input_stream_file;
  run.driver.simulation_number = 1;
  read_simulation_input(reading);
  prepare_simulation(run);
  return true;
}

}  // namespace velquar::bench
