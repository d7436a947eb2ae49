// Choice and opening of the run's files.
#pragma once

#include <string>
#include <vector>

#include "base/stream.h"

namespace velquar {

struct Run;
class LineReader;

// Opens one file, asking on the console unless `batch`. `name` is the
// default on entry and the name opened on return.
Stream open_named_file(Run& run, const char* prompt, std::string& name, const char* mode,
                       bool batch);

// Chooses and opens the input, output, log and database files.
int choose_files(Run& run, LineReader& reader, const std::vector<std::string>& args);

// True when the file can be opened for reading.
bool file_exists(const std::string& name);

// Where the database that ships with the program is looked for when no
// other is named, in order: "velquar.dat" of the working folder, where it
// was installed, where the build found it.
std::vector<std::string> bundled_database_candidates();

// The output name that goes with an input name: ex1 and ex1.txt give ex1.out.
std::string default_output_name(const std::string& input_name);

}  // namespace velquar
