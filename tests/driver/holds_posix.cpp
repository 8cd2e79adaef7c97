#include "holds.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

namespace {

// Asks until the answer is yes; a wait that never ends is a fault of the case.
template <typename Question>
void waitUntil(Question question, const char* never) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (question()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "driver: %s\n", never);
  std::exit(121);
}

std::string taskFile(long thread, const char* name) {
  return "/proc/self/task/" + std::to_string(thread) + "/" + name;
}

std::string firstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The kernel shows the system call a thread sleeps in, with its arguments in hexadecimal.
bool writesTo(long thread, int fd) {
  char expected[32];
  std::snprintf(expected, sizeof expected, "%ld 0x%x ", static_cast<long>(SYS_write), fd);
  return firstLine(taskFile(thread, "syscall")).rfind(expected, 0) == 0;
}

std::vector<long> threadsOfThisProcess() {
  std::vector<long> threads;
  DIR* folder = opendir("/proc/self/task");
  if (!folder) fail("driver: /proc/self/task");
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') threads.push_back(std::strtol(entry->d_name, nullptr, 10));
  }
  closedir(folder);
  return threads;
}

// The object a mapped address belongs to, by its load address.
const void* objectOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

}  // namespace

void waitUntilWritingStandardError(long thread) {
  waitUntil([thread] { return writesTo(thread, 2); }, "the thread never waited on standard error");
}

void waitUntilAThreadWrites(int fd) {
  const long self = threadId();
  waitUntil(
      [self, fd] {
        const std::vector<long> threads = threadsOfThisProcess();
        return std::any_of(threads.begin(), threads.end(), [&](long t) { return t != self && writesTo(t, fd); });
      },
      "no thread ever waited writing that descriptor");
}

void waitUntilAsleep(long thread) {
  waitUntil(
      [thread] {
        const std::string stat = firstLine(taskFile(thread, "stat"));
        const size_t name = stat.rfind(')');
        return name == std::string::npos || stat.compare(name, 3, ") S") == 0;
      },
      "the thread never slept");
}

// A futex wait names its word first: one in the data of the object that defines the library's
// entry points is one of the library's locks, not the C library's or a sanitizer's.
void waitUntilWaitingOnTheLibrary(long thread) {
  const void* library = objectOf(dlsym(RTLD_DEFAULT, "VKT_EndTest"));
  const std::string futexCall = std::to_string(SYS_futex) + " ";
  waitUntil(
      [&] {
        const std::string call = firstLine(taskFile(thread, "syscall"));
        if (library == nullptr || call.rfind(futexCall, 0) != 0) return false;
        const auto word = std::strtoull(call.c_str() + futexCall.size(), nullptr, 16);
        return objectOf(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word))) == library;
      },
      "the thread never waited on a lock of the library");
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

void onSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(signal, &action, nullptr) != 0) fail("driver: sigaction");
}

namespace {

void blockSignal(int signal, bool blocked) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  if (pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &only, nullptr) != 0) fail("driver: pthread_sigmask");
}

}  // namespace

void alarmEvery(int microseconds, void (*handler)(int)) {
  if (microseconds != 0) {
    onSignal(SIGALRM, handler);
    blockSignal(SIGALRM, true);
  }
  const timeval every{0, microseconds};
  const itimerval timer{every, every};
  if (setitimer(ITIMER_REAL, &timer, nullptr) != 0) fail("driver: setitimer");
}

void letAlarmsIn() { blockSignal(SIGALRM, false); }

namespace {

[[noreturn]] void waitForTheEnd() {
  for (;;) pause();
}

}  // namespace

void signalOtherThreadsAndWait(int signal) {
  blockSignal(signal, true);
  if (kill(getpid(), signal) != 0) fail("driver: kill");
  waitForTheEnd();
}

void signalAThreadWritingAndWait(int fd, int signal) {
  const long self = threadId();
  long writer = 0;
  waitUntil(
      [&] {
        for (const long t : threadsOfThisProcess()) {
          if (t != self && writesTo(t, fd)) writer = t;
        }
        return writer != 0;
      },
      "no thread ever waited writing that descriptor");
  if (syscall(SYS_tgkill, getpid(), writer, signal) != 0) fail("driver: tgkill");
  waitForTheEnd();
}
