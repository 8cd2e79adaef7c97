/*
 * Points descriptor 2 at /dev/null for an object's lifetime, keeping a duplicate to restore it
 * from.
 */
#include "tools/platform/stderr_held_back.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vkt::tools {

StandardErrorHeldBack::StandardErrorHeldBack() {
  std::fflush(stderr);
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Redirects only when the old descriptor was saved, or nothing could restore it.
  if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  if (nowhere >= 0) close(nowhere);
}

StandardErrorHeldBack::~StandardErrorHeldBack() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

}  // namespace vkt::tools
