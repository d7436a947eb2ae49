#include "mpi/sweep.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "base/cformat.h"
#include "mpi/wire.h"
#include "program/files.h"
#include "program/program.h"
#include "transport/cell_pool.h"

namespace velquar {

namespace {

// The messages of the sweep: a rank's outcome of its last input (or none)
// to rank 0, which answers with the next input (-1: none left).
constexpr int TAG_DONE = 11, TAG_NEXT = 12;

// A stopped run's screen is sent to rank 0 up to this size: enough for
// every message of a faulty input, not a runaway progress log.
constexpr size_t SCREEN_KEPT = 64 * 1024;

// The words of a list line: blank-separated, or in double quotes.
bool split_words(const std::string& line, std::vector<std::string>& words, std::string& problem) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        problem = "a quoted name has no closing quote";
        return false;
      }
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return true;
}

std::string first_error_of(const std::string& screen) {
  size_t start = 0;
  std::string last;
  while (start < screen.size()) {
    size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.find("ERROR:") != std::string::npos) return line;
    if (!line.empty()) last = line;
  }
  return last;
}

// An input running in a child process.
struct child_run {
  pid_t pid = -1;
  std::FILE* capture = nullptr;  // the child's screen
  std::chrono::steady_clock::time_point start;
};

child_run start_child(const sweep_input& in, const command_line& c, const std::vector<std::string>& reads,
                      int threads) {
  child_run r;
  r.capture = std::tmpfile();
  r.start = std::chrono::steady_clock::now();
  std::fflush(stdout);
  std::fflush(stderr);
  r.pid = r.capture != nullptr ? fork() : -1;
  if (r.pid != 0) return r;
  // The child: the input run as `velquar` runs it, then gone without
  // touching what the parent's MPI library holds.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
  int code = 1;
  try {
    run_files f;
    f.input = in.input;
    f.output = in.output;
    f.database = c.database;
    f.command_inputs = reads;
    f.screen = r.capture;
    f.quiet = true;
    f.strict = c.strict;
    auto run = std::make_unique<Run>();
    run->basic.statement_limit = c.basic_limit;
    run->threads = threads;
    code = run_program(*run, f);
  } catch (const std::bad_alloc&) {
    std::fputs("ERROR: NULL pointer returned from malloc or realloc.\nStopping.\n", r.capture);
  } catch (...) {
    std::fputs("ERROR: the run stopped on an unexpected failure.\n", r.capture);
  }
  std::fflush(r.capture);
  _exit(code);
}

sweep_outcome finish_child(child_run& r, int status) {
  sweep_outcome o;
  o.run = true;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
  if (r.capture != nullptr) {
    std::rewind(r.capture);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, r.capture)) > 0) o.screen.append(buffer, n);
    std::fclose(r.capture);
    r.capture = nullptr;
  }
  if (WIFEXITED(status)) {
    o.exit_code = WEXITSTATUS(status);
  } else {
    o.exit_code = 1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  if (o.exit_code != 0) {
    o.first_error = first_error_of(o.screen);
    if (o.signal != 0)
      o.first_error = c_format("ended by signal %d (%s)", o.signal, strsignal(o.signal)) +
                      (o.first_error.empty() ? "" : "; " + o.first_error);
    if (o.screen.size() > SCREEN_KEPT) o.screen = o.screen.substr(0, SCREEN_KEPT) + "\n[...]\n";
  } else {
    o.screen.clear();
  }
  return o;
}

sweep_outcome child_failed_to_start(child_run& r) {
  sweep_outcome o;
  o.run = true;
  o.exit_code = 1;
  o.first_error = c_format("the input could not be started: %s", std::strerror(errno));
  if (r.capture != nullptr) std::fclose(r.capture);
  r.capture = nullptr;
  return o;
}

std::string pack_outcome(int job, const sweep_outcome& o) {
  wire_writer w;
  w.put_int(job);
  w.put_int(o.run ? 1 : 0);
  w.put_int(o.exit_code);
  w.put_int(o.signal);
  w.put_double(o.seconds);
  w.put_string(o.first_error);
  w.put_string(o.screen);
  return w.take();
}

int unpack_outcome(const std::string& text, sweep_outcome& o) {
  wire_reader r(text);
  const int job = r.get_int();
  o.run = r.get_int() != 0;
  o.exit_code = r.get_int();
  o.signal = r.get_int();
  o.seconds = r.get_double();
  o.first_error = r.get_string();
  o.screen = r.get_string();
  return job;
}

long long file_size(const std::string& name) {
  struct stat s {};
  return ::stat(name.c_str(), &s) == 0 ? static_cast<long long>(s.st_size) : 0;
}

}  // namespace

std::string whole_file(const std::string& name) {
  std::string text;
  if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

std::vector<sweep_input> read_sweep_list(const std::string& text, const std::string& list_name,
                                         std::vector<std::string>& errors) {
  std::vector<sweep_input> inputs;
  size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    std::vector<std::string> words;
    std::string problem;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!split_words(line, words, problem)) {
    } else if (words.size() > 2) {
      problem = "more than an input and its output";
    } else if (words[0].empty() || (words.size() == 2 && words[1].empty())) {
      problem = "an empty file name";
    } else if (words[0] == "-" || (words.size() == 2 && words[1] == "-")) {
      problem = "standard input or output ('-') cannot be a file of a sweep";
    }
    if (!problem.empty()) {
      errors.push_back(c_format("%s:%d: %s: %s", list_name.c_str(), line_number, problem.c_str(), line.c_str()));
      continue;
    }
    sweep_input in;
    in.input = words[0];
    if (words.size() == 2) in.output = words[1];
    in.line = line_number;
    inputs.push_back(std::move(in));
  }
  return inputs;
}

sweep_outcome run_sweep_input(const sweep_input& in, const command_line& c, const std::vector<std::string>& reads,
                              int threads) {
  child_run r = start_child(in, c, reads, threads);
  if (r.pid < 0) return child_failed_to_start(r);
  int status = 0;
  while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return finish_child(r, status);
}

std::string sweep_summary(const std::vector<sweep_input>& inputs, const std::vector<sweep_outcome>& outcomes,
                          int ranks, double seconds) {
  size_t width = 5;  // "input"
  for (const sweep_input& in : inputs) width = std::max(width, in.input.size());
  const int w = static_cast<int>(width);
  std::string out = c_format("%-*s  %-9s %9s  %s\n", w, "input", "status", "seconds", "first error");
  int stopped = 0;
  std::string list;
  for (size_t j = 0; j < inputs.size(); ++j) {
    const sweep_outcome& o = outcomes[j];
    const std::string status = !o.run          ? "not run"
                               : o.signal != 0 ? c_format("signal %d", o.signal)
                                               : c_format("%d", o.exit_code);
    const std::string time = o.run ? c_format("%.3f", o.seconds) : "-";
    std::string row = c_format("%-*s  %-9s %9s  %s", w, inputs[j].input.c_str(), status.c_str(), time.c_str(),
                               o.first_error.c_str());
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
    if (!o.run || o.exit_code != 0) {
      ++stopped;
      list += (list.empty() ? "" : ", ") + inputs[j].input;
    }
  }
  const int n = static_cast<int>(inputs.size());
  const std::string runs = stopped == 0 ? c_format("%d input%s, every one run to its end", n, n == 1 ? "" : "s")
                                        : c_format("%d input%s, %d stopped (%s)", n, n == 1 ? "" : "s", stopped,
                                                   list.c_str());
  out += c_format("%s; %d rank%s, %.3f s.\n", runs.c_str(), ranks, ranks == 1 ? "" : "s", seconds);
  return out;
}

int run_sweep(const command_line& c, MPI_Comm comm) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  const double started = MPI_Wtime();

  // Rank 0 reads the lists; every rank gets their inputs.
  std::vector<sweep_input> inputs;
  std::string packed;
  int ok = 1;
  if (rank == 0) {
    std::vector<std::string> errors;
    for (const std::string& list : c.names) {
      if (!file_exists(list)) {
        errors.push_back(c_format("the list %s cannot be opened", list.c_str()));
        continue;
      }
      const std::vector<sweep_input> read = read_sweep_list(whole_file(list), list, errors);
      inputs.insert(inputs.end(), read.begin(), read.end());
    }
    if (errors.empty() && inputs.empty()) errors.push_back("the lists name no input");
    for (const std::string& e : errors) std::fprintf(stderr, "velquar-mpi: %s\n", e.c_str());
    ok = errors.empty() ? 1 : 0;
    wire_writer w;
    w.put_int(static_cast<int>(inputs.size()));
    for (const sweep_input& in : inputs) {
      w.put_string(in.input);
      w.put_string(in.output);
      w.put_int(in.line);
    }
    packed = w.take();
  }
  MPI_Bcast(&ok, 1, MPI_INT, 0, comm);
  if (!ok) return rank == 0 ? 1 : 0;
  broadcast_string(packed, 0, comm);
  if (rank != 0) {
    wire_reader r(packed);
    inputs.resize(static_cast<size_t>(r.get_int()));
    for (sweep_input& in : inputs) {
      in.input = r.get_string();
      in.output = r.get_string();
      in.line = r.get_int();
    }
  }

  int threads = threads_from_environment(default_threads());
  if (threads == 0) {
    if (rank == 0) std::fprintf(stderr, "velquar-mpi: VELQUAR_THREADS must be a whole number from 1 to 256\n");
    return rank == 0 ? 1 : 0;
  }
  if (c.threads > 0) threads = c.threads;
  // Every file the sweep reads: no run writes over one of them.
  std::vector<std::string> reads = c.names;
  for (const sweep_input& in : inputs) reads.push_back(in.input);
  if (!c.database.empty()) reads.push_back(c.database);

  if (rank != 0) {
    // Ask for an input, run it, report it with the next request.
    std::string done = pack_outcome(-1, {});
    for (;;) {
      MPI_Send(done.data(), static_cast<int>(done.size()), MPI_CHAR, 0, TAG_DONE, comm);
      int job = -1;
      MPI_Recv(&job, 1, MPI_INT, 0, TAG_NEXT, comm, MPI_STATUS_IGNORE);
      if (job < 0) break;
      done = pack_outcome(job, run_sweep_input(inputs[static_cast<size_t>(job)], c, reads, threads));
    }
    return 0;
  }

  // Rank 0: two inputs with one output (a.inp and a.txt, or the same
  // output named twice): the second is not run, as with `velquar --each`.
  std::vector<sweep_outcome> outcomes(inputs.size());
  std::vector<int> queue;
  std::vector<std::string> outputs;
  for (size_t j = 0; j < inputs.size(); ++j) {
    const std::string output = inputs[j].output.empty() ? default_output_name(inputs[j].input) : inputs[j].output;
    const auto same = std::find(outputs.begin(), outputs.end(), output);
    if (same != outputs.end()) {
      const sweep_input& first = inputs[static_cast<size_t>(same - outputs.begin())];
      outcomes[j].first_error = c_format("ERROR: %s is not run: its output %s is the output of %s too.",
                                         inputs[j].input.c_str(), output.c_str(), first.input.c_str());
      outcomes[j].exit_code = 1;
    } else {
      queue.push_back(static_cast<int>(j));
    }
    outputs.push_back(output);
  }
  // The largest inputs first, so that no long run starts last; the list's
  // order between equal sizes.
  std::vector<long long> sizes(inputs.size());
  for (int j : queue) sizes[static_cast<size_t>(j)] = file_size(inputs[static_cast<size_t>(j)].input);
  std::stable_sort(queue.begin(), queue.end(),
                   [&](int a, int b) { return sizes[static_cast<size_t>(a)] > sizes[static_cast<size_t>(b)]; });

  size_t next = 0;
  int workers_left = ranks - 1;
  child_run own;
  int own_job = -1;
  while (workers_left > 0 || own_job >= 0 || next < queue.size()) {
    bool busy = false;
    if (own_job >= 0) {
      int status = 0;
      const pid_t p = waitpid(own.pid, &status, WNOHANG);
      if (p == own.pid) {
        outcomes[static_cast<size_t>(own_job)] = finish_child(own, status);
        own_job = -1;
        busy = true;
      }
    }
    if (own_job < 0 && next < queue.size()) {
      own_job = queue[next++];
      own = start_child(inputs[static_cast<size_t>(own_job)], c, reads, threads);
      if (own.pid < 0) {
        outcomes[static_cast<size_t>(own_job)] = child_failed_to_start(own);
        own_job = -1;
      }
      busy = true;
    }
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, TAG_DONE, comm, &flag, &status);
    if (flag) {
      int count = 0;
      MPI_Get_count(&status, MPI_CHAR, &count);
      std::string text(static_cast<size_t>(count), '\0');
      MPI_Recv(text.data(), count, MPI_CHAR, status.MPI_SOURCE, TAG_DONE, comm, MPI_STATUS_IGNORE);
      sweep_outcome o;
      const int job = unpack_outcome(text, o);
      if (job >= 0 && static_cast<size_t>(job) < outcomes.size()) outcomes[static_cast<size_t>(job)] = std::move(o);
      int give = next < queue.size() ? queue[next++] : -1;
      MPI_Send(&give, 1, MPI_INT, status.MPI_SOURCE, TAG_NEXT, comm);
      if (give < 0) --workers_left;
      busy = true;
    }
    if (!busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  const std::string summary = sweep_summary(inputs, outcomes, ranks, MPI_Wtime() - started);
  std::fputs(summary.c_str(), stdout);
  std::fflush(stdout);
  int worst = 0;
  for (size_t j = 0; j < inputs.size(); ++j) {
    worst = std::max(worst, outcomes[j].exit_code);
    if (!outcomes[j].screen.empty())
      std::fprintf(stderr, "\n--- the screen of %s ---\n%s", inputs[j].input.c_str(), outcomes[j].screen.c_str());
  }
  std::fflush(stderr);
  return worst;
}

}  // namespace velquar
