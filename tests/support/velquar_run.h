// Runs the real velquar command in a scratch folder and collects what a
// user would see: the exit code, the screen stream and the files written.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velquar::testing {

struct RunResult {
  int exit_code = -1;
  std::string screen;  // standard error
  std::string console; // standard output (prompts)
  double seconds = 0;
};

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

  // Runs velquar with the arguments in this folder; `stdin_text` is fed to
  // standard input (empty: standard input is closed at once).
  RunResult run(const std::vector<std::string>& args, const std::string& stdin_text = "",
                const std::map<std::string, std::string>& env = {}) const;

 private:
  std::filesystem::path dir_;
};

// The whole of a file (empty when it cannot be read).
std::string file_text(const std::filesystem::path& path);

// A small database of our own for tests that need one.
std::string tiny_database();

// The rows of a selected-output file: one map per data row from column
// heading (quotes and surrounding blanks removed) to value. The quoted state
// column gives the number of its calculation state (0 init, 1 i_soln, 2 i_exch,
// 3 i_surf, 4 i_gas, 5 react, 6 inverse, 7 advect, 8 transp); any other field
// that is not a number gives NaN. A further heading row (a new SELECTED_OUTPUT
// block) replaces the headings for the rows below it.
std::vector<std::map<std::string, double>> read_selected_output(const std::string& text);

}  // namespace velquar::testing
