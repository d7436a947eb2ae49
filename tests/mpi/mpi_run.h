// Starts programs for the MPI tests (mpirun and velquar) in a folder and
// collects their exit code and standard streams.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velquar::testing {

struct ProgramResult {
  int exit_code = -1;  // 128 + the signal when one ended it
  std::string out, err;
};

// Runs `argv` (argv[0] the program's path) in `dir`.
ProgramResult run_program_in(const std::filesystem::path& dir, const std::vector<std::string>& argv);

// mpirun -np `ranks` with the program and its arguments: oversubscribed
// (more ranks than cores), allowed as root (CI runs as root).
ProgramResult mpirun(const std::filesystem::path& dir, int ranks, const std::vector<std::string>& program);

// A folder of its own under the temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace velquar::testing
