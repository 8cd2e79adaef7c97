#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace vkt::platform {

// The platform operations that can fail, called only through this table so that a test can
// put a failing one in its place and watch the library take its failure path (fault
// injection, after SQLite's replaceable system calls). Each entry starts as the platform's
// own operation below. Only tests change entries, while nothing else runs in the library.
struct SystemCalls {
  // The installation folder from the machine-wide setting; nothing when absent or unreadable.
  std::optional<std::filesystem::path> (*readInstallPath)();
  // Opens a regular file to read its bytes unchanged, shared; null, with errno set, when it
  // cannot be opened or is no regular file (errno kNotARegularFile or EISDIR then).
  std::FILE* (*openFile)(const std::filesystem::path& path);
  // Reads up to size bytes: the count read (fewer only at the end of the file, 0 there), or
  // -1 after a read error, with errno saying which.
  std::ptrdiff_t (*readFile)(char* buffer, std::size_t size, std::FILE* file);
  // Creates the XML parser's document for the calling thread (an IXMLDOMDocument on Windows,
  // a libxml2 parser context elsewhere) into *document; returns 0, or the parser's failure
  // status with *document left null.
  long (*createXmlDocument)(void** document);
  // Ends the process with the exit code, running its exit handlers (exit()); it does not
  // return. Reached only by the one call that takes the process's end.
  void (*endProcess)(int exitCode);
};

SystemCalls& systemCalls();

// The defaults: the platform's own operations, the table's first entries; each lives beside
// the service that uses it.
std::optional<std::filesystem::path> defaultReadInstallPath();
std::FILE* defaultOpenFile(const std::filesystem::path& path);
std::ptrdiff_t defaultReadFile(char* buffer, std::size_t size, std::FILE* file);
long defaultCreateXmlDocument(void** document);
void defaultEndProcess(int exitCode);

}  // namespace vkt::platform
