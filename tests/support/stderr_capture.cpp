/*
 * Redirects descriptor 2 into a pipe and collects what arrives on a thread, until finish or the
 * destructor restores it.
 */
#include "stderr_capture.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace vkt::test {

StderrCapture::StderrCapture() {
  int ends[2];
  if (descriptors::makePipe(ends) == -1) throw std::runtime_error("no pipe: " + std::to_string(errno));
  // Text buffered earlier goes to the real standard error, not into the capture.
  std::fflush(stderr);
  saved_ = descriptors::duplicate(2);
  if (saved_ == -1) throw std::runtime_error("standard error not duplicated: " + std::to_string(errno));
  descriptors::duplicateTo(ends[1], 2);
  // Descriptor 2 is now the only writer, so the reader sees the end when it is put back.
  descriptors::close(ends[1]);
  reader_ = std::thread([this, readEnd = ends[0]] {
    char buffer[4096];
    for (long got; (got = descriptors::read(readEnd, buffer, sizeof buffer)) > 0;) {
      captured_.append(buffer, static_cast<std::size_t>(got));
    }
    descriptors::close(readEnd);
  });
}

StderrCapture::~StderrCapture() { finish(); }

// Restoring descriptor 2 closes the pipe's writer and so lets the thread end; joining first would
// hang. The join also makes captured_ readable here. Later calls return the same text.
std::string StderrCapture::finish() {
  if (saved_ == -1) return captured_;
  std::fflush(stderr);
  descriptors::duplicateTo(saved_, 2);
  descriptors::close(saved_);
  saved_ = -1;
  reader_.join();
  return captured_;
}

}  // namespace vkt::test
