// A run in a scratch folder whose output file is captured: read a database
// and simulations from texts, then look at the records and the output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "input/line_reader.h"
#include "input/reading_context.h"
#include "input/simulation_input.h"
#include "inverse/inverse.h"
#include "program/program.h"
#include "program/reading.h"
#include "run/run.h"
#include "support/velquar_run.h"

namespace velquar::testing {

std::string read_case(const std::string& name);  // a file of tests/cases

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() {
    run.driver.output_stream = Stream::open((scratch.dir() / "out.txt").string(), "w");
    run.driver.log_stream = Stream::open((scratch.dir() / "log.txt").string(), "w");
  }

  // Reads a database text as the program reads its database file.
  void read_database(const std::string& text) {
    scratch.write("db.dat", text);
    run.driver.database_stream = Stream::open((scratch.dir() / "db.dat").string(), "r");
    reader.reading_database = true;
    reader.read_stream = &run.driver.database_stream;
    read_simulation_input(reading);
    run.driver.database_stream.close();
    reader.reading_database = false;
  }

  // Reads the first simulation of an input text (further simulations need
  // further calls of next_simulation).
  void read_input(const std::string& text) {
    scratch.write("in.txt", text);
    run.driver.input_stream_file = Stream::open((scratch.dir() / "in.txt").string(), "r");
    reader.read_stream = &run.driver.input_stream_file;
    next_simulation();
  }
  int next_simulation() {
    ++run.driver.simulation_number;
    return read_simulation_input(reading);
  }

  // Output written since the last call.
  std::string take_output() {
    run.driver.output_stream.flush();
    std::string text = scratch.read("out.txt");
    std::string fresh = text.substr(std::min(seen_, text.size()));
    seen_ = text.size();
    return fresh;
  }

  Scratch scratch;
  velquar::Run run;
  // The line reader is the fixture's, as the program's is its own; what the
  // readers fill is the run's.
  LineReader reader{run.driver, run.settings};
  reading_context reading = make_reading_context(run, reader);

 private:
  size_t seen_ = 0;
};

}  // namespace velquar::testing
