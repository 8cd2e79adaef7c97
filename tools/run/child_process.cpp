#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vkt::tools {
namespace {

std::string systemError(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  int outPipe[2], errPipe[2], execPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error(systemError("pipe", errno));
  if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(execPipe, O_CLOEXEC) != 0) {
    const int error = errno;
    close(outPipe[0]);
    close(outPipe[1]);
    throw std::runtime_error(systemError("pipe", error));
  }
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    ::signal(SIGPIPE, SIG_DFL);  // we ignore it; the test should not inherit that
    execvp(pointers[0], pointers.data());
    // The exec pipe closes on a successful exec; otherwise it carries the reason.
    const int error = errno;
    (void)!write(execPipe[1], &error, sizeof error);
    _exit(127);
  }
  const int forkError = errno;
  close(outPipe[1]);
  close(errPipe[1]);
  close(execPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  if (pid_ < 0) {
    close(execPipe[0]);
    closeOutput();
    closeError();
    throw std::runtime_error(systemError("fork", forkError));
  }
  int execError = 0;
  ssize_t got;
  while ((got = read(execPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  close(execPipe[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    closeOutput();
    closeError();
    throw std::runtime_error(systemError(argv[0].c_str(), execError));
  }
  fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
  fcntl(errFd_, F_SETFL, fcntl(errFd_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  closeOutput();
  closeError();
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void ChildProcess::closeOutput() {
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
}

void ChildProcess::closeError() {
  if (errFd_ >= 0) close(errFd_);
  errFd_ = -1;
}

std::optional<ExitStatus> ChildProcess::poll() {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    ExitStatus result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    status_ = result;
  }
  return status_;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !status_) kill(pid_, number);
}

}  // namespace vkt::tools
