// velquar-mpi --each: a sweep over the ranks writes what serial runs write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <set>
#include <sstream>

#include "mpi/mpi_run.h"
#include "mpi/sweep.h"

#include <fcntl.h>

namespace fs = std::filesystem;
using velquar::testing::mpirun;
using velquar::testing::ProgramResult;
using velquar::testing::run_program_in;
using velquar::testing::TempDir;

namespace {

// Input i: a water at its own pH with calcite, over i + 1 reaction steps
// (so that the inputs differ in size and time), with its own selected output.
std::string input(int i) {
  std::string text = "TITLE input " + std::to_string(i) + "\n";
  text += "SELECTED_OUTPUT\n -file sel_" + std::to_string(i) + ".sel\n -totals Ca C(4)\n -si Calcite\n";
  text += "SOLUTION 1\n temp 15\n pH " + std::to_string(6.0 + 0.1 * i) + "\n Na 1\n Cl 1 charge\n";
  text += "EQUILIBRIUM_PHASES 1\n Calcite 0 10\n";
  text += "REACTION 1\n CO2 1\n " + std::to_string(0.001 * (i + 1)) + " moles in " + std::to_string(i + 1) +
          " steps\nEND\n";
  return text;
}

const char* BAD_INPUT = "SOLUTION 1\n pH 7\nEQUILIBRIUM_PHASES 1\n Unobtainium 0 1\nEND\n";

// Every file of the folder with its text, but the lists.
std::map<std::string, std::string> files_of(const TempDir& d) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(d.path())) {
    const std::string name = e.path().filename().string();
    if (name != "list.txt") files[name] = d.read(name);
  }
  return files;
}

// The summary's row of an input: its status, and the rest of the line
// after the seconds.
std::pair<std::string, std::string> summary_row(const std::string& summary, const std::string& input) {
  const size_t at = summary.find("\n" + input + " ");
  if (at == std::string::npos) return {};
  std::istringstream row(summary.substr(at + 1, summary.find('\n', at + 1) - at - 1));
  std::string name, status, seconds, rest;
  row >> name >> status;
  if (status == "not") row >> seconds;  // "not run"
  row >> seconds;
  std::getline(row >> std::ws, rest);
  return {status == "not" ? "not run" : status, rest};
}

}  // namespace

// 20 inputs, one stopped by an input error, one named with its own output
// and one whose output another input writes already: every file is the file
// of a serial run, and the summary lists each input's end.
TEST(MpiSweep, WritesTheFilesOfSerialRunsAndSummarises) {
  TempDir serial, swept;
  std::string list = "# the sweep\n\n";
  for (TempDir* d : {&serial, &swept}) {
    for (int i = 0; i < 17; ++i) d->write("in" + std::to_string(i) + ".inp", input(i));
    d->write("named.inp", input(17));
    d->write("again.inp", input(18));
    d->write("bad.inp", BAD_INPUT);
  }
  for (int i = 0; i < 17; ++i) list += "in" + std::to_string(i) + ".inp\n";
  list += "named.inp \"named result.txt\"\nbad.inp\nagain.inp in3.out\n";
  swept.write("list.txt", list);

  for (int i = 0; i < 17; ++i) {
    const ProgramResult r = run_program_in(serial.path(), {VELQUAR_EXE, "-q", "-d", VELQUAR_DATABASE,
                                                           "in" + std::to_string(i) + ".inp"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(run_program_in(serial.path(), {VELQUAR_EXE, "-d", VELQUAR_DATABASE, "named.inp", "named result.txt"})
                .exit_code,
            0);
  EXPECT_EQ(run_program_in(serial.path(), {VELQUAR_EXE, "-d", VELQUAR_DATABASE, "bad.inp"}).exit_code, 1);
  const std::map<std::string, std::string> expected = files_of(serial);

  for (int ranks : {1, 3}) {
    SCOPED_TRACE(ranks);
    for (const auto& [name, text] : files_of(swept))
      if (name.ends_with(".out") || name.ends_with(".sel") || name.ends_with(".log") || name.ends_with(".txt"))
        fs::remove(swept.path() / name);
    const ProgramResult r =
        mpirun(swept.path(), ranks, {VELQUAR_MPI_EXE, "--each", "list.txt", "-d", VELQUAR_DATABASE});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::map<std::string, std::string> got = files_of(swept);
    std::set<std::string> names;
    for (const auto& [name, text] : got) names.insert(name);
    for (const auto& [name, text] : expected) {
      ASSERT_TRUE(got.count(name)) << name;
      EXPECT_EQ(got.at(name), text) << name;
      names.erase(name);
    }
    EXPECT_TRUE(names.empty()) << "a file that the serial runs do not write: " << *names.begin();

    // The summary: a row per input, in the list's order.
    const std::string& s = r.out;
    EXPECT_EQ(s.find("input "), 0u) << s;
    EXPECT_LT(s.find("\nin0.inp "), s.find("\nin16.inp ")) << s;
    using row = std::pair<std::string, std::string>;
    EXPECT_EQ(summary_row(s, "in5.inp"), row("0", "")) << s;
    EXPECT_EQ(summary_row(s, "named.inp"), row("0", "")) << s;
    EXPECT_EQ(summary_row(s, "bad.inp"), row("1", "bad.inp:4: ERROR: Phase not found in data base, Unobtainium."))
        << s;
    EXPECT_EQ(summary_row(s, "again.inp"),
              row("not run", "ERROR: again.inp is not run: its output in3.out is the output of in3.inp too."))
        << s;
    EXPECT_NE(s.find("20 inputs, 2 stopped (bad.inp, again.inp); " + std::to_string(ranks) + " rank"),
              std::string::npos)
        << s;
    // The stopped input's whole screen follows on standard error.
    EXPECT_NE(r.err.find("--- the screen of bad.inp ---"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR: Calculations terminating due to input errors."), std::string::npos) << r.err;
  }
}

TEST(MpiSweep, ListLinesAndTheirFaults) {
  std::vector<std::string> errors;
  const auto inputs = velquar::read_sweep_list(
      "# comment\n  a.inp\n\nb.inp  b.txt\r\n\"c d.inp\" \"e f.out\"\n"
      "x y z\n\"open.inp\n- out\n",
      "L", errors);
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].input, "a.inp");
  EXPECT_EQ(inputs[0].output, "");
  EXPECT_EQ(inputs[0].line, 2);
  EXPECT_EQ(inputs[1].output, "b.txt");
  EXPECT_EQ(inputs[2].input, "c d.inp");
  EXPECT_EQ(inputs[2].output, "e f.out");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "L:6: more than an input and its output: x y z");
  EXPECT_EQ(errors[1], "L:7: a quoted name has no closing quote: \"open.inp");
  EXPECT_EQ(errors[2], "L:8: standard input or output ('-') cannot be a file of a sweep: - out");
}

TEST(MpiSweep, ListThatCannotBeReadStopsEveryRank) {
  TempDir d;
  d.write("bad.txt", "a b c\n");
  for (const auto& [list, message] : std::vector<std::pair<std::string, std::string>>{
           {"none.txt", "velquar-mpi: the list none.txt cannot be opened"},
           {"bad.txt", "velquar-mpi: bad.txt:1: more than an input and its output: a b c"}}) {
    const ProgramResult r = mpirun(d.path(), 2, {VELQUAR_MPI_EXE, "--each", list});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

namespace {

// The parent of a process, and its command name (0 and empty once gone).
std::pair<pid_t, std::string> parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) return {0, ""};
  std::istringstream rest(line.substr(close + 2));
  std::string state;
  pid_t ppid = 0;
  rest >> state >> ppid;
  return {ppid, line.substr(open + 1, close - open - 1)};
}

// A velquar-mpi process below `root` whose parent is one too: the process
// of an input that a rank runs. 0 when there is none.
pid_t input_process_below(pid_t root) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const auto [ppid, comm] = parent_of(pid);
    if (comm != "velquar-mpi" || parent_of(ppid).second != "velquar-mpi") continue;
    for (pid_t up = ppid; up > 1; up = parent_of(up).first)
      if (up == root) return pid;
  }
  return 0;
}

}  // namespace

// The process of an input that runs on (a BASIC loop) is killed, as a crash
// would end it: the summary says so, and the other inputs have run to their
// end with their files.
TEST(MpiSweep, AnInputWhoseProcessIsKilledLosesNoOther) {
  TempDir d;
  d.write("loop.inp", "SOLUTION 1\n pH 7\nUSER_PRINT\n10 GOTO 10\nEND\n");
  std::string list = "loop.inp\n";
  for (int i = 0; i < 4; ++i) {
    d.write("in" + std::to_string(i) + ".inp", input(i));
    list += "in" + std::to_string(i) + ".inp\n";
  }
  d.write("list.txt", list);
  const fs::path out = d.path() / "summary.txt";
  const pid_t job = fork();
  if (job == 0) {
    if (chdir(d.path().c_str()) != 0) _exit(127);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 1);
    setenv("OMPI_MCA_mpi_yield_when_idle", "1", 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    execl(VELQUAR_MPIEXEC, VELQUAR_MPIEXEC, "--oversubscribe", "-np", "2", VELQUAR_MPI_EXE, "--each", "list.txt", "-d",
          VELQUAR_DATABASE, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The loop's process: an input process that lasts (the others take
  // milliseconds).
  pid_t loop = 0, seen = 0;
  auto seen_since = std::chrono::steady_clock::now();
  const auto deadline = seen_since + std::chrono::seconds(60);
  while (loop == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t p = input_process_below(job);
    if (p != seen) {
      seen = p;
      seen_since = std::chrono::steady_clock::now();
    } else if (p != 0 && std::chrono::steady_clock::now() - seen_since > std::chrono::milliseconds(1500)) {
      loop = p;
    }
  }
  ASSERT_NE(loop, 0) << "no input process found";
  kill(loop, SIGKILL);
  int status = 0;
  waitpid(job, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string summary = d.read("summary.txt");
  EXPECT_EQ(summary_row(summary, "loop.inp").first, "signal") << summary;
  EXPECT_NE(summary.find("ended by signal 9 (Killed)"), std::string::npos) << summary;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(summary_row(summary, "in" + std::to_string(i) + ".inp").first, "0") << summary;
    EXPECT_NE(d.read("sel_" + std::to_string(i) + ".sel").find("Calcite"), std::string::npos);
  }
  EXPECT_NE(summary.find("5 inputs, 1 stopped (loop.inp); 2 ranks"), std::string::npos) << summary;
}
