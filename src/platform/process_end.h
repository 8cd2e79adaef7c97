#pragma once

namespace vkt::platform {

// The process ends once, by whichever of the library's endings comes first: start-up's own
// (an informational answer, a parameter or locale it cannot take) or VKT_EndTest. Takes that
// end for the calling thread, with its exit code: true to the first caller. A later call from
// the thread that took it (an exit handler run by its exit, or a signal handler on it)
// returns false at once; one from any other thread never returns, so the process ends as the
// first caller decides.
bool takeProcessEnd(int exitCode);

// For a caller that took the end: exit() with the code, through the table of system calls
// (its endProcess), so that a test can hold one ending there while another arrives.
[[noreturn]] void exitProcess(int exitCode);

// For a thread that took the end already and comes again: exit() must not run twice, and
// returning would break the promise never to return, so the process ends at once with the
// first call's code. What the test wrote to its C streams still goes out, unless the call
// comes from a signal handler, which must not touch them.
[[noreturn]] void endAgain(bool fromSignalHandler);

// Start-up's endings: the end taken, then exit() with the code (or, from the thread that took
// it already, endAgain).
[[noreturn]] void endProcess(int exitCode);

// Whether the calling thread runs a signal handler, as far as the library can tell: on POSIX,
// certain when the thread is inside one of the library's writes already (a call from a handler
// that interrupted it), and otherwise assumed when the thread's signal mask blocks a signal
// whose action is a handler installed without SA_NODEFER, as the kernel blocks it while that
// handler runs. On Windows no handler runs on an interrupted thread (a console control handler
// runs on a thread of its own): never.
bool inSignalHandler();

// Never returns; the process ends by another thread's call.
[[noreturn]] void waitForTheProcessToEnd();

}  // namespace vkt::platform
