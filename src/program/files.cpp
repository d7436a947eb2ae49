#include "program/files.h"

#include <cstdlib>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "input/line_reader.h"
#include "run/run.h"

namespace velquar {

namespace {

constexpr size_t MAX_ANSWER = 199;

// One answer from the console; false when standard input has ended.
bool read_answer(std::string& answer) {
  answer.clear();
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    if (answer.size() < MAX_ANSWER) answer.push_back(static_cast<char>(c));
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return any;
}

}  // namespace

bool file_exists(const std::string& name) {
  if (name.empty()) return false;
  std::FILE* f = std::fopen(name.c_str(), "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

std::vector<std::string> bundled_database_candidates() {
  return {"velquar.dat", VELQUAR_INSTALLED_DATABASE_DIR "/velquar.dat", VELQUAR_DATABASE_DIR "/velquar.dat"};
}

Stream open_named_file(Run& run, const char* prompt, std::string& name, const char* mode,
                       bool batch) {
  Driver& driver = run.driver;
  bool failed_before = false;
  for (;;) {
    std::string work = name;
    if (!batch) {
      std::printf("%s\n", prompt);
      if (!name.empty()) std::printf("Default: %s\n", name.c_str());
      std::fflush(stdout);
      std::string answer;
      if (!read_answer(answer) && failed_before) {
        // Standard input has ended: nobody can be asked again.
        driver.screen_stream.print("Stopping.\n");
        driver.screen_stream.flush();
        throw Fatal();
      }
      if (!answer.empty()) work = answer;
    }
    Stream stream = Stream::open(work, mode);
    if (stream.is_open()) {
      name = work.substr(0, 200);
      return stream;
    }
    std::string message = c_format(mode[0] == 'r' ? "Can't open file, %s." : "Error opening file, %s.",
                                   work.c_str());
    driver.screen_stream.print("\nERROR: %s\n", message.c_str());
    driver.screen_stream.flush();
    batch = false;
    failed_before = true;
  }
}

std::string default_output_name(const std::string& input_name) {
  // The rule applies to the file's own name; its folder is kept, so that an
  // input in another folder never sends the output elsewhere.
  size_t slash = input_name.rfind('/');
  std::string folder = slash == std::string::npos ? "" : input_name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? input_name : input_name.substr(slash + 1);
  replace_first(".", " ", base);
  size_t b = 0;
  while (b < base.size() && is_white(base[b])) ++b;
  size_t e = b;
  while (e < base.size() && base[e] != ' ' && base[e] != ',' && base[e] != ';' &&
         !is_white(base[e]))
    ++e;
  return folder + base.substr(b, e - b) + ".out";
}

int choose_files(Run& run, LineReader& reader, const std::vector<std::string>& args) {
  Driver& driver = run.driver;
  const size_t n = args.size();

  std::string input_name = n >= 1 ? args[0] : "";
  driver.input_stream_file = open_named_file(run, "Name of input file?", input_name, "r", n >= 1);
  driver.screen_stream.print("Input file: %s\n\n", input_name.c_str());

  std::string output_name = n >= 2 ? args[1] : default_output_name(input_name);
  driver.output_stream = open_named_file(run, "Name of output file?", output_name, "w", n >= 1);
  driver.screen_stream.print("Output file: %s\n\n", output_name.c_str());

  if (!run.log_file_name.empty()) {
    driver.log_stream = Stream::open(run.log_file_name, "w");
    if (!driver.log_stream.is_open())
      driver.report_error(c_format("Can't open log file, %s.", run.log_file_name.c_str()), FATAL);
  }

  // A DATABASE line as the first line of the input names the database.
  std::string database_from_input;
  reader.reading_database = false;
  if (reader.next_nonblank_line(driver.input_stream_file) == LINE_KEYWORD &&
      reader.next_keyword_number == KEY_DATABASE) {
    std::string token;
    size_t cursor = 0;
    take_token(token, reader.line_work, cursor);
    std::string rest = reader.line_work.substr(cursor);
    if (trim_white(rest) == TOKEN_EMPTY)
      driver.report_warning("DATABASE file name is missing; default database will be used.");
    else
      database_from_input = rest;
  }
  reader.next_keyword_number = KEY_EOF;
  driver.input_stream_file = Stream::open(input_name, "r");
  if (!driver.input_stream_file.is_open()) driver.report_error("Can't reopen input file.", FATAL);

  std::vector<std::string> candidates;
  if (!database_from_input.empty()) candidates.push_back(database_from_input);
  if (const char* env = std::getenv("VELQUAR_DATABASE"); env != nullptr && *env != '\0') {
    candidates.push_back(env);
    // Only when it would have been used: a DATABASE line or argument wins.
    if (!file_exists(env) && database_from_input.empty() && n < 3)
      driver.report_warning(c_format("Database file %s named by VELQUAR_DATABASE does not exist; the next default is used.", env));
  }
  for (std::string& c : bundled_database_candidates()) candidates.push_back(std::move(c));
  std::string database_name = candidates.front();
  for (const std::string& c : candidates)
    if (file_exists(c)) {
      database_name = c;
      break;
    }

  bool batch = n >= 1;
  if (n >= 3) {
    if (!database_from_input.empty()) {
      database_name = database_from_input;
      driver.report_warning("Database file from DATABASE keyword is used; command line argument ignored.");
    } else {
      database_name = args[2];
    }
  }
  driver.database_stream = open_named_file(run, "Name of database file?", database_name, "r", batch);
  driver.screen_stream.print("Database file: %s\n\n", database_name.c_str());
  driver.output_stream.print("   Input file: %s\n", input_name.c_str());
  driver.output_stream.print("  Output file: %s\n", output_name.c_str());
  driver.output_stream.print("Database file: %s\n\n", database_name.c_str());

  run.input_file_name = input_name;
  run.output_file_name = output_name;
  run.database_file_name = database_name;
  return OK;
}

}  // namespace velquar
