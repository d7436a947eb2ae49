// Choice and opening of the run's files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/stream.h"

namespace velquar {

struct Run;
class LineReader;

// What the standard streams are called where a file name would stand (the
// headings of the output file, the screen, messages of the reading).
inline constexpr const char* STANDARD_INPUT_NAME = "<stdin>";
inline constexpr const char* STANDARD_OUTPUT_NAME = "<stdout>";

// The files of one run of the command, as its command line gives them.
// An empty name was not given; "-" as input is standard input, as output
// standard output.
struct run_files {
  std::string input, output, database, log;
  // Every file the command line names to be read (the inputs of --each, a
  // database): no file that the run writes may be one of them.
  std::vector<std::string> command_inputs;
  // The output came as the second of several file names: a refusal to
  // write it tells of --each.
  bool positional_output = false;
  // Names may be asked for on the console (standard input is a terminal);
  // otherwise a name that cannot be opened stops the run.
  bool prompt = false;
  // The screen stream, borrowed (null: standard error).
  std::FILE* screen = nullptr;
  // A screen file that could not be opened: standard error stands in, and
  // the run says so.
  std::string unopened_screen;
  bool banner = true;  // the run begins with the banner
  bool quiet = false;  // no progress line
  bool strict = false; // warnings that mean the input was not understood stop the run
};

// Chooses and opens the input, output, log and database files; a file that
// cannot be opened, or an output that would overwrite an input, stops the
// run (reported; throws Fatal) unless a name can be asked for again.
int choose_files(Run& run, LineReader& reader, const run_files& files);

// True when the file can be opened for reading (and is no folder).
bool file_exists(const std::string& name);

// Where the database that ships with the program is looked for when no
// other is named, in order: "velquar.dat" of the working folder, beside
// the program that runs (FOLDER/../share/velquar/velquar.dat of its
// executable, and of the shared library when VELQUAR is one), where it
// was installed, where the build found it.
std::vector<std::string> bundled_database_candidates();

// The database a run uses when neither its input nor its command line
// names one: VELQUAR_DATABASE when that file exists, else the first
// bundled candidate that exists; empty when none does.
std::string default_database();

// A database named without a folder ("pitzer.dat") that is not in the
// working folder: the bundled one of that name, looked for where the
// bundled velquar.dat is; the name as it is otherwise.
std::string database_by_name(const std::string& name);

// The output name that goes with an input name: ex1 and ex1.txt give ex1.out.
std::string default_output_name(const std::string& input_name);

// A file that a run writes on its own beside its output OUTPUT: OUTPUT with
// its extension replaced by `extension` (".log" and ".err.inp" make
// ex1.log and ex1.err.inp of ex1.out); OUTPUT + `extension` when that name
// would be the output itself or one of `keep` (files to be read).
std::string companion_file_name(const std::string& output_name, const std::string& extension,
                                const std::vector<std::string>& keep = {});

// Why the file `name` must not be written, or empty when it may be: it is
// one of `inputs` (the same file), or an existing file whose first line
// that holds anything begins with a keyword (an input or a database).
std::string refusal_to_write(const std::string& name, const std::vector<std::string>& inputs);

}  // namespace velquar
