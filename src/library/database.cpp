// The database of the library, its messages and its errors.
#include <cstdio>
#include <cstdlib>

#include <velquar/velquar.hpp>

#include "base/cformat.h"
#include "input/line_reader.h"
#include "library/library.h"
#include "program/files.h"
#include "program/program.h"

namespace velquar {

const char* version() noexcept { return VELQUAR_VERSION; }

std::string Message::to_string() const {
  std::string where = file.empty() ? "" : line > 0 ? file + ":" + std::to_string(line) + ": " : file + ": ";
  return where + (severity == Severity::error ? "ERROR: " : "WARNING: ") + text;
}

Error::Error(const std::string& what, std::vector<Message> messages, Kind kind)
    : std::runtime_error(what), messages_(std::move(messages)), kind_(kind) {}

std::string read_whole_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw Error(c_format("Can't open file, %s.", path.c_str()), {}, Error::Kind::input);
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw Error(c_format("Can't read file, %s.", path.c_str()), {}, Error::Kind::input);
  return text;
}

Database::Database(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

Database::Database() {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("VELQUAR_DATABASE"); env != nullptr && *env != '\0') candidates.push_back(env);
  for (std::string& c : bundled_database_candidates()) candidates.push_back(std::move(c));
  for (const std::string& c : candidates)
    if (file_exists(c)) {
      *this = from_file(c);
      return;
    }
  throw Error("The bundled database velquar.dat was not found; load one with Database::from_file.", {},
              Error::Kind::input);
}

Database Database::from_file(const std::string& path) { return from_text(read_whole_file(path), path); }

Database Database::from_text(std::string text, std::string name) {
  auto data = std::make_shared<Data>();
  data->name = std::move(name);
  data->text = std::move(text);
  Database db{std::shared_ptr<const Data>(data)};
  // Read once on its own: its faults are raised when it is loaded, not by
  // every run that uses it.
  std::unique_ptr<Run> probe = library_run(db, "input", false);
  try {
    run_in_memory(*probe, std::string());
  } catch (const Fatal& stop) {
    throw stop_error(library_messages(probe->driver.messages), stop.message(), Error::Kind::input);
  }
  return db;
}

const std::string& Database::name() const noexcept { return data_->name; }
const std::string& Database::text() const noexcept { return data_->text; }

const Database::Data& database_data(const Database& db) { return *db.data_; }

std::vector<Message> library_messages(const std::vector<reported_message>& kept) {
  std::vector<Message> out;
  out.reserve(kept.size());
  for (const reported_message& m : kept) {
    Message message;
    message.severity = m.error ? Message::Severity::error : Message::Severity::warning;
    message.text = m.text;
    const size_t colon = m.location.rfind(':');
    if (colon != std::string::npos) {
      message.file = m.location.substr(0, colon);
      message.line = std::atoi(m.location.c_str() + colon + 1);
    } else {
      message.file = m.location;
    }
    out.push_back(std::move(message));
  }
  return out;
}

Error::Kind stop_kind(const Run& run) {
  return run.driver.input_error_count + run.driver.parse_error_count > 0 ? Error::Kind::input
                                                                          : Error::Kind::calculation;
}

Error stop_error(const std::vector<Message>& messages, const std::string& reason, Error::Kind kind) {
  std::string what;
  bool reason_shown = false;
  for (const Message& m : messages) {
    if (m.severity != Message::Severity::error) continue;
    if (!what.empty()) what += '\n';
    what += m.to_string();
    reason_shown = m.text == reason;
  }
  if (!reason_shown && !reason.empty()) {
    if (!what.empty()) what += '\n';
    what += "ERROR: " + reason;
  }
  return Error(what.empty() ? "ERROR: the run stopped." : what, messages, kind);
}

std::unique_ptr<Run> library_run(const Database& db, const std::string& input_name, bool keep_output) {
  auto run = std::make_unique<Run>();
  Driver& driver = run->driver;
  run->settings.print.status = false;
  run->settings.files_in_memory = true;
  driver.keep_messages = true;
  driver.screen_stream = Stream();
  driver.output_stream = keep_output ? Stream::to_memory() : Stream();
  run->input_file_name = input_name;
  run->database_file_name = database_data(db).name;
  driver.database_stream = Stream::from_text(database_data(db).text);
  return run;
}

void run_in_memory(Run& run, const std::string& input_text) {
  Driver& driver = run.driver;
  driver.input_stream_file = Stream::from_text(input_text);
  driver.calc_state = STATE_START;
  LineReader reader{driver, run.settings};
  run_input(run, reader);
}

}  // namespace velquar
