#include "holds.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int realStandardError = -1;
int heldPipe = -1;            // the read end of the pipe that replaced standard error
std::size_t fillerBytes = 0;  // what the driver put in it to fill it
std::atomic<bool> held{false};

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(121);
}

// Never freed: the list is read by an exit handler.
std::vector<std::function<void()>>& lateCalls() {
  static auto* calls = new std::vector<std::function<void()>>;
  return *calls;
}

void runLateCalls(void*) {
  for (auto& call : lateCalls()) call();
}

// Run before any shared library is initialised, so the handler is registered before the
// library's static destructors and so runs after them. Registered for no shared object:
// std::atexit would tie it to the driver's own, which is finalised before the library.
void registerLateCalls(int, char**, char**) { abi::__cxa_atexit(runLateCalls, nullptr, nullptr); }
__attribute__((section(".preinit_array"), used)) void (*const registerLateCallsEntry)(int, char**, char**) =
    registerLateCalls;

// Reads what the driver put in the pipe, so that the waiting writes go in. Raw system
// calls here and below: the watchdog may run while a sanitizer's report holds the
// sanitizer's own locks.
void takeOutTheFiller() {
  static char buffer[65536];
  for (std::size_t left = fillerBytes; left > 0;) {
    const long got = syscall(SYS_read, heldPipe, buffer, std::min(left, sizeof buffer));
    if (got <= 0) fail("driver: read");
    left -= static_cast<std::size_t>(got);
  }
}

// Puts the real standard error back and passes on what is in the pipe, to its end: that
// comes once no write to the pipe is left.
void restoreStandardError() {
  if (syscall(SYS_dup2, realStandardError, 2) < 0) fail("driver: dup2");
  syscall(SYS_close, realStandardError);
  static char buffer[65536];
  for (long got; (got = syscall(SYS_read, heldPipe, buffer, sizeof buffer)) > 0;) {
    if (syscall(SYS_write, 2, buffer, static_cast<std::size_t>(got)) < 0) break;
  }
  syscall(SYS_close, heldPipe);
}

// A sanitizer's report goes to standard error too: should one come while it is held, it
// would wait for ever. The watchdog lets it through after 20 seconds.
void watchTheHold() {
  const timespec pause{0, 10'000'000};
  for (int i = 0; i < 2000 && held.load(); ++i) syscall(SYS_nanosleep, &pause, nullptr);
  if (!held.exchange(false)) return;
  takeOutTheFiller();
  restoreStandardError();
  const char notice[] = "driver: standard error was held too long\n";
  syscall(SYS_write, 2, notice, sizeof notice - 1);
}

}  // namespace

void holdStandardError() {
  int ends[2];
  if (pipe(ends) != 0) fail("driver: pipe");
  // Filled without waiting, then made to wait again for the writer that comes next.
  if (fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) fail("driver: fcntl");
  const std::string filler(4096, 'x');
  for (ssize_t put; (put = write(ends[1], filler.data(), filler.size())) > 0;) fillerBytes += static_cast<std::size_t>(put);
  while (write(ends[1], filler.data(), 1) > 0) ++fillerBytes;
  if (fcntl(ends[1], F_SETFL, 0) != 0) fail("driver: fcntl");
  realStandardError = dup(2);
  if (realStandardError < 0 || dup2(ends[1], 2) < 0) fail("driver: dup2");
  close(ends[1]);
  heldPipe = ends[0];
  held.store(true);
  std::thread(watchTheHold).detach();
}

void waitUntilWritingStandardError(long thread) {
  // The kernel shows the system call a thread waits in, with its first argument.
  const std::string expected = std::to_string(SYS_write) + " 0x2 ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/syscall";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(path);
    std::string state;
    std::getline(file, state);
    if (state.compare(0, expected.size(), expected) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fputs("driver: the thread never waited on standard error\n", stderr);
  std::exit(121);
}

void releaseStandardError(const std::function<void()>& whileStillHeld) {
  if (!held.exchange(false)) return;
  takeOutTheFiller();
  whileStillHeld();
  restoreStandardError();
}

long threadId() { return static_cast<long>(syscall(SYS_gettid)); }

void runAfterLibraryTeardown(std::function<void()> call) { lateCalls().push_back(std::move(call)); }

void limitMemoryGrowth(int megabytes) {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) +
                       (static_cast<unsigned long long>(megabytes) << 20);
  const rlimit bound{limit, limit};
  if (!statm || setrlimit(RLIMIT_AS, &bound) != 0) fail("driver: setrlimit");
}
