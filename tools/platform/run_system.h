#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vkt::tools {

// How a child ended. POSIX: by exit() or by a signal. Windows: by its exit code, or by an
// exception or termination whose NTSTATUS (0xC0000005 and the like) is its exit code.
struct ExitStatus {
  bool exited = false;  // ended by its own exit code; otherwise `code` is the signal or NTSTATUS
  int code = 0;
};

// The exit code vkt-run passes on for a child that ended this way: the exit code; for a
// signal the shell's 128 plus its number; for an NTSTATUS the status itself.
int conventionalExitCode(const ExitStatus& status);

// "SIGSEGV" for 11; "signal 77" for a number without a name. Windows: "STATUS_ACCESS_VIOLATION"
// for 0xC0000005, "Ctrl+C" and "Ctrl+Break" for the console's ending events.
std::string signalName(int number);
// How an end that was no exit reads in a summary: "signal 11 (SIGSEGV)",
// "status 0xC0000005 (STATUS_ACCESS_VIOLATION)".
std::string terminationText(int number);
// For the usage text's exit code table: the ending events and what vkt-run exits with for
// them; the rows (each ending in a line feed) for a test that crashed.
std::string endingSignalsText();
std::string crashRowsText();

// Why a test that ended with `status` before its first line was never run, or nothing when that
// end says no such thing. Windows: the loader's statuses for a DLL or an entry point not found,
// an image of the wrong kind and a DLL whose start failed ("a DLL it needs was not found
// (STATUS_DLL_NOT_FOUND)"). POSIX, when the command's first word is wine (wine, wine64,
// wine64-stable, ...): wine's exit status 53, its own end when it could not load the program or
// a DLL, with the first line of the test's standard error `errorHead` in which wine names it.
std::optional<std::string> loadFailure(const std::vector<std::string>& command, const ExitStatus& status,
                                       std::string_view errorHead);

// Makes vkt-run the one that ends its tests: POSIX blocks SIGINT, SIGTERM, SIGHUP and SIGCHLD
// except while waitForChildren waits, notes which ending signal came, and makes vkt-run the
// reaper of what its tests leave behind (an ended helper must not stay a zombie that still
// counts as a member of the test's group). Windows installs a console control handler that
// notes Ctrl+C, Ctrl+Break and the console's closing.
void takeOverSignals();
// The ending signal that came since the start, or 0: the POSIX number; on Windows SIGINT (2)
// for Ctrl+C, SIGBREAK (21) for Ctrl+Break, SIGHUP (1) for the console closing.
int receivedEndingSignal();

enum class Stream { Output, Error };

// Which streams of a child have something to read (bytes or their end).
struct Readiness {
  bool output = false;
  bool error = false;
};

class ChildProcess;
// Waits at most `tick` for bytes or an end on a stream of the children, or the end of one of
// them, or an ending signal; then tells for each child which of its streams to read.
std::vector<Readiness> waitForChildren(const std::vector<ChildProcess*>& children, std::chrono::milliseconds tick);

// A test executable started with its standard output and standard error on pipes of ours and
// its standard input shared with us, in a group of its own that ends as a whole: a POSIX
// process group, a Windows job object. POSIX: a process that left the group itself (a server
// gone to a session of its own, such as wineserver) is not ours to end. Windows: the job
// takes every process the test starts, and the system ends them all when vkt-run ends.
class ChildProcess {
 public:
  // Starts argv[0] with the whole argv (UTF-8). POSIX searches PATH only when argv[0] has no
  // slash. Throws std::runtime_error with the reason when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Kills what of the group is still there and reaps the child.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Up to `size` bytes of the stream that are there now, never waiting; 0 when none are, or
  // once the stream has ended (isOpen then turns false).
  std::size_t read(Stream stream, char* buffer, std::size_t size);
  bool isOpen(Stream stream) const;
  void close(Stream stream);

  // The exit status once the child has ended; never blocks.
  std::optional<ExitStatus> poll();
  // Asks the whole group to end: SIGTERM on POSIX. Windows has no such request for a console
  // program that shares no console with us: the job is terminated at once.
  void endGroup();
  // Ends every process of the group without asking: SIGKILL, or the job's termination.
  void killGroup();
  // Whether any process of the group is still there (the test itself, or what it started).
  bool groupAlive();

 private:
  struct System;
  friend std::vector<Readiness> waitForChildren(const std::vector<ChildProcess*>&, std::chrono::milliseconds);
  std::unique_ptr<System> system_;
};

// The full path of a program named without a folder, as the system finds it when starting it
// (PATH; on Windows also with .exe); nothing when it is not found that way.
std::optional<std::string> searchedProgram(const std::string& name);
// The file a symbolic link points to, fully resolved; nothing when `path` is no link.
std::optional<std::string> symlinkTarget(const std::string& path);

// The code page the system gives programs' narrow text: the ANSI code page on Windows;
// nothing on POSIX, where a program's text has no code page of its own.
std::optional<std::string> systemCodePage();

// Standard error as vkt-run's progress display sees it: a terminal that takes escape
// sequences, a Windows console that takes none (the bar then shares one plain line), or
// neither (a file, a pipe; POSIX also a terminal whose TERM is dumb or unset).
enum class Terminal { None, Escapes, PlainLine };
Terminal standardErrorTerminal();
// The same for vkt-run's standard output, where the summary's colours go.
Terminal standardOutputTerminal();
// The terminal's width in columns; 80 when it does not say.
std::size_t standardErrorColumns();
// The terminal's height in lines; 24 when it does not say.
std::size_t standardErrorLines();

// vkt-run's own standard output or error, written with waits by the one thread that writes it.
class StandardStream {
 public:
  explicit StandardStream(Stream stream);
  ~StandardStream();
  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

  // Writes every byte, waiting as long as the reader takes (POSIX: also on a descriptor another
  // process made non-blocking). `text` is UTF-8 for people: a Windows console gets its
  // characters, a sequence cut at the end waiting for its rest; elsewhere the bytes unchanged.
  // Returns the reason of a failure; empty when every byte was written.
  std::string write(std::string_view bytes, bool text);

 private:
  struct System;
  std::unique_ptr<System> system_;
};
// Whether vkt-run's standard output and error are one file (the same terminal, pipe or file),
// where the order of what goes to each must be kept across the two.
bool standardStreamsShareAFile();
// Keeps every signal away from the calling thread, so that they reach the thread that waits
// for them. Windows: nothing to do.
void blockSignalsInThisThread();

// The platform a record of a run names as its writer: "posix" or "windows".
const char* recordPlatform();

// This machine's name as reports show it (gethostname; Windows: the DNS host name), empty when
// the system gives none.
std::string hostName();

// The calendar time in UTC of a time_t, without the shared buffer of gmtime.
std::tm utcCalendar(std::time_t seconds);

}  // namespace vkt::tools
