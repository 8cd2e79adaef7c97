#include "tools/run/report_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace vkt::tools {

bool Reports::open(const Options& options) {
  const auto openOne = [](std::ofstream& file, const std::string& path, const char* what) {
    file.open(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    if (file) return true;
    std::cerr << "vkt-run: cannot write the " << what << " file " << path << ": " << std::strerror(errno) << "\n";
    return false;
  };
  if (options.jsonPath == "-") {
    jsonOut = &std::cout;
  } else if (!options.jsonPath.empty()) {
    if (!openOne(json, options.jsonPath, "JSON")) return false;
    jsonOut = &json;
  }
  if (!options.junitPath.empty() && !openOne(junit, options.junitPath, "JUnit")) return false;
  if (!options.transcriptPath.empty()) {
    endRecordPath = options.transcriptPath + ".end";
    if (!openOne(transcript, options.transcriptPath, "transcript") || !openOne(end, endRecordPath, "end record"))
      return false;
  }
  return true;
}

bool Reports::close(const Options& options) {
  bool good = true;
  const auto check = [&good](std::ofstream& file, const std::string& path, const char* what) {
    if (!file.is_open()) return;
    // A stream that failed earlier writes nothing more: its buffer is tried once more, so
    // that the reason is that of the failing write.
    errno = 0;
    const bool synced = file.rdbuf()->pubsync() == 0;
    const bool written = file.good() && synced;
    file.close();
    if (!written || file.fail()) {
      std::cerr << "vkt-run: cannot write the " << what << " file " << path
                << (errno ? std::string(": ") + std::strerror(errno) : "") << "\n";
      good = false;
    }
  };
  check(json, options.jsonPath, "JSON");
  check(junit, options.junitPath, "JUnit");
  check(transcript, options.transcriptPath, "transcript");
  check(end, endRecordPath, "end record");
  return good;
}

}  // namespace vkt::tools
