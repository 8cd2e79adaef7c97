/*
 * Hands out a report line by line, each parsed as a JSON object. The constructor opens the file or
 * throws; each line that next reads moves on the count that where puts into messages. A broken
 * last line without a line end closes the reading quietly, unless it is the first line.
 */
#include "tools/run/report_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/run/run_report.h"

namespace vkt::tools {

ReportReader::ReportReader(std::string path) : path_(std::move(path)) {
  // Cleared first, so that the reason shown cannot be a stale one from an earlier call; when errno
  // stays 0, the message goes without a reason.
  errno = 0;
  in_.open(std::filesystem::u8path(path_), std::ios::binary);
  if (!in_ || std::filesystem::is_directory(std::filesystem::u8path(path_)))
    throw ReportError(path_ + ": cannot read the report" + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

std::string ReportReader::where(const std::string& text) const {
  return path_ + ":" + std::to_string(line_) + ": " + text;
}

std::optional<nlohmann::json> ReportReader::next() {
  std::string text;
  if (!std::getline(in_, text)) {
    if (line_ == 0) throw ReportError(path_ + ":1: not a vkt-run report (the file is empty)");
    return std::nullopt;
  }
  ++line_;
  // getline reaches the end of the file only when no line end stopped it, so eof here means the
  // line was unterminated.
  const bool terminated = !in_.eof();
  if (!terminated) unterminatedLine_ = line_;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  auto record = nlohmann::json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    if (!terminated && line_ > 1) {
      lastLineLeftOut_ = true;
      return std::nullopt;
    }
    throw ReportError(where(line_ == 1 ? "not a vkt-run report (not a JSON Lines record)"
                                       : "not a JSON Lines record"));
  }
  // The first record names the report's form; any later one that names it too must agree.
  const auto format = record.find("reportFormat");
  if (format == record.end() || !format->is_number_unsigned()) {
    if (line_ == 1 || format != record.end()) throw ReportError(where("not a vkt-run report (no reportFormat)"));
  } else if (format->get<std::uint64_t>() > static_cast<std::uint64_t>(kReportFormat)) {
    throw ReportError(where("reportFormat " + format->dump() + " is newer than this vkt-run reads (" +
                            std::to_string(kReportFormat) + ")"));
  }
  return record;
}

}  // namespace vkt::tools
