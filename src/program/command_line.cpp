#include "program/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "base/cformat.h"
#include "program/files.h"
#include "program/program.h"
#include "transport/cell_pool.h"

namespace velquar {

namespace {

enum class takes { nothing, value };

struct option_spec {
  const char* long_name;
  char short_name;  // 0: none
  takes argument;
};

constexpr option_spec OPTIONS[] = {
    {"output", 'o', takes::value},  {"database", 'd', takes::value}, {"screen", 0, takes::value},
    {"log", 0, takes::value},       {"each", 0, takes::nothing},     {"quiet", 'q', takes::nothing},
    {"strict", 0, takes::nothing},  {"threads", 0, takes::value},    {"basic-limit", 0, takes::value},
    {"help", 'h', takes::nothing},  {"version", 0, takes::nothing},
};

const option_spec* find_long(std::string_view name) {
  for (const option_spec& o : OPTIONS)
    if (name == o.long_name) return &o;
  return nullptr;
}

const option_spec* find_short(char c) {
  for (const option_spec& o : OPTIONS)
    if (o.short_name != 0 && c == o.short_name) return &o;
  return nullptr;
}

command_error usage_error(std::string message) { return {std::move(message), 2}; }

bool whole_number(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || n < low || n > high) return false;
  value = n;
  return true;
}

// The value of an option into its field; an error when it does not fit.
command_error set_option(const option_spec& o, const std::string& shown, const std::string& value, bool has_value,
                         command_line& c) {
  const std::string name = o.long_name;
  if (name == "threads" || name == "basic-limit") {
    long long n = 0;
    const bool threads = name == "threads";
    if (!has_value || !whole_number(value, 1, threads ? 256 : (1LL << 62), n))
      return {threads ? "--threads needs a whole number from 1 to 256" : "--basic-limit needs a positive whole number",
              1};
    if (threads) c.threads = static_cast<int>(n);
    else c.basic_limit = n;
    return {};
  }
  if (o.argument == takes::value && !has_value) return usage_error(c_format("option %s needs a file name", shown.c_str()));
  if (o.argument == takes::value && value == "-" && name != "output")
    return usage_error(c_format("option %s needs a file name ('-' stands for standard input or output only as "
                                "INPUT or OUTPUT)",
                                shown.c_str()));
  if (o.argument == takes::value && value.empty()) return usage_error(c_format("option %s needs a file name", shown.c_str()));
  std::string* field = name == "output"     ? &c.output
                       : name == "database" ? &c.database
                       : name == "screen"   ? &c.screen
                       : name == "log"      ? &c.log
                                            : nullptr;
  if (field != nullptr) {
    if (!field->empty() && *field != value)
      return usage_error(c_format("option %s is given twice (%s and %s)", shown.c_str(), field->c_str(), value.c_str()));
    *field = value;
    return {};
  }
  if (has_value) return usage_error(c_format("option %s takes no value", shown.c_str()));
  if (name == "each") c.each = true;
  else if (name == "quiet") c.quiet = true;
  else if (name == "strict") c.strict = true;
  else if (name == "help") c.help = true;
  else if (name == "version") c.version = true;
  return {};
}

// A positional name and the named option for the same file: both may stand
// when they agree.
command_error merge_name(std::string& named, const std::string& positional, const char* option, const char* what) {
  if (named.empty()) {
    named = positional;
    return {};
  }
  if (named == positional) return {};
  return usage_error(c_format("the %s is given twice: %s, and %s %s", what, positional.c_str(), option, named.c_str()));
}

}  // namespace

const char* usage_line() {
  return "Usage: velquar [OPTION]... [INPUT [OUTPUT [DATABASE [SCREEN]]]]\n"
         "   or: velquar --each [OPTION]... INPUT...\n";
}

command_error parse_command_line(const std::vector<std::string>& args, command_line& c) {
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (options_end || word == "-" || word.empty() || word[0] != '-') {
      c.names.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    const option_spec* o = nullptr;
    std::string shown, value;
    bool has_value = false;
    if (word.starts_with("--")) {
      const size_t eq = word.find('=');
      shown = word.substr(0, eq);
      o = find_long(std::string_view(shown).substr(2));
      if (eq != std::string::npos) {
        value = word.substr(eq + 1);
        has_value = true;
      }
    } else {
      shown = word.substr(0, 2);
      o = find_short(word[1]);
      if (o != nullptr && word.size() > 2) {
        if (o->argument == takes::nothing) o = nullptr;  // -qx: no such option
        else {
          value = word.substr(2);
          has_value = true;
        }
      }
      if (o == nullptr) shown = word;
    }
    if (o == nullptr) return usage_error(c_format("unknown option %s", shown.c_str()));
    if (o->argument == takes::value && !has_value && i + 1 < args.size()) {
      value = args[++i];
      has_value = true;
    }
    if (command_error e = set_option(*o, shown, value, has_value, c)) return e;
  }
  if (c.help || c.version) return {};

  if (c.each) {
    if (c.names.empty()) return usage_error("--each needs the input files to run");
    if (!c.output.empty() || !c.log.empty())
      return usage_error("--each names the output and the log of each input after it; -o and --log cannot be given");
    for (const std::string& n : c.names)
      if (n == "-") return usage_error("--each runs files; standard input ('-') cannot be one of them");
    return {};
  }
  if (c.names.size() > 4)
    return usage_error(c_format("%d file names are too many: INPUT [OUTPUT [DATABASE [SCREEN]]] (to run several "
                                "inputs one after another: velquar --each INPUT...)",
                                static_cast<int>(c.names.size())));
  if (c.names.size() >= 2)
    if (command_error e = merge_name(c.output, c.names[1], "-o", "output file")) return e;
  if (c.names.size() >= 3) {
    if (c.names[2] == "-") return usage_error("the database cannot be standard input ('-')");
    if (command_error e = merge_name(c.database, c.names[2], "-d", "database file")) return e;
  }
  if (c.names.size() >= 4) {
    if (c.names[3] == "-") return usage_error("the screen file cannot be '-'");
    if (command_error e = merge_name(c.screen, c.names[3], "--screen", "screen file")) return e;
  }
  if (c.names.empty() && (!c.output.empty() || !c.database.empty() || !c.log.empty()))
    return usage_error("the input file is missing");
  return {};
}

int run_command(const command_line& c) {
  int threads = threads_from_environment(default_threads());
  if (threads == 0) {
    std::fprintf(stderr, "velquar: VELQUAR_THREADS must be a whole number from 1 to 256\n");
    return 1;
  }
  if (c.threads > 0) threads = c.threads;
  const bool console = isatty(STDIN_FILENO) == 1;
  if (c.names.empty() && !console) {
    std::fprintf(stderr, "velquar: no input file given (standard input is not a terminal to ask for one)\n%s",
                 usage_line());
    return 2;
  }

  // Every file the command reads: none is written over.
  std::vector<std::string> reads;
  if (c.each) reads = c.names;
  else if (!c.names.empty() && c.names[0] != "-") reads.push_back(c.names[0]);
  if (!c.database.empty()) reads.push_back(c.database);

  Stream screen;
  std::string unopened_screen;
  if (!c.screen.empty()) {
    std::vector<std::string> not_the_screen = reads;
    if (!c.output.empty() && c.output != "-") not_the_screen.push_back(c.output);
    if (const std::string refusal = refusal_to_write(c.screen, not_the_screen); !refusal.empty()) {
      std::fprintf(stderr, "velquar: screen file %s is not written: %s.\n", c.screen.c_str(), refusal.c_str());
      return 1;
    }
    screen = Stream::open(c.screen, "w");
    if (!screen.is_open()) unopened_screen = c.screen;
  }
  std::FILE* screen_file = screen.is_open() ? screen.file() : stderr;

  // The runs: one, or one for each input.
  std::vector<run_files> jobs;
  if (c.each) {
    for (const std::string& name : c.names) {
      run_files f;
      f.input = name;
      jobs.push_back(std::move(f));
    }
  } else {
    run_files f;
    if (!c.names.empty()) f.input = c.names[0];
    f.output = c.output;
    f.log = c.log;
    f.positional_output = c.names.size() >= 2;
    jobs.push_back(std::move(f));
  }
  for (run_files& f : jobs) {
    f.database = c.database;
    f.command_inputs = reads;
    f.prompt = console;
    f.screen = screen_file;
    f.quiet = c.quiet;
    f.strict = c.strict;
  }
  if (!jobs.empty()) jobs.front().unopened_screen = unopened_screen;

  int worst = 0;
  int warnings = 0, errors = 0;
  std::vector<std::string> stopped;
  std::vector<std::string> outputs;
  for (size_t j = 0; j < jobs.size(); ++j) {
    run_files& f = jobs[j];
    f.banner = j == 0;
    int code = 1;
    if (c.each) {
      // Two inputs with one output name (a.inp and a.txt): the second would
      // write over the first one's results.
      const std::string output = default_output_name(f.input);
      const size_t same = static_cast<size_t>(std::find(outputs.begin(), outputs.end(), output) - outputs.begin());
      outputs.push_back(output);
      if (same + 1 != outputs.size()) {
        const std::string& first = c.names[same];
        std::fprintf(screen_file, "\nERROR: %s is not run: its output %s is the output of %s too.\n", f.input.c_str(),
                     output.c_str(), first.c_str());
        std::fflush(screen_file);
        worst = std::max(worst, 1);
        stopped.push_back(f.input);
        ++errors;
        continue;
      }
      if (j > 0) std::fputs("\n", screen_file);
    }
    try {
      auto run = std::make_unique<Run>();
      run->basic.statement_limit = c.basic_limit;
      run->threads = threads;
      code = run_program(*run, f);
      warnings += run->driver.warning_count;
      errors += run->driver.error_count;
    } catch (const std::bad_alloc&) {
      std::fputs("ERROR: NULL pointer returned from malloc or realloc.\nStopping.\n", screen_file);
      std::fflush(screen_file);
      ++errors;
    }
    worst = std::max(worst, code);
    if (code != 0) stopped.push_back(f.input);
  }
  if (c.each) {
    // The last line counts the messages of every run, as a run's own does.
    const int n = static_cast<int>(jobs.size());
    std::string list;
    for (const std::string& s : stopped) list += (list.empty() ? "" : ", ") + s;
    const std::string runs = stopped.empty() ? c_format("%d input%s, every one run to its end", n, n == 1 ? "" : "s")
                                             : c_format("%d input%s, %d stopped (%s)", n, n == 1 ? "" : "s",
                                                        static_cast<int>(stopped.size()), list.c_str());
    std::fprintf(screen_file, "\n%s; %d warning%s, %d error%s.\n", runs.c_str(), warnings, warnings == 1 ? "" : "s",
                 errors, errors == 1 ? "" : "s");
    std::fflush(screen_file);
  }
  return worst;
}

}  // namespace velquar
