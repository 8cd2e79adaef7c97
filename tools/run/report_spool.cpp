/*
 * Keeps the pieces of a report in a scratch file: add appends a piece and returns where it lies,
 * and copy later streams it to the report through a fixed buffer. One file stream serves both
 * ways, and reading_ tells which way it was last used.
 */
#include "tools/run/report_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vkt::tools {

ReportSpool::ReportSpool(std::string path, std::string what) : path_(std::move(path)), what_(std::move(what)) {}

ReportSpool::~ReportSpool() { remove(); }

bool ReportSpool::open(std::string& problem) {
  file_.open(std::filesystem::u8path(path_), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (file_) return true;
  problem = failure() + ": " + std::strerror(errno);
  return false;
}

std::optional<ReportSpool::Piece> ReportSpool::add(std::string_view text) {
  if (!file_.is_open() || !file_) return std::nullopt;
  // A file stream needs a seek between reading and writing, and after a copy the position lies
  // inside old pieces, so writing goes back to the end.
  if (reading_) {
    file_.seekp(0, std::ios::end);
    reading_ = false;
  }
  const Piece piece{file_.tellp(), text.size()};
  file_.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!file_) return std::nullopt;
  return piece;
}

bool ReportSpool::copy(const Piece& piece, std::ostream& out) {
  // Reading follows writing: what is still buffered must reach the file first.
  if (!reading_ && !file_.flush()) return false;
  reading_ = true;
  file_.seekg(piece.offset);
  char buffer[65536];
  for (std::size_t left = piece.length; left > 0 && file_;) {
    const std::size_t step = std::min(left, sizeof buffer);
    file_.read(buffer, static_cast<std::streamsize>(step));
    // A short read puts the stream in a failed state: the bytes that came are still passed on,
    // then the loop ends and copy returns false.
    out.write(buffer, file_.gcount());
    left -= static_cast<std::size_t>(file_.gcount());
  }
  return static_cast<bool>(file_);
}

bool ReportSpool::good() { return !file_.is_open() || static_cast<bool>(file_.flush()); }

void ReportSpool::remove() {
  if (!file_.is_open()) return;
  file_.close();
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::u8path(path_), ignored);
}

std::string ReportSpool::failure() const { return "cannot write the " + what_ + " spool file " + path_; }

}  // namespace vkt::tools
