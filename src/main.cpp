// The velquar command: reads the command line and runs.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "program/files.h"

namespace {

void print_usage() {
  std::fputs(velquar::usage_line(), stdout);
  std::fputs(
      "\n"
      "Runs the simulations of the input file with a thermodynamic database.\n"
      "\n"
      "  INPUT     input file ('-': standard input); asked for on the console\n"
      "            when missing and standard input is a terminal\n"
      "  OUTPUT    output file ('-': standard output); default: the input name\n"
      "            with its extension replaced by .out (ex1.txt gives ex1.out),\n"
      "            standard output for standard input\n"
      "  DATABASE  database file; default: the file named on a DATABASE line\n"
      "            that begins the input, else $VELQUAR_DATABASE, else velquar.dat\n"
      "            in the current folder, else the database that ships with the\n"
      "            program (../share/velquar/velquar.dat beside the program, or\n"
      "            " VELQUAR_INSTALLED_DATABASE_DIR "/velquar.dat)\n"
      "  SCREEN    file that receives the file names, the progress line, errors\n"
      "            and warnings (default: standard error)\n"
      "\n"
      "Options (anywhere among the file names; -- ends them):\n"
      "  -o, --output FILE    the output file, as OUTPUT\n"
      "  -d, --database FILE  the database file, as DATABASE\n"
      "      --screen FILE    the screen file, as SCREEN\n"
      "      --log FILE       the log file (default: the output name with its\n"
      "                       extension replaced by .log)\n"
      "      --each           run every file named as an input, one after another,\n"
      "                       each with its own output, log and error input named\n"
      "                       after it; the exit status is the worst of them\n"
      "  -q, --quiet          no progress line\n"
      "      --strict         a warning that means the input was not understood\n"
      "                       (a line outside any block, a name the database does\n"
      "                       not know, an option ignored) stops the run as an\n"
      "                       input error\n"
      "      --threads N      threads that calculate the cells of a transport\n"
      "                       column (default: $VELQUAR_THREADS, else 4 or the\n"
      "                       processor's hardware threads if fewer); the files\n"
      "                       written are the same for every N\n"
      "      --basic-limit N  statements one call of a BASIC program may execute\n"
      "                       before it is stopped as a program that does not end\n"
      "                       (default 1000000000)\n"
      "  -h, --help           show this text and exit\n"
      "      --version        show the version and exit\n"
      "\n"
      "Besides OUTPUT (NAME.out, say) a run writes NAME.log, its log, and, when a\n"
      "calculation fails, NAME.err.inp, the input of that calculation. No file\n"
      "that the command reads is written over, nor a file that begins with a\n"
      "keyword as an input does.\n"
      "\n"
      "Exit status: 0 after a complete run, 1 after an error that stopped it,\n"
      "2 for a command line that cannot be run.\n"
      "\n",
      stdout);
  const std::string database = velquar::default_database();
  std::printf("Database used when none is named: %s\n",
              database.empty() ? "none found (name one with -d FILE)" : database.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    velquar::command_line command;
    if (velquar::command_error e = velquar::parse_command_line(args, command)) {
      std::fprintf(stderr, "velquar: %s\n", e.message.c_str());
      if (e.exit_code == 2) std::fprintf(stderr, "%sTry 'velquar --help' for more.\n", velquar::usage_line());
      return e.exit_code;
    }
    if (command.help) {
      print_usage();
      return 0;
    }
    if (command.version) {
      std::printf("velquar %s\n", VELQUAR_VERSION);
      return 0;
    }
    return velquar::run_command(command);
  } catch (const std::bad_alloc&) {
    std::fputs("ERROR: NULL pointer returned from malloc or realloc.\nStopping.\n", stderr);
    return 1;
  }
}
