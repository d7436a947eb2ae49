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

// A small database of our own for tests that need one.
std::string tiny_database();

}  // namespace velquar::testing
