// The velquar-mpi command: velquar's runs spread over the ranks of an MPI
// job (mpirun -np R velquar-mpi ...).
#include <mpi.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "mpi/column.h"
#include "mpi/sweep.h"
#include "program/command_line.h"

namespace {

const char* mpi_usage_line() {
  return "Usage: mpirun -np R velquar-mpi [OPTION]... INPUT [OUTPUT [DATABASE [SCREEN]]]\n"
         "   or: mpirun -np R velquar-mpi --each [OPTION]... LIST...\n";
}

void print_usage() {
  std::fputs(mpi_usage_line(), stdout);
  std::fputs(
      "\n"
      "Runs velquar over the ranks of an MPI job.\n"
      "\n"
      "  INPUT ...       runs the input as 'velquar INPUT ...' does, with the cells of\n"
      "                  each shift and mixing run of its ADVECTION and TRANSPORT\n"
      "                  columns calculated over the ranks (each rank on --threads\n"
      "                  threads). Rank 0 writes every file, the same byte for byte\n"
      "                  for every number of ranks and threads; the other ranks\n"
      "                  run the same input alongside and write nothing.\n"
      "\n"
      "  --each LIST...  runs every input that the lists name (one input a line,\n"
      "                  optionally followed by its output; '#' begins a comment\n"
      "                  line), handed out to the ranks as they become free, the\n"
      "                  largest input files first. Each input writes exactly the\n"
      "                  files that 'velquar INPUT [OUTPUT]' writes; rank 0 prints\n"
      "                  a table of the inputs (exit status, seconds, first\n"
      "                  error) on standard output, then the screen of every\n"
      "                  input that stopped on standard error. Each input runs in\n"
      "                  a process of its own: one that crashes loses no other.\n"
      "\n"
      "Options as velquar takes them: -d, --database FILE; --strict; --threads N;\n"
      "--basic-limit N; and for one INPUT -o, --output FILE; --log FILE;\n"
      "--screen FILE; -q, --quiet. -h, --help shows this text.\n"
      "\n"
      "Exit status (of rank 0): as velquar's for one INPUT; for a sweep the worst\n"
      "of the runs (0: every input ran to its end; 1: one stopped, crashed or was\n"
      "not run), 1 when a list cannot be read; 2 for a command line that cannot\n"
      "be run.\n",
      stdout);
}

int run(const std::vector<std::string>& args, int rank) {
  velquar::command_line c;
  velquar::command_error e = velquar::parse_command_line(args, c);
  if (e && c.each && c.names.empty()) e.message = "--each needs the lists of inputs to run";
  if (!e && !c.help && !c.version && c.each && !c.screen.empty())
    e = {"--each keeps the screen of each input; --screen cannot be given", 2};
  if (e) {
    if (rank == 0) {
      std::fprintf(stderr, "velquar-mpi: %s\n", e.message.c_str());
      if (e.exit_code == 2) std::fprintf(stderr, "%sTry 'velquar-mpi --help' for more.\n", mpi_usage_line());
    }
    return e.exit_code;
  }
  if (c.help || c.version) {
    if (rank == 0) {
      if (c.help) print_usage();
      else std::printf("velquar-mpi %s\n", VELQUAR_VERSION);
    }
    return 0;
  }
  if (c.each) return velquar::run_sweep(c, MPI_COMM_WORLD);
  return velquar::run_column_command(c, MPI_COMM_WORLD);
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  int code = 1;
  try {
    code = run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), rank);
  } catch (const std::bad_alloc&) {
    std::fputs("ERROR: NULL pointer returned from malloc or realloc.\nStopping.\n", stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "velquar-mpi: %s\n", ex.what());
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  MPI_Finalize();
  // Rank 0 gives the job's exit status; the others end quietly.
  return rank == 0 ? code : 0;
}
