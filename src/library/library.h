// What the parts of the library share: the data behind a Database, and the
// making of a run that keeps its messages and writes into memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <velquar/velquar.hpp>

#include "run/run.h"

namespace velquar {

struct Database::Data {
  std::string name;  // the file name, or the name given
  std::string text;
};

const Database::Data& database_data(const Database& db);

// The whole of a file; raises Error when it cannot be read.
std::string read_whole_file(const std::string& path);

// The messages a run kept, as the library gives them.
std::vector<Message> library_messages(const std::vector<reported_message>& kept);

// The Error of a run that stopped: every error it showed, the last one
// `reason` (added when it was not shown).
Error stop_error(const std::vector<Message>& messages, const std::string& reason, Error::Kind kind);

// What stopped a run: faulty input when it counted input errors, else a
// calculation.
Error::Kind stop_kind(const Run& run);

// A run over the database that writes nothing but into memory and keeps
// its messages; `input_name` is what messages call its input.
std::unique_ptr<Run> library_run(const Database& db, const std::string& input_name, bool keep_output);

// The tables of a selected-output file's text, appended to `tables`.
void parse_tables(const std::string& name, const std::string& text, std::vector<Table>& tables);

// Reads the database and the input of `run` and runs every simulation;
// throws Fatal when the run stops.
void run_in_memory(Run& run, const std::string& input_text);

}  // namespace velquar
