/*
 * Takes a snapshot of the running processes and searches the command line of each for the marker.
 * commandLineOf copies that line out of the other process by following pointers step by step; a
 * failure at any step gives an empty text, which a non-empty marker cannot match.
 */
#include "platform/windows_include.h"
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "process_scan.h"

namespace vkt::test {
namespace {

// The command line lies in the process's parameters block, which its PEB points to; read with
// ReadProcessMemory, as on every Windows version and under wine.
struct CountedUnicode {
  // Counted in bytes, not characters: a four-letter line has length 8, hence the division by two
  // when the buffer is sized.
  USHORT length;
  USHORT maximumLength;
  wchar_t* buffer;
};
struct BasicInformation {
  void* reserved1;
  char* pebBaseAddress;
  void* reserved2[2];
  ULONG_PTR uniqueProcessId;
  void* reserved3;
};
using QueryProcess = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
// Where the PEB keeps its parameters block, and where that keeps the command line.
constexpr std::size_t kParametersInPeb = sizeof(void*) == 8 ? 0x20 : 0x10;
constexpr std::size_t kCommandLineInParameters = sizeof(void*) == 8 ? 0x70 : 0x40;

template <typename T>
bool readFrom(HANDLE process, const void* address, T& value) {
  // A partial copy counts as failure, so value is used only when it was filled whole.
  SIZE_T got = 0;
  return ReadProcessMemory(process, address, &value, sizeof value, &got) && got == sizeof value;
}

std::string commandLineOf(DWORD pid) {
  static const auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process || !query) return "";
  std::string text;
  BasicInformation basic{};
  char* parameters = nullptr;
  CountedUnicode line{};
  // The order matters: each read needs the address that the step before it delivered, and && stops
  // at the first failure.
  if (query(process, 0, &basic, sizeof basic, nullptr) >= 0 &&
      readFrom(process, basic.pebBaseAddress + kParametersInPeb, parameters) &&
      readFrom(process, parameters + kCommandLineInParameters, line)) {
    std::wstring wide(line.length / 2, L'\0');
    SIZE_T got = 0;
    if (ReadProcessMemory(process, line.buffer, wide.data(), line.length, &got))
      for (wchar_t c : wide) text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  CloseHandle(process);
  return text;
}

}  // namespace

std::vector<std::string> processesWithMarker(const std::string& marker) {
  std::vector<std::string> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const std::string line = commandLineOf(entry.th32ProcessID);
    if (line.find(marker) != std::string::npos) found.push_back(std::to_string(entry.th32ProcessID) + ": " + line);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace vkt::test
