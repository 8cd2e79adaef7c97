#include <limits.h>
#include <unistd.h>

#include <csignal>

#include "stand_in.h"

namespace vkt::test {

std::string selfPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "";
}

void startHelper(const std::vector<std::string>& arguments) {
  std::string self = selfPath();
  std::vector<std::string> words = arguments;
  std::vector<char*> argv = {self.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (fork() == 0) {
    execv(self.c_str(), argv.data());
    _exit(127);
  }
}

void binaryStandardOutput() {}

void crash() {
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
  _exit(1);
}

}  // namespace vkt::test
