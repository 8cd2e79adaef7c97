#pragma once

#include <signal.h>

namespace vkt::platform {

// Set while the calling thread is inside one of the library's writes, from before it asks for
// its stream's turn until its line is out. In static TLS, so that a signal handler running on
// the thread may read it safely.
extern thread_local volatile sig_atomic_t libraryWriteInProgress __attribute__((tls_model("initial-exec")));

// The handler the library puts in place of a default SIGPIPE or SIGXFSZ: it drops the signal
// that the library's own write raised, and gives any other its default effect.
void onWriteSignal(int signal);

}  // namespace vkt::platform
