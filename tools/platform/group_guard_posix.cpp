#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/platform/group_guard.h"

namespace vkt::tools {
namespace {

// What a test gets from the guard to end by itself before what is left is killed: short, so
// that the whole group is gone within a second of vkt-run's end.
constexpr auto kGuardGrace = std::chrono::milliseconds(500);
constexpr auto kGuardLook = std::chrono::milliseconds(10);

// The guard's whole life: "watch PGID" and "gone PGID" lines until the pipe closes, then the
// end of the groups still watched. It is not the reaper of what it ends, so it cannot see a
// group's id given to a new group; it signals only groups vkt-run has not said are gone, and
// drops each one the moment a signal finds it gone.
[[noreturn]] void guard(int commands) {
  // The terminal's signals reach vkt-run's group, and vkt-run ends its tests itself then.
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(number, SIG_IGN);
  setpgid(0, 0);
  // Nothing else of vkt-run's stays open here: a pipe of a test, of CTest or of a CI job
  // would not close when vkt-run ends.
  dup2(commands, STDIN_FILENO);
  close_range(STDIN_FILENO + 1, ~0U, 0);
  std::vector<pid_t> watched;
  std::string pending;
  char buffer[512];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      const std::size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      const pid_t group = static_cast<pid_t>(std::atol(line.c_str() + blank + 1));
      watched.erase(std::remove(watched.begin(), watched.end(), group), watched.end());
      if (line.compare(0, blank, "watch") == 0) watched.push_back(group);
    }
  }
  // A signal to a group that is no longer there reaches nobody and says so: that is the check.
  const auto signalStill = [&watched](int number) {
    watched.erase(std::remove_if(watched.begin(), watched.end(),
                                 [number](pid_t group) { return kill(-group, number) != 0; }),
                  watched.end());
  };
  signalStill(SIGTERM);
  for (const auto until = std::chrono::steady_clock::now() + kGuardGrace;
       !watched.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(kGuardLook);
    signalStill(0);
  }
  signalStill(SIGKILL);
  _exit(0);
}

}  // namespace

GroupGuard& GroupGuard::instance() {
  static GroupGuard guard;
  return guard;
}

GroupGuard::GroupGuard() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_ = fork();
  if (pid_ == 0) guard(ends[0]);
  const int error = errno;
  ::close(ends[0]);
  if (pid_ < 0) {
    ::close(ends[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(error));
  }
  commands_ = ends[1];
}

GroupGuard::~GroupGuard() {
  ::close(commands_);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void GroupGuard::watch(pid_t group) { tell("watch", group); }

void GroupGuard::gone(pid_t group) { tell("gone", group); }

// A line of a few bytes in one write, which a pipe never splits.
void GroupGuard::tell(const char* verb, pid_t group) {
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%s %ld\n", verb, static_cast<long>(group));
  while (::write(commands_, line, static_cast<std::size_t>(length)) < 0 && errno == EINTR) {
  }
}

}  // namespace vkt::tools
