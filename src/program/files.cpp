#include "program/files.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/keywords.h"
#include "input/line_reader.h"
#include "run/run.h"

namespace velquar {

namespace fs = std::filesystem;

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

bool is_folder(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The same file under two names: one file of the file system, or the same
// name once "." and ".." are taken out.
bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a == "-" || b == "-") return false;
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// The first word of the first line of the file that holds anything but
// blanks and a comment, when that word is a keyword; else empty. Reads a
// bounded start of the file only.
std::string first_keyword(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return {};
  std::string text(256 * 1024, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  // A UTF-8 byte-order mark is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // A comment runs to the end of its line; ";" parts the rest into lines.
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    line = line.substr(0, line.find('#'));
    for (size_t part = 0; part <= line.size();) {
      size_t stop = line.find(';', part);
      if (stop == std::string_view::npos) stop = line.size();
      std::string_view piece = line.substr(part, stop - part);
      part = stop + 1;
      size_t b = 0;
      while (b < piece.size() && is_white(piece[b])) ++b;
      if (b == piece.size()) continue;
      size_t e = b;
      while (e < piece.size() && !is_white(piece[e]) && piece[e] != ',') ++e;
      const std::string word(piece.substr(b, e - b));
      return find_keyword(word) >= 0 ? word : std::string();
    }
  }
  return {};
}

// `folder`/../share/velquar/velquar.dat, normalised; empty for no folder.
std::string shared_database_beside(const fs::path& file) {
  if (file.empty() || !file.is_absolute()) return {};
  return (file.parent_path() / ".." / "share" / "velquar" / "velquar.dat").lexically_normal().string();
}

// Where the database sits beside the running program: its executable, and
// the shared library that holds this code when it is one.
std::vector<std::string> databases_beside_program() {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) out.push_back(shared_database_beside(exe));
  Dl_info info{};
  // The loader names a shared library by its whole path; a name that is
  // not one (the program's own, as it was started) says nothing of where
  // it lies.
  if (dladdr(reinterpret_cast<void*>(&bundled_database_candidates), &info) != 0 && info.dli_fname != nullptr &&
      fs::path(info.dli_fname).is_absolute()) {
    const fs::path object = fs::weakly_canonical(fs::path(info.dli_fname), ec);
    if (!ec) out.push_back(shared_database_beside(object));
  }
  return out;
}

// The name the console gives for a file, the default `name` for an empty
// answer; stops the run when standard input has ended after a failure, as
// nobody can be asked again.
std::string ask_for_name(Driver& driver, const char* prompt, const std::string& name, bool failed_before) {
  std::printf("%s\n", prompt);
  if (!name.empty()) std::printf("Default: %s\n", name.c_str());
  std::fflush(stdout);
  std::string answer;
  if (!read_answer(answer) && failed_before) {
    driver.screen_stream.print("Stopping.\n");
    driver.screen_stream.flush();
    throw Fatal();
  }
  return answer.empty() ? name : answer;
}

// Opens a file to read, asking on the console for the name when `ask_first`
// (no name was given) or when it cannot be opened and `may_ask`. Without a
// console, a file that cannot be opened stops the run. `name` is the
// default on entry and the name opened on return.
Stream open_to_read(Driver& driver, const char* prompt, std::string& name, bool ask_first, bool may_ask) {
  bool failed_before = false;
  for (bool ask = ask_first;; ask = true) {
    const std::string work = ask ? ask_for_name(driver, prompt, name, failed_before) : name;
    if (!is_folder(work)) {
      Stream stream = Stream::open(work, "r");
      if (stream.is_open()) {
        name = work.substr(0, 200);
        return stream;
      }
    }
    const std::string message = c_format("Can't open file, %s.", work.c_str());
    if (!may_ask) driver.report_error(message, FATAL);
    driver.report_error(message, NONFATAL);
    failed_before = true;
  }
}

// Opens a file to write as open_to_read opens one to read; a name that
// refusal_to_write refuses is not opened (and not asked for again).
Stream open_to_write(Driver& driver, const char* prompt, const char* what, std::string& name, bool ask_first,
                     bool may_ask, const std::vector<std::string>& inputs, bool hint_each) {
  bool failed_before = false;
  for (bool ask = ask_first;; ask = true) {
    const std::string work = ask ? ask_for_name(driver, prompt, name, failed_before) : name;
    if (const std::string refusal = refusal_to_write(work, inputs); !refusal.empty()) {
      std::string message = c_format("%s %s is not written: %s.", what, work.c_str(), refusal.c_str());
      if (hint_each && !ask) message += " To run several inputs one after another: velquar --each FILE...";
      driver.report_error(message, FATAL);
    }
    Stream stream = Stream::open(work, "w");
    if (stream.is_open()) {
      name = work.substr(0, 200);
      return stream;
    }
    const std::string message = c_format("Error opening file, %s.", work.c_str());
    if (!may_ask) driver.report_error(message, FATAL);
    driver.report_error(message, NONFATAL);
    failed_before = true;
  }
}

// The whole of standard input.
std::string read_standard_input() {
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

bool file_exists(const std::string& name) {
  if (name.empty() || is_folder(name)) return false;
  std::FILE* f = std::fopen(name.c_str(), "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

std::vector<std::string> bundled_database_candidates() {
  std::vector<std::string> all{"velquar.dat"};
  for (std::string& c : databases_beside_program()) all.push_back(std::move(c));
  all.push_back(VELQUAR_INSTALLED_DATABASE_DIR "/velquar.dat");
  all.push_back(VELQUAR_DATABASE_DIR "/velquar.dat");
  std::vector<std::string> out;
  for (std::string& c : all) {
    if (c.empty()) continue;
    bool seen = false;
    for (const std::string& o : out) seen = seen || o == c;
    if (!seen) out.push_back(std::move(c));
  }
  return out;
}

std::string default_database() {
  if (const char* env = std::getenv("VELQUAR_DATABASE"); env != nullptr && *env != '\0' && file_exists(env))
    return env;
  for (const std::string& c : bundled_database_candidates())
    if (file_exists(c)) return c;
  return {};
}

std::string database_by_name(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || file_exists(name)) return name;
  for (const std::string& c : bundled_database_candidates()) {
    const fs::path folder = fs::path(c).parent_path();
    if (folder.empty()) continue;
    const std::string beside = (folder / name).string();
    if (file_exists(beside)) return beside;
  }
  return name;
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

std::string companion_file_name(const std::string& output_name, const std::string& extension,
                                const std::vector<std::string>& keep) {
  const size_t slash = output_name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = output_name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > start;
  std::string name = (has_extension ? output_name.substr(0, dot) : output_name) + extension;
  bool taken = same_file(name, output_name) || name == output_name;
  for (const std::string& k : keep) taken = taken || same_file(name, k);
  return taken ? output_name + extension : name;
}

std::string refusal_to_write(const std::string& name, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (same_file(name, input)) return "it is a file this command reads";
  if (!is_regular_file(name)) return {};
  const std::string keyword = first_keyword(name);
  if (keyword.empty()) return {};
  return c_format("it begins with the keyword %s, as an input or a database does", keyword.c_str());
}

int choose_files(Run& run, LineReader& reader, const run_files& files) {
  Driver& driver = run.driver;
  // No name given: every name is asked for, its default shown.
  const bool asking = files.input.empty();
  const bool may_ask = files.prompt;

  const bool from_stdin = files.input == "-";
  std::string input_name = files.input;
  std::string input_text;
  if (from_stdin) {
    input_text = read_standard_input();
    driver.input_stream_file = Stream::from_text(input_text);
    input_name = STANDARD_INPUT_NAME;
  } else {
    driver.input_stream_file = open_to_read(driver, "Name of input file?", input_name, asking, may_ask);
  }
  driver.screen_stream.print("Input file: %s\n\n", input_name.c_str());

  // What no file the run writes may be.
  std::vector<std::string> reads = files.command_inputs;
  if (!from_stdin) reads.push_back(input_name);
  if (!files.database.empty()) reads.push_back(files.database);

  // With standard input as input and no output named, the output goes to
  // standard output.
  const bool to_stdout = files.output == "-" || (from_stdin && files.output.empty());
  std::string output_name;
  if (to_stdout) {
    driver.output_stream = Stream::borrow(stdout);
    output_name = STANDARD_OUTPUT_NAME;
  } else {
    output_name = files.output.empty() ? default_output_name(input_name) : files.output;
    driver.output_stream = open_to_write(driver, "Name of output file?", "Output file", output_name, asking, may_ask,
                                         reads, files.positional_output);
  }
  driver.screen_stream.print("Output file: %s\n\n", output_name.c_str());

  // The files the run writes on its own are named after its output (after
  // the output the input would have, when the output is standard output).
  const std::string named_after = !to_stdout ? output_name : from_stdin ? "" : default_output_name(input_name);
  std::vector<std::string> keep = reads;
  if (!named_after.empty()) keep.push_back(named_after);
  run.log_file_name = !files.log.empty()         ? files.log
                      : named_after.empty()      ? ""
                                                 : companion_file_name(named_after, ".log", keep);
  run.error_input_file_name = named_after.empty() ? "" : companion_file_name(named_after, ".err.inp", keep);
  if (!run.log_file_name.empty()) {
    std::vector<std::string> not_the_log = reads;
    if (!to_stdout) not_the_log.push_back(output_name);
    if (const std::string refusal = refusal_to_write(run.log_file_name, not_the_log); !refusal.empty())
      driver.report_error(c_format("Log file %s is not written: %s.", run.log_file_name.c_str(), refusal.c_str()),
                          FATAL);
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
  driver.input_stream_file = from_stdin ? Stream::from_text(input_text) : Stream::open(input_name, "r");
  if (!driver.input_stream_file.is_open()) driver.report_error("Can't reopen input file.", FATAL);

  std::string database_name;
  if (!database_from_input.empty()) {
    // The input says which database it needs: no other will do.
    if (!files.database.empty())
      driver.report_warning("Database file from DATABASE keyword is used; command line argument ignored.");
    database_name = database_by_name(database_from_input);
    if (!file_exists(database_name))
      driver.report_error(c_format("Can't open database file, %s, named on the DATABASE line of %s.",
                                   database_name.c_str(), input_name.c_str()),
                          FATAL);
    driver.database_stream = Stream::open(database_name, "r");
  } else if (!files.database.empty()) {
    database_name = database_by_name(files.database);
    driver.database_stream = open_to_read(driver, "Name of database file?", database_name, false, may_ask);
  } else {
    const char* env = std::getenv("VELQUAR_DATABASE");
    if (env != nullptr && *env != '\0' && !file_exists(env))
      driver.report_warning(c_format("Database file %s named by VELQUAR_DATABASE does not exist; the next default is used.", env));
    database_name = default_database();
    if (database_name.empty() && !may_ask) {
      std::string looked;
      for (const std::string& c : bundled_database_candidates()) looked += (looked.empty() ? "" : ", ") + c;
      driver.report_error(c_format("No database found; name one with -d FILE, a DATABASE line or VELQUAR_DATABASE "
                                   "(looked for %s).",
                                   looked.c_str()),
                          FATAL);
    }
    driver.database_stream =
        open_to_read(driver, "Name of database file?", database_name, asking || database_name.empty(), may_ask);
  }
  if (!driver.database_stream.is_open())
    driver.report_error(c_format("Can't open file, %s.", database_name.c_str()), FATAL);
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
