#pragma once

#include <functional>

// Ways for the driver to stop a logging thread in the middle of a line, to see where a thread
// waits, and to make calls when the process ends after the library's own static objects are
// gone. POSIX only: on Windows each ends the driver with 121, unless it says otherwise.

// Standard error becomes a full pipe that nobody reads: every write to it waits.
void holdStandardError();
// Waits until the thread of that id (threadId() on it) is inside a write to standard error.
void waitUntilWritingStandardError(long thread);
// Lets the waiting writes finish, makes the call, and only then puts the real standard error
// back: what was written to standard error until then follows on it in its order. (A write
// restarted after a signal would otherwise find the real one and overtake the others.)
void releaseStandardError(const std::function<void()>& whileStillHeld);

// Waits until a thread other than the caller sleeps inside a write to descriptor fd.
void waitUntilAThreadWrites(int fd);
// Waits until the thread of that id sleeps, or has ended. On Windows, returns at once.
void waitUntilAsleep(long thread);
// Waits until the thread of that id waits on a lock that lives in the library's own data.
void waitUntilWaitingOnTheLibrary(long thread);

// The calling thread's id, as the waits above want it (on Windows too).
long threadId();

// Runs the call at exit, after the library's static objects have been destroyed: the
// library is loaded before main runs, so its destructors run before what was registered
// even earlier.
void runAfterLibraryTeardown(std::function<void()> call);

// Lets the address space grow by that many megabytes from what it is now, no more.
void limitMemoryGrowth(int megabytes);

// Signal handlers, as a test installs them (sigaction, SA_RESTART).
void onSignal(int signal, void (*handler)(int));
// SIGALRM to the process every that many microseconds, to the handler, blocked on the calling
// thread so that only threads that let it in (letAlarmsIn) take it; 0 stops it.
void alarmEvery(int microseconds, void (*handler)(int));
void letAlarmsIn();
// Sends the signal to the process with the calling thread blocking it, so that another thread
// takes it, and waits for the process to end.
[[noreturn]] void signalOtherThreadsAndWait(int signal);
// Waits until a thread other than the caller sleeps inside a write to descriptor fd, sends
// the signal to that thread, and waits for the process to end.
[[noreturn]] void signalAThreadWritingAndWait(int fd, int signal);
