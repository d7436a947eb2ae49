// The life of a run: start-up, the database, the simulation loop, the end.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string_view>

#include "prepare/prepare.h"
#include "base/cformat.h"
#include "run/batch.h"
#include "program/files.h"
#include "run/initial.h"
#include "run/printing.h"
#include "program/program.h"
#include "input/line_reader.h"
#include "program/reading.h"
#include "input/simulation_input.h"
#include "inverse/inverse.h"
#include "transport/transport.h"

namespace velquar {

namespace {

void write_banner(Stream& screen) {
  // Box-drawing characters as UTF-8: full block, upper and lower half
  // blocks, double vertical line.
  const std::string full = "\u2588", upper = "\u2580", lower = "\u2584", side = "\u2551";
  const std::string indent(14, ' ');
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  auto row = [&](const std::string& inner) { return indent + side + inner + side + "\n"; };
  std::string banner;
  banner += indent + full + repeat(upper, 44) + full + "\n";
  banner += row(std::string(44, ' '));
  banner += row(std::string(15, ' ') + "* VELQUAR-2.3 *" + std::string(14, ' '));
  banner += row(std::string(44, ' '));
  banner += row(std::string(6, ' ') + "A hydrogeochemical transport model" + std::string(4, ' '));
  banner += row(std::string(44, ' '));
  banner += indent + full + repeat(lower, 44) + full + "\n\n";
  screen.write(banner);
  screen.flush();
}

void read_database(reading_context& reading) {
  Driver& driver = reading.driver;
  driver.simulation_number = 0;
  driver.print_heading("Reading data base.");
  reading.reader.reading_database = true;
  reading.reader.read_stream = &driver.database_stream;
  read_simulation_input(reading);
  driver.database_stream.close();
  reading.reader.reading_database = false;
  driver.show_status(0, nullptr);
}

// The calculations of one simulation, in their fixed order. Each routine
// sets calc_state on entry, even when the simulation gave it nothing to do.
void run_simulation(Run& run) {
  Driver& driver = run.driver;
  compute_initial_solutions(run, true);
  compute_initial_exchangers(run, true);
  compute_initial_surfaces(run, true);
  compute_initial_gas_phases(run, true);
  run_batch_reactions(run);
  run_inverse(run);
  if (run.use.advection_run) {
    driver.print_heading("Beginning of advection calculations.");
    run_advection(run);
  }
  if (run.use.transport_run) {
    driver.print_heading("Beginning of transport calculations.");
    run_transport(run);
  }
}

// Warnings that mean part of the input was not understood: a line outside
// any block, a name the database does not know, an option, value or
// request ignored or replaced by a default because it could not be read.
// With --strict they are input errors. Each is the start of a message.
bool not_understood(std::string_view message) {
  static constexpr std::string_view starts[] = {
      "Unknown input, no keyword has been specified.",
      "DATABASE keyword ignored",
      "DATABASE file name is missing",
      "Database file from DATABASE keyword is used; command line argument ignored.",
      "Input contains a NUL character",
      "Could not find element in database, ",
      "Master species not in data base for ",
      "Only aqueous concentrations are allowed in solution data, ignoring ",
      "Did not find master species, ",
      "Did not find species, ",
      "Did not find phase, ",
      "Can not find definition for master species, ",
      "No data for rate ",
      "Unknown option for inverse modeling phase.",
      "Expected element name to begin with upper case letter.",
      "Expected species name to begin with upper case letter.",
      "Cell number for ",
      "USE does not accept a range of numbers, ",
      "Expected the number of shifts.",
      "Expected dump_modulus.",
      "Expected integer value for dump_frequency.",
      "Expected shift number to start calculations",
      "Expected temperature (",
      "Expecting 2 activity-coefficient parameters",
      "Expecting activity-coefficient parameter",
      "Boundary condition = 'closed' not possible",
      "Temperature retardation factor < 1 is not possible.",
  };
  for (std::string_view s : starts)
    if (message.starts_with(s)) return true;
  // BASIC's SI, SR and the like of a mineral the database does not know.
  return message.starts_with("Mineral ") && message.ends_with(", not found.");
}

// The last line of the screen: "2 warnings, 0 errors."
void write_message_counts(Driver& driver) {
  driver.end_status(nullptr);
  const int w = driver.warning_count, e = driver.error_count;
  driver.screen_stream.print("%d warning%s, %d error%s.\n", w, w == 1 ? "" : "s", e, e == 1 ? "" : "s");
  driver.screen_stream.flush();
}

}  // namespace

int run_program(Run& run, const run_files& files) {
  Driver& driver = run.driver;
  std::FILE* screen = files.screen != nullptr ? files.screen : stderr;
  driver.screen_stream = Stream::borrow(screen);
  driver.screen_terminal = isatty(fileno(screen)) == 1;
  driver.quiet = files.quiet;
  if (files.strict) driver.taken_as_error = not_understood;
  int code = 0;
  try {
    try {
      if (!files.unopened_screen.empty())
        driver.report_warning(c_format("Can't open screen output file, %s; standard error is used.",
                                       files.unopened_screen.c_str()));
      if (files.banner) write_banner(driver.screen_stream);
      driver.calc_state = STATE_START;
      LineReader reader{driver, run.settings};
      choose_files(run, reader, files);
      code = run_input(run, reader);
    } catch (const std::bad_alloc&) {
      // Memory is released by the unwinding; report as the failed allocation it is.
      driver.report_error("NULL pointer returned from malloc or realloc.", NONFATAL);
      driver.report_error("Program terminating.", FATAL);
    }
  } catch (const Fatal&) {
    code = 1;
  }
  driver.output_stream.flush();
  write_message_counts(driver);
  return code;
}

int run_input(Run& run, LineReader& reader) {
  Driver& driver = run.driver;
  reading_context reading = make_reading_context(run, reader);
  read_database(reading);
  // The faults of the database stop the run once the first simulation has
  // been read (its own faults listed too); reading a simulation starts its
  // counts afresh, so they are kept here.
  const int database_input_errors = driver.input_error_count;
  const int database_parse_errors = driver.parse_error_count;

  reading.reader.read_stream = &driver.input_stream_file;
  for (;;) {
    ++driver.simulation_number;
    driver.print_heading(c_format("Reading input data for simulation %d.", driver.simulation_number));
    const bool end_of_input = read_simulation_input(reading) == LINE_EOF;
    if (driver.simulation_number == 1) {
      driver.input_error_count += database_input_errors;
      driver.parse_error_count += database_parse_errors;
      if (end_of_input && driver.input_error_count + driver.parse_error_count > 0) stop_for_input_errors(driver);
    }
    if (end_of_input) break;
    if (run.has_title) {
      driver.print_heading("TITLE");
      if (run.settings.print.headings) driver.output_stream.print("%s\n\n", run.title_text.c_str());
    }
    prepare_definitions(run);
    if (driver.input_error_count == 0) write_punch_headings(run);
    prepare_new_solutions(run);
    run_simulation(run);
    // With --strict, a warning of the calculations that meant the input was
    // not understood ends the run after its simulation.
    if (driver.strict_error_count > 0) stop_for_input_errors(driver);
    driver.print_heading("End of simulation.");
    // Each simulation's results are in the file once it has ended (the
    // steps within one are written as the buffer fills).
    driver.output_stream.flush();
  }

  driver.end_status("Done.");
  driver.print_heading("End of run.");
  driver.screen_stream.print("\nEnd of Run.\n");
  driver.screen_stream.flush();
  driver.output_stream.flush();
  return 0;
}

std::string run_text(Run& run, const std::string& input, const std::string& database) {
  Driver& driver = run.driver;
  driver.screen_stream = Stream();
  driver.output_stream = Stream::to_memory();
  driver.input_stream_file = Stream::from_text(input);
  driver.database_stream = Stream::from_text(database);
  run.settings.print.status = false;
  run.log_file_name.clear();
  run.error_input_file_name.clear();
  driver.calc_state = STATE_START;
  LineReader reader{driver, run.settings};
  run_input(run, reader);
  return driver.output_stream.text();
}

}  // namespace velquar
