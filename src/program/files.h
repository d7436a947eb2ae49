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

// The output name that goes with an input name: ex1 and ex1.txt give ex1.out.
std::string default_output_name(const std::string& input_name);

}  // namespace velquar
