#pragma once

#include <string>
#include <thread>

namespace vkt::test {

// Collects the bytes written to file descriptor 2 while it lives: standard error is turned
// into a pipe whose other end a thread drains, so a writer never blocks on a full pipe.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts standard error back and returns everything written to it meanwhile.
  std::string finish();

 private:
  int saved_ = -1;  // the descriptor standard error was before; -1 once put back
  std::string captured_;
  std::thread reader_;
};

// The descriptor calls the capture needs, one file per platform.
namespace descriptors {
int makePipe(int ends[2]);  // ends[0] reads, ends[1] writes; -1 on failure
int duplicate(int fd);      // -1 on failure
void duplicateTo(int fd, int target);
void close(int fd);
long read(int fd, char* buffer, unsigned size);  // 0 at the end, negative on error
}  // namespace descriptors

}  // namespace vkt::test
