#include "run/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velquar::testing {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whatever the terminal holds now; false once nothing can come any more.
bool drain(int master, std::string& into) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

}  // namespace

Launched launch(const fs::path& dir, const Launch& how) {
  const bool use_terminal = how.input == Launch::Input::terminal || how.screen_on_terminal;
  int master = -1, slave = -1;
  if (use_terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
      throw std::runtime_error("no pseudo-terminal");
    slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    // Set before anything is typed: no echo, and "\n" written as it is.
    termios t{};
    tcgetattr(slave, &t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  int pipe_fds[2] = {-1, -1};
  if (how.input == Launch::Input::open_pipe && pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const fs::path out_file = dir / ".launch.out", err_file = dir / ".launch.err";

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setsid();
    int in = how.input == Launch::Input::terminal   ? slave
             : how.input == Launch::Input::open_pipe ? pipe_fds[0]
                                                    : open("/dev/null", O_RDONLY);
    int out = how.input == Launch::Input::terminal ? slave : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = how.screen_on_terminal ? slave : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (master >= 0) close(master);
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    unsetenv("VELQUAR_DATABASE");
    std::vector<std::string> copy = how.args;
    std::vector<char*> argv;
    std::string exe = how.exe;
    argv.push_back(exe.data());
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  if (slave >= 0) close(slave);
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  if (master >= 0 && !how.typed.empty()) {
    if (::write(master, how.typed.data(), how.typed.size()) < 0) throw std::runtime_error("cannot type");
  }

  Launched r;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    if (master >= 0) {
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 20);
      drain(master, r.terminal);
    } else {
      usleep(20000);
    }
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > how.timeout_seconds) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  if (master >= 0) {
    drain(master, r.terminal);
    close(master);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (how.input != Launch::Input::terminal) r.console = read_file(out_file);
  if (!how.screen_on_terminal) r.screen = read_file(err_file);
  return r;
}

}  // namespace velquar::testing
