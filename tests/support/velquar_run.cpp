#include "support/velquar_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velquar::testing {

namespace fs = std::filesystem;

Scratch::Scratch() {
  // mkdtemp overwrites the six X's in place, so the path must be a writable string and is stored
  // only after the call.
  std::string tmpl = (fs::temp_directory_path() / "velquar-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

Scratch::~Scratch() {
  // With an error code remove_all does not throw out of the destructor; a folder that cannot be
  // removed stays behind.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void Scratch::write(const std::string& name, const std::string& text) const {
  std::ofstream out(dir_ / name, std::ios::binary);
  out << text;
}

// A file that cannot be opened reads as an empty string, so exists() is needed to tell missing
// from empty.
std::string Scratch::read(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Scratch::exists(const std::string& name) const { return fs::exists(dir_ / name); }

namespace {
std::string slurp_fd(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}
}  // namespace

RunResult Scratch::run(const std::vector<std::string>& args, const std::string& stdin_text,
                       const std::map<std::string, std::string>& env) const {
  fs::path in_file = dir_ / ".stdin", err_file = dir_ / ".stderr", out_file = dir_ / ".stdout";
  write(".stdin", stdin_text);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(127);
    int in = open(in_file.c_str(), O_RDONLY);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Drops a value inherited from the caller's environment before `env` is applied, so a test can
    // still set this variable itself.
    unsetenv("VELQUAR_DATABASE");
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    // The pointers refer into `exe` and `copy`, which must stay alive and unchanged until execv;
    // the array must end with a null pointer.
    std::vector<char*> argv;
    std::string exe = VELQUAR_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only if execv fails. _exit ends the child without running the parent's destructors,
    // which would delete the scratch folder, or flushing its copied stdio buffers.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Death by a signal is reported as the shell does: signal 11 gives 139.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fd = open(err_file.c_str(), O_RDONLY);
  r.screen = slurp_fd(fd);
  close(fd);
  fd = open(out_file.c_str(), O_RDONLY);
  r.console = slurp_fd(fd);
  close(fd);
  return r;
}

std::string tiny_database() {
  std::ifstream in(std::string(VELQUAR_TEST_DIR) + "/cases/tiny.dat", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
std::string trim_blanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \r"), e = s.find_last_not_of(" \r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool quoted(const std::string& field) {
  return field.size() >= 2 && field.front() == '"' && field.back() == '"';
}

// The state column's names, as written truncated to five characters.
int state_number(const std::string& name) {
  static const std::array<const char*, 9> names = {"init",  "i_sol", "i_exc", "i_sur", "i_gas",
                                                   "react", "inver", "advec", "trans"};
  for (size_t i = 0; i < names.size(); ++i)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

// Inner empty fields are kept so that values stay under their headings: "1\t\t2\t" gives "1", "",
// "2". A blank line gives no fields.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) tab = line.size();
    fields.push_back(trim_blanks(line.substr(start, tab - start)));
    start = tab + 1;
  }
  while (!fields.empty() && fields.back().empty()) fields.pop_back();  // rows end with a tab
  return fields;
}
}  // namespace

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::map<std::string, double>> read_selected_output(const std::string& text) {
  std::vector<std::map<std::string, double>> rows;
  std::vector<std::string> headings;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields = tab_fields(line);
    if (fields.empty()) continue;
    // A heading row holds no number: quoted headings, or the unquoted ones
    // of the inverse-model rows.
    bool heading_row = true, all_states = true;
    // A number or an empty field marks a data row. A row of nothing but quoted state names holds
    // no number either, so `all_states` keeps it from being taken for headings.
    for (const std::string& f : fields) {
      if (quoted(f)) {
        if (state_number(trim_blanks(f.substr(1, f.size() - 2))) < 0) all_states = false;
        continue;
      }
      char* end = nullptr;
      std::strtod(f.c_str(), &end);
      if (f.empty() || (end != f.c_str() && *end == '\0')) heading_row = false;
      else all_states = false;
    }
    if (heading_row && !all_states) {
      headings.clear();
      for (const std::string& f : fields) headings.push_back(quoted(f) ? trim_blanks(f.substr(1, f.size() - 2)) : f);
      continue;
    }
    std::map<std::string, double> row;
    // The shorter of the two lists decides: surplus fields are dropped, and a heading without a
    // field gets no key. Under a repeated heading the last value stays.
    for (size_t i = 0; i < fields.size() && i < headings.size(); ++i) {
      const std::string& f = fields[i];
      double value = std::nan("");
      if (quoted(f)) {
        int state = state_number(trim_blanks(f.substr(1, f.size() - 2)));
        if (state >= 0) value = state;
      } else {
        char* end = nullptr;
        double v = std::strtod(f.c_str(), &end);
        // The whole field must parse, so "1.5x" stays NaN.
        if (end != f.c_str() && *end == '\0') value = v;
      }
      row[headings[i]] = value;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace velquar::testing

namespace velquar::testing {
std::string read_case(const std::string& name) {
  std::ifstream in(std::string(VELQUAR_TEST_DIR) + "/cases/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace velquar::testing
