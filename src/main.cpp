// The velquar command: parses the command line and runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "program/program.h"
#include "transport/cell_pool.h"

namespace {

void print_usage() {
  std::printf(
      "Usage: velquar [INPUT [OUTPUT [DATABASE [SCREEN]]]]\n"
      "\n"
      "Runs the simulations of the input file with a thermodynamic database.\n"
      "\n"
      "  INPUT     input file; asked for on the console when missing\n"
      "  OUTPUT    output file; default: the input name with its extension\n"
      "            replaced by .out (ex1.txt gives ex1.out)\n"
      "  DATABASE  database file; default: the file named on a DATABASE line\n"
      "            that begins the input, else $VELQUAR_DATABASE, else velquar.dat\n"
      "            in the current folder, else the database that ships with the\n"
      "            program (" VELQUAR_INSTALLED_DATABASE_DIR "/velquar.dat)\n"
      "  SCREEN    file that receives the progress line, errors and warnings\n"
      "            (default: standard error)\n"
      "\n"
      "With no arguments the three file names are asked for on the console\n"
      "(\"Name of input file?\", \"Name of output file?\", \"Name of database file?\");\n"
      "an empty answer takes the default shown.\n"
      "\n"
      "  --basic-limit N\n"
      "            statements one call of a BASIC program may execute before it\n"
      "            is stopped as a program that does not end (default 1000000000)\n"
      "  --threads N\n"
      "            threads that calculate the cells of a transport column\n"
      "            (default: $VELQUAR_THREADS, else 4 or the processor's\n"
      "            hardware threads if fewer); the files written are\n"
      "            the same for every N\n"
      "  -h, --help show this text and exit\n"
      "  --version  show the version and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  long long basic_limit = velquar::basic::DEFAULT_STATEMENT_LIMIT;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--basic-limit") continue;
    char* end = nullptr;
    const long long n = i + 1 < args.size() ? std::strtoll(args[i + 1].c_str(), &end, 10) : 0;
    if (i + 1 >= args.size() || end == args[i + 1].c_str() || *end != '\0' || n <= 0) {
      std::fprintf(stderr, "velquar: --basic-limit needs a positive whole number\n");
      return 1;
    }
    basic_limit = n;
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  int threads = velquar::threads_from_environment(velquar::default_threads());
  if (threads == 0) {
    std::fprintf(stderr, "velquar: VELQUAR_THREADS must be a whole number from 1 to 256\n");
    return 1;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--threads") continue;
    char* end = nullptr;
    const long n = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
    if (i + 1 >= args.size() || end == args[i + 1].c_str() || *end != '\0' || n < 1 || n > 256) {
      std::fprintf(stderr, "velquar: --threads needs a whole number from 1 to 256\n");
      return 1;
    }
    threads = static_cast<int>(n);
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    print_usage();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("velquar %s\n", VELQUAR_VERSION);
    return 0;
  }
  try {
    velquar::Run run;
    run.basic.statement_limit = basic_limit;
    run.threads = threads;
    try {
      return velquar::run_program(run, args);
    } catch (const std::bad_alloc&) {
      // Memory is released by the unwinding; report as the failed allocation it is.
      try {
        run.driver.report_error("NULL pointer returned from malloc or realloc.", velquar::NONFATAL);
        run.driver.report_error("Program terminating.", velquar::FATAL);
      } catch (const velquar::Fatal&) {
      }
      return 1;
    }
  } catch (const velquar::Fatal&) {
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("ERROR: NULL pointer returned from malloc or realloc.\nStopping.\n", stderr);
    return 1;
  }
}
