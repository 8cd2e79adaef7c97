/*
 * Opens a run's report and transcript files up front and, at the end, flushes and closes them so
 * that a failed write is told. open() truncates each file and points a report's stream at it or at
 * standard output; close() needs the same options, since its messages name the paths. A helper
 * picks where a report's spool file goes.
 */
#include "tools/run/report_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

namespace vkt::tools {

bool Reports::open(const Options& options) {
  const auto openOne = [](std::ofstream& file, const std::string& path, const char* what) {
    file.open(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    if (file) return true;
    std::cerr << "vkt-run: cannot write the " << what << " file " << path << ": " << std::strerror(errno) << "\n";
    return false;
  };
  // An empty path leaves `out` null. For a file, `out` points at this object's own member, so a
  // Reports must not be moved once opened.
  const auto openReport = [&](std::ofstream& file, std::ostream*& out, const std::string& path, const char* what) {
    if (path == "-") {
      out = &std::cout;
      summaryOut = &std::cerr;
    } else if (!path.empty()) {
      if (!openOne(file, path, what)) return false;
      out = &file;
    }
    return true;
  };
  // Stops at the first failure: files opened before it are already truncated, later ones
  // untouched.
  if (!openReport(json, jsonOut, options.jsonPath, "JSON") || !openReport(junit, junitOut, options.junitPath, "JUnit") ||
      !openReport(tap, tapOut, options.tapPath, "TAP") || !openReport(html, htmlOut, options.htmlPath, "HTML"))
    return false;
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
    // A retry that succeeds does not clear the stream's earlier error state, so that failure is
    // still told.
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
  check(tap, options.tapPath, "TAP");
  check(html, options.htmlPath, "HTML");
  check(transcript, options.transcriptPath, "transcript");
  check(end, endRecordPath, "end record");
  return good;
}

// `a.xml` gives `a.xml.spool`; for `-`, the random number makes a clash between runs in the shared
// folder unlikely.
std::string spoolPathFor(const std::string& reportPath, const std::string& kind) {
  if (reportPath != "-") return reportPath + ".spool";
  const auto name = "vkt-run-" + std::to_string(std::random_device{}()) + "." + kind + ".spool";
  return (std::filesystem::temp_directory_path() / name).u8string();
}

}  // namespace vkt::tools
