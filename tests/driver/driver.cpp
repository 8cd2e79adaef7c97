// The process-test driver: a minimal test executable. It hands its command line to the
// library (unless VKT_DRIVER_NO_STARTUP=1), then makes the calls listed in the file named by
// VKT_DRIVER_CALLS, one per line: a verb and its arguments separated by tabs, with \n, \r, \t
// and \\ escapes in texts.
//   result N | string [TEXT] | string-null | error [TEXT [ADDITIONAL]] | error-null
//   debug | percent N | end N | atexit | return N | threads T N
//   threads-all T N: T threads, N lines each, cycling through all five logging entry points
//   own-stdout TEXT: the driver's own write and flush on standard output, not the library's
//   many N TEXT: N lines of VKT_LogString with TEXT and the line's index
//   own-unflushed TEXT: the driver's own write on standard output, left in the stream's buffer
//   long-threads T N: T threads, N lines each of VKT_LogString with a padded text (paddedText)
//   background-padded T LENGTH: T threads that log padded lines of LENGTH bytes until the process ends
//   flood-results N: a thread that logs results N, N+2, N+4... until the process ends
//   atexit-log TEXT: an exit handler that logs TEXT
//   atexit-end N: an exit handler that calls VKT_EndTest(N)
//   atexit-unflushed TEXT: an exit handler that writes TEXT on standard output, left in the buffer
//   end-during-exit N: an exit handler that starts a thread calling VKT_EndTest(N) and waits
//     until that call sleeps (on Windows, until the thread is about to make it)
//   end-beside N MARKER: a thread that waits until the calling thread waits on a lock of the
//     library (in the next call, e.g. an end held up by another thread's line), then creates
//     the file MARKER and calls VKT_EndTest(N)
//   marker NAME: creates the empty file NAME: the parent sees that the calls before it are done
//   wait-writing FD: waits until another thread sleeps inside a write to descriptor FD (one
//     that a full pipe holds up)
//   own-file PATH TEXT: opens the file, logs a line, writes TEXT to the file and closes it
//   binary-stdout: standard output in binary mode (Windows: line feeds not turned into CR LF)
//   own-fwrite-beside T N: T threads log "thread T line I" while the driver writes N lines
//     "own I" of its own on standard output, each with fwrite and fflush; then they stop
//   startup [ARG...]: VKT_HandleCommandLineOptions again, the driver's program path then ARGs
//   startup-as PATH [ARG...]: the same with PATH as the program path
//   startup-threads T [ARG...]: T threads making that call at the same moment
//   background T TEXT: T threads logging TEXT and an index until the process ends; returns
//     once each has written a line
//   hold-string TEXT: standard error held full (see holds.h), then a thread's VKT_LogString
//     of TEXT, once it waits writing to standard error; release: the wait ends, the thread
//     finishes its call and is joined, then what it wrote to standard error follows
//   late CALL...: the call, made at exit after the library's static objects are destroyed
//   limit-memory MB: the address space may grow by MB megabytes from now
//   check-arguments: VKT_CheckArguments
//   raise SIGNAL: the signal raised on the calling thread
//   on-signal-end SIGNAL N: a handler for SIGNAL that calls VKT_EndTest(N)
//   alarm-threads MICROSECONDS T N: the "threads" call, with SIGALRM that often taken by its
//     threads alone, the handler calling VKT_UpdatePercentage(50); the alarm stops after them,
//     and a last one pending may then come to the caller
//   signal-others SIGNAL: SIGNAL sent to the process, taken by a thread other than the caller;
//     the caller waits for the end
//   signal-writing FD SIGNAL: SIGNAL sent to a thread that sleeps inside a write to FD; the
//     caller waits for the end
//   get-boolean NAME | get-integer NAME | get-unsigned NAME | get-number NAME: the getter's
//     status and value, logged as the text "STATUS VALUE"; the value starts as 7 (the boolean
//     as 2), so that one left as it was shows
//   get-text NAME SIZE: VKT_GetTextArgument into SIZE bytes filled with '#', logged as
//     "STATUS length=L text=T" (L starts as 99; T is the buffer up to its NUL, or all of it)
//   numeric-locale NAME: setlocale(LC_NUMERIC, NAME) (121 when the C library lacks it), then
//     logs 2.5 as printf writes it there
//   in-mta CALL...: the call on a thread that has entered the multithreaded COM apartment
//     (where there is no COM, a plain thread)
//   at-once T CALL...: T threads making the call at the same moment
#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "apartment.h"
#include "api_binding.h"
#include "holds.h"
#include "padded_text.h"

namespace {

using vkt::test::paddedText;
using vkt::test::variedLength;

ApiBinding api;
const char* programPath = "";
std::thread* heldThread = nullptr;  // never destroyed: it may still run when the process ends

std::string unescaped(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    const char code = text[++i];
    result += code == 'n' ? '\n' : code == 'r' ? '\r' : code == 't' ? '\t' : code;
  }
  return result;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    result.push_back(unescaped(line.substr(start, tab - start)));
    if (tab == std::string::npos) return result;
    start = tab + 1;
  }
}

std::string field(const std::vector<std::string>& call, size_t index) {
  return index < call.size() ? call[index] : std::string();
}

int number(const std::vector<std::string>& call, size_t index) {
  return static_cast<int>(std::strtol(field(call, index).c_str(), nullptr, 0));
}

void exitHandler() { std::fputs("driver: exit handler ran\n", stderr); }

// Every thread logs its own numbered lines, so a reader can check that each arrives whole.
void logFromThreads(int threads, int lines, void (*atStart)() = [] {}) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, lines, atStart] {
      atStart();
      for (int i = 0; i < lines; ++i) {
        const std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
        api.logString(text.c_str());
      }
    });
  }
  for (auto& worker : workers) worker.join();
}

// Line i of thread t: result t*100000+i, string "t i", error "t" "i", debug, percent t.
// The test's own lines go through the C runtime's stream functions, which lock the stream; the
// threads log for as long as they are written, so that every one of them has lines beside it.
void writeOwnLinesWhileThreadsLog(int threads, int lines) {
  std::atomic<bool> writing{true};
  std::vector<std::thread> loggers;
  for (int t = 0; t < threads; ++t) {
    loggers.emplace_back([t, &writing] {
      for (int i = 0; writing.load(); ++i)
        api.logString(("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
    });
  }
  for (int i = 0; i < lines; ++i) {
    const std::string line = "own " + std::to_string(i) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  writing.store(false);
  for (auto& logger : loggers) logger.join();
}

void logFromThreadsThroughEveryEntryPoint(int threads, int lines) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, lines] {
      for (int i = 0; i < lines; ++i) {
        const std::string index = std::to_string(i);
        const std::string text = std::to_string(t) + " " + index;
        switch (i % 5) {
          case 0: api.logResult(t * 100000 + i); break;
          case 1: api.logString(text.c_str()); break;
          case 2: api.logError(std::to_string(t).c_str(), index.c_str()); break;
          case 3: api.logStringDebug(); break;
          default: api.updatePercentage(static_cast<unsigned char>(t)); break;
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
}

void logPaddedLinesFromThreads(int threads, int lines) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, lines] {
      for (int i = 0; i < lines; ++i) api.logString(paddedText(t, i, variedLength(t, i)).c_str());
    });
  }
  for (auto& worker : workers) worker.join();
}

std::string exitHandlerText;
void loggingExitHandler() { api.logString(exitHandlerText.c_str()); }
int exitHandlerSecondEndCode = 0;
// The first VKT_EndTest is exiting: a second one from another thread must neither return nor
// change the exit code.
void secondEndingExitHandler() {
  std::atomic<long> thread{0};
  heldThread = new std::thread([&thread] {
    thread.store(threadId());
    api.endTest(exitHandlerSecondEndCode);
    std::fputs("driver: the second VKT_EndTest returned\n", stderr);
  });
  while (thread.load() == 0) std::this_thread::yield();
  waitUntilAsleep(thread.load());
}
int exitHandlerEndCode = 0;
void endingExitHandler() { api.endTest(exitHandlerEndCode); }
int signalEndCode = 0;
void endingSignalHandler(int) { api.endTest(signalEndCode); }
void percentSignalHandler(int) { api.updatePercentage(50); }
void logFromThreadsUnderAlarm(int microseconds, int threads, int lines) {
  alarmEvery(microseconds, percentSignalHandler);
  logFromThreads(threads, lines, letAlarmsIn);
  alarmEvery(0, percentSignalHandler);
  // A thread that blocks a handled signal is taken for one in its handler, whose VKT_EndTest
  // writes EndOfTest only when it need not wait: the test's end must not be taken for that.
  letAlarmsIn();
}
std::string exitHandlerOwnText;
void unflushedExitHandler() { std::fputs(exitHandlerOwnText.c_str(), stdout); }

void handleCommandLine(const std::vector<std::string>& call, size_t firstArgument, const std::string& argv0 = programPath) {
  std::vector<std::string> words{argv0};
  words.insert(words.end(), call.begin() + static_cast<std::ptrdiff_t>(firstArgument), call.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  api.handleCommandLineOptions(static_cast<int>(words.size()), argv.data());
}

// Threads that make the call at the same moment.
void callAtOnce(int threads, const std::function<void()>& call) {
  std::atomic<bool> go{false};
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      call();
    });
  }
  go.store(true);
  for (auto& caller : callers) caller.join();
}

void handleCommandLineFromThreads(const std::vector<std::string>& call) {
  callAtOnce(number(call, 1), [&] { handleCommandLine(call, 2); });
}

void logInBackground(int threads, const std::string& text) {
  std::atomic<int> started{0};
  for (int t = 0; t < threads; ++t) {
    std::thread([&started, text] {
      api.logString((text + "0").c_str());
      started.fetch_add(1);
      for (unsigned i = 1;; ++i) api.logString((text + std::to_string(i)).c_str());
    }).detach();
  }
  while (started.load() < threads) std::this_thread::yield();
}

void logWhileStandardErrorIsHeld(const std::string& text) {
  holdStandardError();
  std::atomic<long> thread{0};
  heldThread = new std::thread([&thread, text] {
    thread.store(threadId());
    api.logString(text.c_str());
  });
  while (thread.load() == 0) std::this_thread::yield();
  waitUntilWritingStandardError(thread.load());
}

void createMarker(const std::string& name) {
  std::ofstream marker(name, std::ios::binary);
  if (!marker) {
    std::fprintf(stderr, "driver: cannot create %s\n", name.c_str());
    std::exit(121);
  }
}

// The calling thread's next call must be the first VKT_EndTest: the thread's call comes only
// once that one waits inside the library, past the point that decides which call ends the test.
void endBeside(int code, const std::string& marker) {
  const long caller = threadId();
  std::thread([caller, code, marker] {
    waitUntilWaitingOnTheLibrary(caller);
    createMarker(marker);
    api.endTest(code);
    std::fputs("driver: the second VKT_EndTest returned\n", stderr);
  }).detach();
}

const char* statusName(VKT_ArgumentStatus status) {
  switch (status) {
    case VKT_ARGUMENT_GIVEN: return "GIVEN";
    case VKT_ARGUMENT_DEFAULT: return "DEFAULT";
    case VKT_ARGUMENT_ABSENT: return "ABSENT";
    case VKT_ARGUMENT_UNKNOWN: return "UNKNOWN";
    case VKT_ARGUMENT_WRONG_TYPE: return "WRONG_TYPE";
    case VKT_ARGUMENT_TOO_LONG: return "TOO_LONG";
    case VKT_ARGUMENT_NO_STARTUP: return "NO_STARTUP";
    case VKT_ARGUMENT_NO_CATALOG: return "NO_CATALOG";
  }
  return "(not a status)";
}

// Written with to_chars, so that the test's own LC_NUMERIC does not change the digits.
template <typename Value>
std::string digits(Value value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <typename Value>
void logArgument(VKT_ArgumentStatus status, Value value) {
  api.logString((std::string(statusName(status)) + " " + digits(value)).c_str());
}

void logTextArgument(const std::string& name, std::size_t size) {
  std::vector<char> buffer(size, '#');
  std::size_t length = 99;
  const VKT_ArgumentStatus status = api.getTextArgument(name.c_str(), buffer.data(), size, &length);
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  api.logString((std::string(statusName(status)) + " length=" + std::to_string(length) +
                 " text=" + std::string(buffer.begin(), end)).c_str());
}

void setNumericLocale(const std::string& name) {
  if (!std::setlocale(LC_NUMERIC, name.c_str())) {
    std::fprintf(stderr, "driver: no locale %s\n", name.c_str());
    std::exit(121);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 2.5);
  api.logString(text);
}

bool isArgumentCall(const std::string& verb) { return verb.rfind("get-", 0) == 0 || verb == "numeric-locale"; }

void performArgumentCall(const std::vector<std::string>& call) {
  const std::string& verb = call[0];
  const std::string name = field(call, 1);
  if (verb == "get-boolean") {
    int value = 2;
    const VKT_ArgumentStatus status = api.getBooleanArgument(name.c_str(), &value);
    logArgument(status, value);
  } else if (verb == "get-integer") {
    VKT_Int64 value = 7;
    const VKT_ArgumentStatus status = api.getIntegerArgument(name.c_str(), &value);
    logArgument(status, value);
  } else if (verb == "get-unsigned") {
    VKT_UInt64 value = 7;
    const VKT_ArgumentStatus status = api.getUnsignedArgument(name.c_str(), &value);
    logArgument(status, value);
  } else if (verb == "get-number") {
    double value = 7;
    const VKT_ArgumentStatus status = api.getNumberArgument(name.c_str(), &value);
    logArgument(status, value);
  } else if (verb == "get-text") {
    logTextArgument(name, static_cast<std::size_t>(number(call, 2)));
  } else if (verb == "numeric-locale") {
    setNumericLocale(name);
  } else {
    std::fprintf(stderr, "driver: unknown call %s\n", verb.c_str());
    std::exit(121);
  }
}

void perform(const std::vector<std::string>& call) {
  const std::string& verb = call[0];
  if (verb == "result") api.logResult(number(call, 1));
  else if (verb == "string") api.logString(field(call, 1).c_str());
  else if (verb == "string-null") api.logString(nullptr);
  else if (verb == "error") api.logError(field(call, 1).c_str(), field(call, 2).c_str());
  else if (verb == "error-null") api.logError(nullptr, nullptr);
  else if (verb == "debug") api.logStringDebug();
  else if (verb == "percent") api.updatePercentage(static_cast<unsigned char>(number(call, 1)));
  else if (verb == "end") api.endTest(number(call, 1));
  else if (verb == "atexit") std::atexit(exitHandler);
  else if (verb == "return") std::exit(number(call, 1));
  else if (verb == "threads") logFromThreads(number(call, 1), number(call, 2));
  else if (verb == "threads-all") logFromThreadsThroughEveryEntryPoint(number(call, 1), number(call, 2));
  else if (verb == "own-stdout") {
    std::fputs(field(call, 1).c_str(), stdout);
    std::fflush(stdout);
  } else if (verb == "many") {
    for (int i = 0; i < number(call, 1); ++i) api.logString((field(call, 2) + std::to_string(i)).c_str());
  }
  else if (verb == "own-unflushed") std::fputs(field(call, 1).c_str(), stdout);
  else if (verb == "long-threads") logPaddedLinesFromThreads(number(call, 1), number(call, 2));
  else if (verb == "background-padded") {
    const auto length = static_cast<size_t>(number(call, 2));
    for (int t = 0; t < number(call, 1); ++t) {
      std::thread([t, length] {
        for (int i = 0;; ++i) api.logString(paddedText(t, i, length).c_str());
      }).detach();
    }
  } else if (verb == "flood-results") {
    std::thread([first = number(call, 1)] {
      for (int result = first;; result += 2) api.logResult(result);
    }).detach();
  } else if (verb == "atexit-log") {
    exitHandlerText = field(call, 1);
    std::atexit(loggingExitHandler);
  } else if (verb == "end-during-exit") {
    exitHandlerSecondEndCode = number(call, 1);
    std::atexit(secondEndingExitHandler);
  } else if (verb == "atexit-end") {
    exitHandlerEndCode = number(call, 1);
    std::atexit(endingExitHandler);
  } else if (verb == "atexit-unflushed") {
    exitHandlerOwnText = field(call, 1);
    std::atexit(unflushedExitHandler);
  }
  else if (verb == "end-beside") endBeside(number(call, 1), field(call, 2));
  else if (verb == "marker") createMarker(field(call, 1));
  else if (verb == "wait-writing") waitUntilAThreadWrites(number(call, 1));
  else if (verb == "own-file") {
    std::FILE* file = std::fopen(field(call, 1).c_str(), "wb");
    api.logString("while the driver's own file is open");
    if (file) {
      std::fputs(field(call, 2).c_str(), file);
      std::fclose(file);
    }
  }
  else if (verb == "binary-stdout") switchStandardOutputToBinary();
  else if (verb == "own-fwrite-beside") writeOwnLinesWhileThreadsLog(number(call, 1), number(call, 2));
  else if (verb == "startup") handleCommandLine(call, 1);
  else if (verb == "startup-as") handleCommandLine(call, 2, field(call, 1));
  else if (verb == "startup-threads") handleCommandLineFromThreads(call);
  else if (verb == "background") logInBackground(number(call, 1), field(call, 2));
  else if (verb == "hold-string") logWhileStandardErrorIsHeld(field(call, 1));
  else if (verb == "release") releaseStandardError([] { heldThread->join(); });
  else if (verb == "late") {
    runAfterLibraryTeardown([rest = std::vector<std::string>(call.begin() + 1, call.end())] { perform(rest); });
  } else if (verb == "limit-memory") limitMemoryGrowth(number(call, 1));
  else if (verb == "check-arguments") api.checkArguments();
  else if (verb == "on-signal-end") {
    signalEndCode = number(call, 2);
    onSignal(number(call, 1), endingSignalHandler);
  }
  else if (verb == "raise") std::raise(number(call, 1));
  else if (verb == "alarm-threads") logFromThreadsUnderAlarm(number(call, 1), number(call, 2), number(call, 3));
  else if (verb == "signal-others") signalOtherThreadsAndWait(number(call, 1));
  else if (verb == "signal-writing") signalAThreadWritingAndWait(number(call, 1), number(call, 2));
  else if (isArgumentCall(verb)) performArgumentCall(call);
  else if (verb == "in-mta") {
    callInMultithreadedApartment([rest = std::vector<std::string>(call.begin() + 1, call.end())] { perform(rest); });
  }
  else if (verb == "at-once") {
    const std::vector<std::string> rest(call.begin() + 2, call.end());
    callAtOnce(number(call, 1), [&] { perform(rest); });
  }
  else {
    std::fprintf(stderr, "driver: unknown call %s\n", verb.c_str());
    std::exit(121);
  }
}

}  // namespace

int main(int argc, char** argv) {
  api = bindApi();
  programPath = argv[0];
  // VKT_DRIVER_NO_STARTUP=1 plays a test that never hands over its command line.
  const char* noStartup = std::getenv("VKT_DRIVER_NO_STARTUP");
  if (!noStartup || std::string(noStartup) != "1") api.handleCommandLineOptions(argc, argv);
  const char* script = std::getenv("VKT_DRIVER_CALLS");
  if (!script) return 0;
  // Read whole and closed first, so that the calls meet the descriptors the test started with.
  std::vector<std::vector<std::string>> calls;
  {
    std::ifstream file(script, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
      if (!line.empty()) calls.push_back(fields(line));
    }
  }
  for (const auto& call : calls) perform(call);
  std::fputs("driver: calls ended without end\n", stderr);
  return 122;
}
