#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "tools/platform/group_guard.h"
#include "tools/platform/run_system.h"

extern char** environ;

namespace vkt::tools {
namespace {

std::string systemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

volatile std::sig_atomic_t gEndingSignal = 0;

void noteEndingSignal(int number) {
  if (gEndingSignal == 0) gEndingSignal = number;
}

// Only there to make ppoll return when a child ends.
void noteChild(int) {}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Made once, when vkt-run takes the signals over, not on every wait.
struct SignalSets {
  sigset_t ending;  // the ending signals
  sigset_t wait;    // the mask ppoll waits with: the one vkt-run started with, less the ending signals and SIGCHLD
  SignalSets() {
    sigemptyset(&ending);
    for (int number : kEndingSignals) sigaddset(&ending, number);
    sigemptyset(&wait);
  }
};
SignalSets gSignals;

// Pipe ends that close themselves on every way out of the constructor.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int end : fd)
      if (end >= 0) ::close(end);
  }
  int release(int end) {
    const int kept = fd[end];
    fd[end] = -1;
    return kept;
  }
};

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The group keeps the test's process id as its id while any member is there, zombies included,
// even after the test itself has been reaped; once it is empty the id may be given to a new
// group. While the test is not reaped its id is taken, so no other group can have it. After
// that, a member that ends stays a zombie until its parent reaps it, and a member whose parent
// is gone is vkt-run's (the subreaper), so the group empties only when vkt-run reaps its last
// member: each reap is followed at once by a look at the group, and once a look or a signal
// finds it gone nothing is sent to that id again. Left open: a member whose parent left the
// group and reaps it can empty the group between a look and a signal.
struct ChildProcess::System {
  pid_t pid = -1;
  int fd[2] = {-1, -1};  // standard output, standard error
  std::optional<ExitStatus> status;
  GroupGuard* guard = nullptr;
  bool groupGone = false;

  int& of(Stream stream) { return fd[stream == Stream::Output ? 0 : 1]; }

  // Sends the signal (0: none, only a look) to the group while it is there; false once it is gone.
  bool signalGroup(int number) {
    if (groupGone) return false;
    if (kill(-pid, number) == 0 || errno != ESRCH) return true;
    groupGone = true;
    guard->gone(pid);
    return false;
  }
  // Reaps what of the group has become vkt-run's, then looks whether the group is still there.
  bool reapGroup() {
    int ignored;
    while (!groupGone && waitpid(-pid, &ignored, WNOHANG) > 0) {
    }
    return signalGroup(0);
  }
};

int conventionalExitCode(const ExitStatus& status) { return status.exited ? status.code : 128 + status.code; }

std::string signalName(int number) {
  const char* abbreviation = sigabbrev_np(number);
  return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(number);
}

std::string terminationText(int number) { return "signal " + std::to_string(number) + " (" + signalName(number) + ")"; }

std::string endingSignalsText() { return "vkt-run got signal N (SIGINT 130, SIGTERM 143, SIGHUP 129)"; }

std::string crashRowsText() {
  return "  128+N    crashed: the test died of signal N (SIGSEGV 139); under a wine launcher a\n"
         "           crash is an exit status (a page fault gives 5) and the next row applies\n";
}

void takeOverSignals() {
  sigset_t blocked = gSignals.ending;
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, &gSignals.wait);
  for (int number : kEndingSignals) sigdelset(&gSignals.wait, number);
  sigdelset(&gSignals.wait, SIGCHLD);
  struct sigaction ending {};
  ending.sa_handler = noteEndingSignal;
  for (int number : kEndingSignals) sigaction(number, &ending, nullptr);
  struct sigaction child {};
  child.sa_handler = noteChild;
  sigaction(SIGCHLD, &child, nullptr);
  signal(SIGPIPE, SIG_IGN);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

int receivedEndingSignal() { return gEndingSignal; }

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : system_(std::make_unique<System>()) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  // Started before the test, so that the guard holds nothing of the test's.
  system_->guard = &GroupGuard::instance();
  Pipe out, err;
  if (pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0)
    throw std::runtime_error(systemError("pipe", errno));

  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  // The test gets its three standard streams and nothing else of ours: not the report files,
  // which the C++ streams open without close-on-exec, so that nothing it leaves behind holds them.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The test gets the signal dispositions and mask a shell would give it, not ours.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) sigaddset(&defaults, number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const bool searched = argv[0].find('/') == std::string::npos;
  pid_t pid = -1;
  const int error = searched ? posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ)
                             : posix_spawn(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::runtime_error(systemError(argv[0], error));
  system_->pid = pid;
  system_->guard->watch(pid);
  for (int i = 0; i < 2; ++i) {
    system_->fd[i] = (i == 0 ? out : err).release(0);
    fcntl(system_->fd[i], F_SETFL, fcntl(system_->fd[i], F_GETFL) | O_NONBLOCK);
  }
}

ChildProcess::~ChildProcess() {
  close(Stream::Output);
  close(Stream::Error);
  if (system_->pid <= 0) return;
  if (system_->status) system_->reapGroup();
  system_->signalGroup(SIGKILL);
  if (!system_->status) {
    int status;
    while (waitpid(system_->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // What SIGKILL was sent to is going; vkt-run answers for the group no more.
  if (!system_->groupGone) system_->guard->gone(system_->pid);
}

std::size_t ChildProcess::read(Stream stream, char* buffer, std::size_t size) {
  const int fd = system_->of(stream);
  if (fd < 0) return 0;
  ssize_t got;
  while ((got = ::read(fd, buffer, size)) < 0 && errno == EINTR) {
  }
  if (got > 0) return static_cast<std::size_t>(got);
  if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) close(stream);
  return 0;
}

bool ChildProcess::isOpen(Stream stream) const { return system_->of(stream) >= 0; }

void ChildProcess::close(Stream stream) {
  int& fd = system_->of(stream);
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::optional<ExitStatus> ChildProcess::poll() {
  if (system_->status) return system_->status;
  int status = 0;
  if (waitpid(system_->pid, &status, WNOHANG) == system_->pid) {
    ExitStatus result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    system_->status = result;
    system_->signalGroup(0);
  }
  return system_->status;
}

void ChildProcess::endGroup() { system_->signalGroup(SIGTERM); }

void ChildProcess::killGroup() { system_->signalGroup(SIGKILL); }

bool ChildProcess::groupAlive() { return system_->status ? system_->reapGroup() : system_->signalGroup(0); }

std::vector<Readiness> waitForChildren(const std::vector<ChildProcess*>& children, std::chrono::milliseconds tick) {
  // The ending signals and SIGCHLD come through only while ppoll waits, so none is lost
  // between the caller's check and the wait.
  std::vector<pollfd> fds;
  for (ChildProcess* child : children) {
    fds.push_back({child->system_->fd[0], POLLIN, 0});
    fds.push_back({child->system_->fd[1], POLLIN, 0});
  }
  timespec timeout{0, std::chrono::duration_cast<std::chrono::nanoseconds>(tick).count()};
  const int ready = ppoll(fds.data(), fds.size(), &timeout, &gSignals.wait);
  // EINTR is the signal the wait is for; anything else would make every later wait fail too.
  if (ready < 0 && errno != EINTR) throw std::runtime_error(systemError("ppoll", errno));
  // ppoll runs a handler only when a signal is what ended the wait: one that came while a pipe
  // was ready too is still pending, and is taken here, or a test that ends at once or writes
  // all the time would hide it.
  const timespec now{};
  const int pending = sigtimedwait(&gSignals.ending, nullptr, &now);
  if (pending > 0) noteEndingSignal(pending);
  std::vector<Readiness> result(children.size());
  // A descriptor that is no longer open (POLLNVAL) is read too: the read fails and closes the
  // stream, instead of every later wait returning at once for it.
  const auto readable = [](const pollfd& fd) {
    return fd.fd >= 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
  };
  for (std::size_t i = 0; ready > 0 && i < children.size(); ++i)
    result[i] = {readable(fds[2 * i]), readable(fds[2 * i + 1])};
  return result;
}

std::optional<std::string> searchedProgram(const std::string& name) {
  const char* searchPath = std::getenv("PATH");
  std::istringstream folders(searchPath ? searchPath : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> symlinkTarget(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  char target[PATH_MAX];
  if (!realpath(path.c_str(), target)) return std::nullopt;
  return std::string(target);
}

std::optional<std::string> systemCodePage() { return std::nullopt; }

namespace {

Terminal terminalOf(int fd) {
  const char* term = std::getenv("TERM");
  const bool dumb = !term || std::string(term) == "dumb";
  return isatty(fd) && !dumb ? Terminal::Escapes : Terminal::None;
}

}  // namespace

Terminal standardErrorTerminal() { return terminalOf(STDERR_FILENO); }

Terminal standardOutputTerminal() { return terminalOf(STDOUT_FILENO); }

std::size_t standardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

std::size_t standardErrorLines() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return 24;
}

struct StandardStream::System {
  int fd;
};

StandardStream::StandardStream(Stream stream)
    : system_(std::make_unique<System>(System{stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO})) {}

StandardStream::~StandardStream() = default;

std::string StandardStream::write(std::string_view bytes, bool) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(system_->fd, bytes.data(), bytes.size());
    if (done >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::strerror(errno);
    // Its file description is shared with the processes that started vkt-run: one of them made
    // it non-blocking, and it stays so; the wait is here instead.
    pollfd writable{system_->fd, POLLOUT, 0};
    if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return systemError("poll", errno);
  }
  return "";
}

bool standardStreamsShareAFile() {
  struct stat out {}, err {};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

void blockSignalsInThisThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

const char* recordPlatform() { return "posix"; }

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::tm utcCalendar(std::time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return utc;
}

namespace {

// wine's exit status when it could not load the program or a DLL it needs: the low byte of
// STATUS_DLL_NOT_FOUND (0xC0000135), for a missing program too.
constexpr int kWineNotLoaded = 53;

bool isWine(const std::string& program) {
  const std::string name = program.substr(program.find_last_of('/') + 1);
  for (const std::string wine : {"wine", "wine64"})
    if (name == wine || name.rfind(wine + "-", 0) == 0) return true;
  return false;
}

// Wine's own words for what it could not load, not its notes about a new prefix: its loader's
// error channel ("0024:err:module:import_dll Library vkt.dll (which is needed by ...) not
// found"), printed unless WINEDEBUG hides it, or its start-up message ("wine: failed to open
// "./t.exe": c0000135"), printed always.
std::string wineLoadError(std::string_view errorHead) {
  std::istringstream lines{std::string(errorHead)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const char* start : {"wine: failed", "wine: cannot", "wine: could not"})
      if (line.rfind(start, 0) == 0) return line;
    if (line.find("err:module:") != std::string::npos) return line;
  }
  return "";
}

}  // namespace

std::optional<std::string> loadFailure(const std::vector<std::string>& command, const ExitStatus& status,
                                       std::string_view errorHead) {
  if (command.empty() || !isWine(command.front()) || !status.exited || status.code != kWineNotLoaded)
    return std::nullopt;
  const std::string said = wineLoadError(errorHead);
  return "wine could not load the program or a DLL it needs (wine's exit status 53)" + (said.empty() ? "" : ": " + said);
}

}  // namespace vkt::tools
