#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vkt::test {

// The argument and environment vectors execve takes, with the texts they point into: the
// arguments as given (the first is what the child sees as its program path), and this
// process's environment with the given variables added or replacing ours. Built before fork,
// since the child may only exec.
class ExecVectors {
 public:
  ExecVectors(std::vector<std::string> arguments, const std::vector<std::pair<std::string, std::string>>& environment);
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;

  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace vkt::test
