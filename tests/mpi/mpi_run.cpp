#include "mpi/mpi_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace velquar::testing {

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ProgramResult run_program_in(const fs::path& dir, const std::vector<std::string>& argv) {
  const fs::path out_file = dir / ".stdout", err_file = dir / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("VELQUAR_DATABASE");
    unsetenv("VELQUAR_THREADS");
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    // No single-copy transfers between ranks: containers often forbid them.
    setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 1);
    // Ranks that wait give their core away: the tests run more ranks than
    // a CI machine has cores.
    setenv("OMPI_MCA_mpi_yield_when_idle", "1", 1);
    // Open MPI's plugins leave their start-up allocations at exit, from
    // modules already unloaded, which no suppression can name: a sanitizer
    // build checks these processes for memory errors, not for leaks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out_file);
  r.err = read_file(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return r;
}

ProgramResult mpirun(const fs::path& dir, int ranks, const std::vector<std::string>& program) {
  std::vector<std::string> argv = {VELQUAR_MPIEXEC, "--oversubscribe", "-np", std::to_string(ranks)};
  argv.insert(argv.end(), program.begin(), program.end());
  return run_program_in(dir, argv);
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velquar_mpi_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& text) const {
  std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string TempDir::read(const std::string& name) const { return read_file(path_ / name); }

}  // namespace velquar::testing
