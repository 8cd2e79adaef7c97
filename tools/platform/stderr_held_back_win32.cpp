#include "tools/platform/stderr_held_back.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace vkt::tools {

// _dup2 onto descriptor 2 also sets the process's standard error handle, so writes through
// either go to NUL.
StandardErrorHeldBack::StandardErrorHeldBack() {
  std::fflush(stderr);
  saved_ = _dup(_fileno(stderr));
  const int nowhere = _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (saved_ >= 0 && nowhere >= 0) _dup2(nowhere, _fileno(stderr));
  if (nowhere >= 0) _close(nowhere);
}

StandardErrorHeldBack::~StandardErrorHeldBack() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  _dup2(saved_, _fileno(stderr));
  _close(saved_);
}

}  // namespace vkt::tools
