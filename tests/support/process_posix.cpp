/*
 * Runs a child with fork and execve and gathers its two output streams through pipes. The vectors
 * for execve are built before the fork; the parent then polls both pipes until each reports its
 * end, and only afterwards waits for the exit status.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "process.h"
#include "process_posix.h"

extern char** environ;

namespace vkt::test {

const char kPathSeparator = '/';
const char* const kExecutableSuffix = "";

namespace {

// Entries of ours whose name is given are dropped and the given ones appended, so with A=1
// inherited and A set to 2 the child gets just A=2.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : environment) replaced = replaced || key == name;
    if (!replaced) merged.push_back(text);
  }
  for (const auto& [key, value] : environment) merged.push_back(key + "=" + value);
  return merged;
}

// The result points into the strings themselves, so they must neither move nor change while it is
// in use. execve finds the end by the null pointer.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

// Members are initialised in the order the class declares them: the strings must be in their final
// place before pointers to them are taken.
ExecVectors::ExecVectors(std::vector<std::string> arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment)
    : arguments_(std::move(arguments)),
      environment_(mergedEnvironment(environment)),
      argv_(pointers(arguments_)),
      envp_(pointers(environment_)) {}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  int outPipe[2], errPipe[2];
  // Close-on-exec removes the original pipe ends from the child at execve; the copies dup2 makes
  // on 1 and 2 do not carry the flag and survive.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  const ExecVectors exec(arguments, options.environment);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // _exit skips exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be written twice. A failed chdir shows as exit code 126, a failed execve as 127.
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    execve(program.c_str(), exec.argv(), exec.envp());
    _exit(127);
  }
  // While the parent held a write end, the reads below would never see the end of the stream.
  close(outPipe[1]);
  close(errPipe[1]);

  ProcessResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are served together: reading one to its end first could deadlock with a child
  // blocked on the other, full one.
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so a finished stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal is reported as a shell does it: signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string executableDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) throw std::runtime_error("cannot read /proc/self/exe");
  const std::string self(path, static_cast<size_t>(length));
  return self.substr(0, self.rfind('/'));
}

int observedExitStatus(int exitCode) { return exitCode & 0xFF; }

std::string platformLines(const std::string& text) { return text; }

}  // namespace vkt::test
