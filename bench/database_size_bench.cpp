// How much the size of the database costs a calculation. The same seawater
// speciation with the bundled database and with its subset of the elements of
// seawater (H, O, C, S, Ca, Na, Cl: the same model of 21 species, from a
// database a sixth of the size) shows what the rest of the database costs;
// with the 28-species test database (a model of 16 species) the models
// differ too. Timed in one run of this program, and through the velquar
// command for an input of 4,000 seawater analyses (CPU time of the command).
// A calculation whose work follows the model and not the database gives a
// ratio near 1 against the subset.
//
//   bench_database_size_bench <velquar> [repetitions]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "solver/solver.h"

namespace fs = std::filesystem;

namespace {

const char* SEAWATER =
    "    units mmol/kgw\n"
    "    pH 8.22\n"
    "    pe 8.45\n"
    "    Ca 10.66\n"
    "    Na 485.0 charge\n"
    "    Cl 565.8\n"
    "    Alkalinity 2.406\n"
    "    S(6) 29.26\n";

// The bundled database with only the entries whose formulas hold the
// elements of seawater: master species of those elements, species and
// phases whose equations have no other element; no exchange or surface
// blocks.
std::string seawater_subset(const std::string& bundled) {
  static const std::regex element("[A-Z][a-z_]*");
  const std::vector<std::string> allowed = {"H", "O", "C", "S", "Ca", "Na", "Cl", "E", "Alkalinity"};
  auto only_allowed = [&](const std::string& text) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
      if (std::find(allowed.begin(), allowed.end(), it->str()) == allowed.end()) return false;
    return true;
  };
  std::ifstream in(bundled);
  std::ostringstream out;
  std::string line, block, entry;
  bool keep = true;
  std::vector<std::string> pending;  // the lines of the entry being read
  auto flush = [&] {
    if (keep)
      for (const std::string& l : pending) out << l << "\n";
    pending.clear();
  };
  while (std::getline(in, line)) {
    std::string text = line.substr(0, line.find('#'));
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    const bool indented = text[0] == ' ' || text[0] == '\t';
    const std::string word = indented ? std::string() : text.substr(0, text.find_first_of(" \t"));
    const bool keyword = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos &&
                         (word.find('_') != std::string::npos || word == "PHASES" || word == "END");
    if (keyword) {
      flush();
      block = word;
      keep = block == "SOLUTION_MASTER_SPECIES" || block == "SOLUTION_SPECIES" || block == "PHASES" || block == "END";
      out << line << "\n";
      continue;
    }
    if (block == "SOLUTION_MASTER_SPECIES") {
      std::string name = text.substr(text.find_first_not_of(" \t"));
      name = name.substr(0, name.find_first_of(" \t("));
      if (only_allowed(name)) out << line << "\n";
      continue;
    }
    if (block == "SOLUTION_SPECIES" && !indented) {
      flush();
      keep = only_allowed(text);
    } else if (block == "PHASES" && !indented) {
      flush();
      keep = true;  // decided by the equation that follows
    } else if (block == "PHASES" && text.find('=') != std::string::npos && pending.size() == 1) {
      keep = only_allowed(text);
    }
    if (block == "SOLUTION_SPECIES" || block == "PHASES") pending.push_back(line);
  }
  flush();
  return out.str();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median time [s] of one speciation of seawater, solved from its input.
double speciation_seconds(const std::string& database, int repetitions, int& iterations) {
  velquar::Run run;
  if (!velquar::bench::read_first_simulation(run, database, std::string("SOLUTION 1 seawater\n") + SEAWATER + "END\n"))
    std::exit(1);

  const velquar::solution input = run.entities.solutions[0];
  velquar::CollectingReporter reporter;
  velquar::Solver solver(run.db, run.llnl, reporter);
  solver.knob = run.settings.knob;
  solver.calc_state = velquar::STATE_INITIAL_SOLUTION;
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    velquar::solution s = input;
    auto start = std::chrono::steady_clock::now();
    solver.model.solution = &s;
    if (solver.solve(true) != velquar::TRUE) {
      std::fprintf(stderr, "did not converge\n");
      std::exit(1);
    }
    velquar::total_species(solver);
    iterations = solver.model.iterations;
    velquar::free_model_arrays(solver.model);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return median(seconds);
}

// CPU time [s] of the command on an input with a database.
double command_cpu_seconds(const std::string& velquar, const fs::path& dir, const std::string& database) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stderr);
    execl(velquar.c_str(), velquar.c_str(), "seawater.inp", "seawater.out", database.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "velquar failed with %s\n", database.c_str());
    std::exit(1);
  }
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <velquar> [repetitions]\n", argv[0]);
    return 2;
  }
  const std::string velquar = fs::absolute(argv[1]).string();
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string bundled = VELQUAR_DATABASE_DIR "/velquar.dat";
  const std::string small = VELQUAR_DATABASE_DIR "/../tests/cases/test.dat";
  fs::path dir = fs::temp_directory_path() / "velquar-database-size-bench";
  fs::create_directories(dir);
  const std::string subset = (dir / "seawater_subset.dat").string();
  std::ofstream(subset) << seawater_subset(bundled);

  int it_bundled = 0, it_subset = 0, it_small = 0;
  std::vector<double> a, b, t;
  for (int r = 0; r < repetitions; ++r) {
    a.push_back(speciation_seconds(bundled, 2000, it_bundled));
    b.push_back(speciation_seconds(subset, 2000, it_subset));
    t.push_back(speciation_seconds(small, 2000, it_small));
  }
  std::printf("seawater speciation [us, median of %d]: bundled %.2f (%d iterations), subset %.2f (%d iterations), "
              "test database %.2f (%d iterations); bundled/subset %.3f, bundled/test %.3f\n",
              repetitions, 1e6 * median(a), it_bundled, 1e6 * median(b), it_subset, 1e6 * median(t), it_small,
              median(a) / median(b), median(a) / median(t));

  {
    std::ofstream in(dir / "seawater.inp");
    in << "PRINT\n    -status false\n";
    for (int i = 1; i <= 4000; ++i) in << "SOLUTION " << i << "\n" << SEAWATER;
    in << "END\n";
  }
  std::vector<double> c, d, e;
  for (int r = 0; r < repetitions; ++r) {
    c.push_back(command_cpu_seconds(velquar, dir, bundled));
    d.push_back(command_cpu_seconds(velquar, dir, subset));
    e.push_back(command_cpu_seconds(velquar, dir, small));
  }
  std::printf("4000 seawater solutions through the command [s CPU, median of %d]: bundled %.3f, subset %.3f, "
              "test database %.3f; bundled/subset %.3f, bundled/test %.3f\n",
              repetitions, median(c), median(d), median(e), median(c) / median(d), median(c) / median(e));
  return 0;
}
