/*
 * Starts a second copy of the running program, ends the process by a signal and counts inherited
 * descriptors, through POSIX calls and /proc. startHelper forks, execs the path selfPath gives and
 * learns from a pipe whether that worked, without waiting for the helper to end.
 */
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "stand_in.h"

namespace vkt::test {

namespace {

// The path this program was started by.
std::string selfPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "";
}

}  // namespace

bool startHelper(const std::vector<std::string>& arguments) {
  std::string self = selfPath();
  std::vector<std::string> words = arguments;
  std::vector<char*> argv = {self.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The pipe closes on a successful exec; a failed one leaves a byte in it first.
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    execv(self.c_str(), argv.data());
    const char failed = 1;
    (void)write(started[1], &failed, 1);
    _exit(127);
  }
  // The parent's write end has to close before the read: left open, it would keep read waiting
  // after a successful exec instead of returning 0.
  close(started[1]);
  char failed = 0;
  const bool execFailed = pid > 0 && read(started[0], &failed, 1) == 1;
  close(started[0]);
  return pid > 0 && !execFailed;
}

void binaryStandardOutput() {}

void crash() {
  // The default action replaces a handler such as a sanitizer's, so the signal itself ends the
  // process.
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
  _exit(1);
}

int handlesOnFile(const std::string& name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    if (std::stoi(entry.path().filename().string()) <= 2) continue;
    std::error_code unreadable;
    // A link that cannot be read gives an empty path here instead of an exception.
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (target.size() >= name.size() && target.compare(target.size() - name.size(), name.size(), name) == 0) ++count;
  }
  return count;
}

}  // namespace vkt::test
