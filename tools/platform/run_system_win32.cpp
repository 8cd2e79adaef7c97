#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "platform/windows_include.h"
#include "tools/platform/run_system.h"
#include "tools/platform/windows_error_text.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

// The console's ending events, as the numbers the shared code knows them by.
constexpr int kCtrlC = 2;       // SIGINT
constexpr int kCtrlBreak = 21;  // SIGBREAK
constexpr int kClosed = 1;      // SIGHUP: the console window closed, the user logged off

// What the test's processes end with when vkt-run terminates the job: the status of a program
// ended from outside by Ctrl+C, which Windows tools show for an interrupted program.
constexpr DWORD kTerminatedStatus = 0xC000013A;

// How often the wait looks at the pipes, which cannot be waited on themselves.
constexpr DWORD kPipeLookMilliseconds = 5;

struct StatusName { DWORD status; const char* name; };
const StatusName kStatusNames[] = {
    {0xC0000005, "STATUS_ACCESS_VIOLATION"},       {0xC0000006, "STATUS_IN_PAGE_ERROR"},
    {0xC0000008, "STATUS_INVALID_HANDLE"},         {0xC000001D, "STATUS_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "STATUS_NONCONTINUABLE_EXCEPTION"}, {0xC0000026, "STATUS_INVALID_DISPOSITION"},
    {0xC000007B, "STATUS_INVALID_IMAGE_FORMAT"},
    {0xC000008C, "STATUS_ARRAY_BOUNDS_EXCEEDED"},  {0xC000008D, "STATUS_FLOAT_DENORMAL_OPERAND"},
    {0xC000008E, "STATUS_FLOAT_DIVIDE_BY_ZERO"},   {0xC000008F, "STATUS_FLOAT_INEXACT_RESULT"},
    {0xC0000090, "STATUS_FLOAT_INVALID_OPERATION"}, {0xC0000091, "STATUS_FLOAT_OVERFLOW"},
    {0xC0000092, "STATUS_FLOAT_STACK_CHECK"},      {0xC0000093, "STATUS_FLOAT_UNDERFLOW"},
    {0xC0000094, "STATUS_INTEGER_DIVIDE_BY_ZERO"}, {0xC0000095, "STATUS_INTEGER_OVERFLOW"},
    {0xC0000096, "STATUS_PRIVILEGED_INSTRUCTION"}, {0xC00000FD, "STATUS_STACK_OVERFLOW"},
    {0xC0000135, "STATUS_DLL_NOT_FOUND"},          {0xC0000139, "STATUS_ENTRYPOINT_NOT_FOUND"},
    {0xC000013A, "STATUS_CONTROL_C_EXIT"},         {0xC0000142, "STATUS_DLL_INIT_FAILED"},
    {0xC0000374, "STATUS_HEAP_CORRUPTION"},        {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN"},
    {0xC0000417, "STATUS_INVALID_CRUNTIME_PARAMETER"}, {0xC0000420, "STATUS_ASSERTION_FAILURE"},
};

// An exit code that is an error NTSTATUS of the system itself (severity "error", facility 0):
// the process was ended by an exception or from outside, not by its own exit code.
bool isCrashStatus(DWORD code) { return (code & 0xF000'0000u) == 0xC000'0000u && ((code >> 16) & 0x0FFFu) == 0; }

std::wstring wide(const std::string& utf8) {
  const std::u16string units = utf16FromUtf8(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
  return utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string systemMessage(DWORD error) {
  const std::string text = windowsErrorText(error);
  return text.empty() ? "error " + std::to_string(error) : text;
}

// Set by the reader of the console's events, and what the wait wakes on; never destroyed.
HANDLE wakeEvent() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

volatile LONG gEndingSignal = 0;

BOOL WINAPI noteConsoleEvent(DWORD event) {
  const int number = event == CTRL_C_EVENT ? kCtrlC : event == CTRL_BREAK_EVENT ? kCtrlBreak : kClosed;
  InterlockedCompareExchange(&gEndingSignal, number, 0);
  SetEvent(wakeEvent());
  // After a close, logoff or shutdown event the system ends vkt-run once this returns; the
  // job then ends with it. A moment here lets the loop write the reports first.
  if (number == kClosed) Sleep(3000);
  return TRUE;
}

struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  explicit Handle(HANDLE h) : value(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (value && value != INVALID_HANDLE_VALUE) CloseHandle(value);
    value = nullptr;
  }
};

// An anonymous pipe whose write end only the child gets: it is made inheritable just for the
// start, from the one thread that starts tests, so no sibling test inherits it.
struct Pipe {
  Handle read, write;
  Pipe() {
    if (!CreatePipe(&read.value, &write.value, nullptr, 1 << 16))
      throw std::runtime_error("CreatePipe: " + systemMessage(GetLastError()));
  }
};

// What a test inherits: the handles listed (its standard ones), not every inheritable handle
// vkt-run holds, such as a report file the C runtime opened or another test's pipe end. The
// system refuses a list with a handle that is invalid, not inheritable, or there twice, so
// only such handles are listed: a standard input that vkt-run has not, or could not pass on,
// is left out.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::initializer_list<HANDLE> handles) {
    for (const HANDLE handle : handles) {
      DWORD flags = 0;
      if (handle && handle != INVALID_HANDLE_VALUE && GetHandleInformation(handle, &flags) &&
          (flags & HANDLE_FLAG_INHERIT) && std::find(listed_.begin(), listed_.end(), handle) == listed_.end())
        listed_.push_back(handle);
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
      throw std::runtime_error("InitializeProcThreadAttributeList: " + systemMessage(GetLastError()));
    attributes_ = attributes;
    if (!UpdateProcThreadAttribute(attributes_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, listed_.data(),
                                   listed_.size() * sizeof(HANDLE), nullptr, nullptr))
      throw std::runtime_error("UpdateProcThreadAttribute: " + systemMessage(GetLastError()));
  }
  ~InheritedHandles() {
    if (attributes_) DeleteProcThreadAttributeList(attributes_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST attributes() const { return attributes_; }

 private:
  std::vector<HANDLE> listed_;  // the attribute points into it until the process is created
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes_ = nullptr;
};

// The quoting that CommandLineToArgvW and the C runtime undo: backslashes are literal except
// before a double quote, where each pair is one backslash and an odd one quotes the quote.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring result = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') ++i, ++backslashes;
    if (i == argument.size()) {
      result.append(backslashes * 2, L'\\');
      break;
    }
    result.append(argument[i] == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    result += argument[i];
  }
  return result + L"\"";
}

// The program's own word: CommandLineToArgvW reads it up to the next blank, or between two
// quotes with no escaping at all (a path holds no quote).
std::wstring programWord(const std::wstring& program) {
  return program.find_first_of(L" \t") == std::wstring::npos && !program.empty() ? program : L"\"" + program + L"\"";
}

HANDLE standardError() { return GetStdHandle(STD_ERROR_HANDLE); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

struct ChildProcess::System {
  Handle job;
  Handle process;
  Handle pipe[2];  // the read ends: standard output, standard error
  std::optional<ExitStatus> status;

  Handle& of(Stream stream) { return pipe[stream == Stream::Output ? 0 : 1]; }
  // Bytes there to read, or the end (a broken pipe); false when neither.
  bool ready(Stream stream) {
    const HANDLE handle = of(stream).value;
    if (!handle) return false;
    DWORD available = 0;
    return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
  }
};

int conventionalExitCode(const ExitStatus& status) { return status.code; }

std::string signalName(int number) {
  if (number == kCtrlC) return "Ctrl+C";
  if (number == kCtrlBreak) return "Ctrl+Break";
  if (number == kClosed) return "the console's closing";
  const auto status = static_cast<DWORD>(number);
  for (const auto& known : kStatusNames)
    if (known.status == status) return known.name;
  char text[32];
  std::snprintf(text, sizeof text, "status 0x%08lX", static_cast<unsigned long>(status));
  return text;
}

std::string terminationText(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "status 0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(number)));
  const std::string name = signalName(number);
  return name == text ? name : std::string(text) + " (" + name + ")";
}

std::string endingSignalsText() { return "Ctrl+C 130, Ctrl+Break 149, the console's closing 129"; }

std::string crashRowsText() {
  return "  NTSTATUS crashed: an exception ended the test; its status is the exit code\n"
         "           (0xC0000005, STATUS_ACCESS_VIOLATION, for a page fault)\n";
}

void takeOverSignals() {
  wakeEvent();
  SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
  // A crashing test ends with its status instead of waiting in an error dialog; its own
  // children inherit the mode.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Under wine the first process that needs a window starts the desktop process, which would
  // inherit that test's pipe ends and hold them open; started from here, it holds none.
  GetDesktopWindow();
}

int receivedEndingSignal() { return static_cast<int>(gEndingSignal); }

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : system_(std::make_unique<System>()) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  Pipe out, err;
  std::wstring commandLine = programWord(wide(argv[0]));
  for (std::size_t i = 1; i < argv.size(); ++i) commandLine += L" " + quoted(wide(argv[i]));

  // A job that ends all its processes when its last handle closes, with vkt-run's end too,
  // and lets no unhandled exception wait for a debugger or a dialog.
  system_->job.value = CreateJobObjectW(nullptr, nullptr);
  if (!system_->job.value) throw std::runtime_error("CreateJobObject: " + systemMessage(GetLastError()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (!SetInformationJobObject(system_->job.value, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    throw std::runtime_error("SetInformationJobObject: " + systemMessage(GetLastError()));

  Handle input;
  const HANDLE ourInput = GetStdHandle(STD_INPUT_HANDLE);
  if (ourInput && ourInput != INVALID_HANDLE_VALUE)
    DuplicateHandle(GetCurrentProcess(), ourInput, GetCurrentProcess(), &input.value, 0, TRUE, DUPLICATE_SAME_ACCESS);
  SetHandleInformation(out.write.value, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(err.write.value, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  const InheritedHandles inherited({input.value, out.write.value, err.write.value});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.value;
  startup.StartupInfo.hStdOutput = out.write.value;
  startup.StartupInfo.hStdError = err.write.value;
  startup.lpAttributeList = inherited.attributes();
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so nothing it starts can escape; a process group of its
  // own, so the console's Ctrl+C reaches vkt-run, which then ends the whole job.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                          EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, nullptr, &startup.StartupInfo, &info))
    throw std::runtime_error(argv[0] + ": " + systemMessage(GetLastError()));
  system_->process.value = info.hProcess;
  Handle thread(info.hThread);
  if (!AssignProcessToJobObject(system_->job.value, info.hProcess)) {
    const DWORD error = GetLastError();
    TerminateProcess(info.hProcess, kTerminatedStatus);
    WaitForSingleObject(info.hProcess, INFINITE);
    throw std::runtime_error(argv[0] + ": cannot be put in a job object: " + systemMessage(error));
  }
  ResumeThread(info.hThread);
  system_->pipe[0].value = out.read.value;
  out.read.value = nullptr;
  system_->pipe[1].value = err.read.value;
  err.read.value = nullptr;
}

ChildProcess::~ChildProcess() {
  close(Stream::Output);
  close(Stream::Error);
  if (system_->job.value) TerminateJobObject(system_->job.value, kTerminatedStatus);
  if (system_->process.value) WaitForSingleObject(system_->process.value, 5000);
}

std::size_t ChildProcess::read(Stream stream, char* buffer, std::size_t size) {
  Handle& pipe = system_->of(stream);
  if (!pipe.value) return 0;
  DWORD available = 0;
  if (!PeekNamedPipe(pipe.value, nullptr, 0, nullptr, &available, nullptr)) {
    // Every write end is closed: the stream has ended once what was written is read.
    close(stream);
    return 0;
  }
  if (available == 0) return 0;
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, available));
  if (!ReadFile(pipe.value, buffer, wanted, &got, nullptr)) {
    close(stream);
    return 0;
  }
  return got;
}

bool ChildProcess::isOpen(Stream stream) const { return system_->pipe[stream == Stream::Output ? 0 : 1].value != nullptr; }

void ChildProcess::close(Stream stream) { system_->of(stream).reset(); }

std::optional<ExitStatus> ChildProcess::poll() {
  if (system_->status) return system_->status;
  if (WaitForSingleObject(system_->process.value, 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(system_->process.value, &code);
  system_->status = ExitStatus{!isCrashStatus(code), static_cast<int>(code)};
  return system_->status;
}

void ChildProcess::endGroup() { killGroup(); }

void ChildProcess::killGroup() { TerminateJobObject(system_->job.value, kTerminatedStatus); }

bool ChildProcess::groupAlive() {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (QueryInformationJobObject(system_->job.value, JobObjectBasicAccountingInformation, &accounting,
                                sizeof accounting, nullptr))
    return accounting.ActiveProcesses > 0;
  return WaitForSingleObject(system_->process.value, 0) != WAIT_OBJECT_0;
}

// Pipes cannot be waited on: the wait looks at them every few milliseconds and sleeps between
// on the children's processes and the console's events. A read then takes only what a look
// found, so none blocks, and the bytes a test wrote before it ended are there when its end is
// seen.
std::vector<Readiness> waitForChildren(const std::vector<ChildProcess*>& children, std::chrono::milliseconds tick) {
  std::vector<HANDLE> handles = {wakeEvent()};
  for (ChildProcess* child : children)
    if (handles.size() < MAXIMUM_WAIT_OBJECTS && !child->system_->status) handles.push_back(child->system_->process.value);
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(tick.count());
  std::vector<Readiness> result(children.size());
  for (;;) {
    bool any = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
      result[i] = {children[i]->system_->ready(Stream::Output), children[i]->system_->ready(Stream::Error)};
      any = any || result[i].output || result[i].error;
    }
    const ULONGLONG now = GetTickCount64();
    if (any || now >= until) return result;
    const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(kPipeLookMilliseconds, until - now));
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, slice);
    // A failed wait would fail again at once on every turn of the loop.
    if (woke == WAIT_FAILED) throw std::runtime_error("WaitForMultipleObjects: " + systemMessage(GetLastError()));
    if (woke != WAIT_TIMEOUT) return result;
  }
}

std::optional<std::string> searchedProgram(const std::string& name) {
  const std::wstring wideName = wide(name);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        SearchPathW(nullptr, wideName.c_str(), L".exe", static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < path.size()) return narrow(path.data(), length);
    path.resize(length);
  }
}

std::optional<std::string> symlinkTarget(const std::string&) { return std::nullopt; }

std::optional<std::string> systemCodePage() { return std::to_string(GetACP()); }

namespace {

// The console of a standard handle, switched to escape sequences where it takes them; the mode
// it had before is given back at vkt-run's end.
template <DWORD kStandardHandle>
Terminal consoleTerminal() {
  const HANDLE handle = GetStdHandle(kStandardHandle);
  DWORD mode = 0;
  if (!handle || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return Terminal::None;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return Terminal::Escapes;
  // Consoles before Windows 10 refuse the mode; they get the plain line.
  if (!SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return Terminal::PlainLine;
  static DWORD original = mode;
  original = mode;
  std::atexit([] { SetConsoleMode(GetStdHandle(kStandardHandle), original); });
  return Terminal::Escapes;
}

}  // namespace

Terminal standardErrorTerminal() { return consoleTerminal<STD_ERROR_HANDLE>(); }

Terminal standardOutputTerminal() { return consoleTerminal<STD_OUTPUT_HANDLE>(); }

std::size_t standardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(standardError(), &info)) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 1) return static_cast<std::size_t>(width);
  }
  return 80;
}

std::size_t standardErrorLines() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(standardError(), &info)) {
    const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (height > 0) return static_cast<std::size_t>(height);
  }
  return 24;
}

struct StandardStream::System {
  HANDLE handle;
  bool console;
  std::string pending;  // the start of a UTF-8 sequence whose rest a console has not had yet
};

StandardStream::StandardStream(Stream stream) : system_(std::make_unique<System>()) {
  system_->handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  system_->console = isConsole(system_->handle);
}

StandardStream::~StandardStream() = default;

std::string StandardStream::write(std::string_view bytes, bool text) {
  if (text && system_->console) {
    system_->pending.append(bytes);
    const std::u16string units = takeCompleteUtf8(system_->pending);
    for (std::size_t written = 0; written < units.size();) {
      DWORD n = 0;
      if (!WriteConsoleW(system_->handle, units.data() + written, static_cast<DWORD>(units.size() - written), &n,
                         nullptr))
        return systemMessage(GetLastError());
      if (n == 0) return "the console took no character";
      written += n;
    }
    return "";
  }
  while (!bytes.empty()) {
    DWORD done = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(system_->handle, bytes.data(), chunk, &done, nullptr)) return systemMessage(GetLastError());
    if (done == 0) return "no byte was written";
    bytes.remove_prefix(done);
  }
  return "";
}

// Pipes tell nothing of what they are; two consoles, or the same file, are one.
bool standardStreamsShareAFile() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (out == err || (isConsole(out) && isConsole(err))) return true;
  BY_HANDLE_FILE_INFORMATION outFile{}, errFile{};
  return GetFileInformationByHandle(out, &outFile) && GetFileInformationByHandle(err, &errFile) &&
         outFile.dwVolumeSerialNumber == errFile.dwVolumeSerialNumber &&
         outFile.nFileIndexHigh == errFile.nFileIndexHigh && outFile.nFileIndexLow == errFile.nFileIndexLow;
}

const char* recordPlatform() { return "windows"; }

std::string hostName() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return {};
  return std::string(name, size);
}

std::tm utcCalendar(std::time_t seconds) {
  std::tm utc{};
  gmtime_s(&utc, &seconds);
  return utc;
}

// The statuses the loader ends a process with before its own code runs.
struct LoadStatus { DWORD status; const char* reason; };
const LoadStatus kLoadStatuses[] = {
    {0xC0000135, "a DLL it needs was not found"},
    {0xC0000139, "a function it needs is missing from a DLL"},
    {0xC000007B, "it or a DLL it needs is no image for this system (32- and 64-bit mixed, or damaged)"},
    {0xC0000142, "a DLL it needs failed to initialise"},
};

std::optional<std::string> loadFailure(const std::vector<std::string>&, const ExitStatus& status, std::string_view) {
  if (status.exited) return std::nullopt;
  for (const auto& known : kLoadStatuses)
    if (known.status == static_cast<DWORD>(status.code)) return known.reason + (" (" + signalName(status.code) + ")");
  return std::nullopt;
}
void blockSignalsInThisThread() {}

}  // namespace vkt::tools
