/*
 * Turns the names of runs into file names that are valid and distinct within one folder, and
 * manages the pair of files written for each run. A name is first cleaned, then reserved together
 * with its ".end" companion, and the resulting path is the key under which both streams are opened
 * and later closed. A failed open or close clears a shared flag that is not set again, so one bad
 * file marks the whole folder's output.
 */
#include "tools/run/output_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace vkt::tools {
namespace {

std::string folded(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 name devices on Windows, with any extension too.
bool isWindowsDeviceName(const std::string& name) {
  // Only the part before the first dot counts, less its trailing blanks: "NUL .txt" gives "nul"
  // and is a device name, "com10" is not.
  std::string stem = folded(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '0' &&
         stem[3] <= '9';
}

// The name cut at `bytes` without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // Steps back while the first byte left out is a continuation byte: with a two-byte character at
  // 199 and 200 and a limit of 200, the cut falls at 199.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string outputFileName(const std::string& runName) {
  // Cut first, so that a dot or blank the cut leaves at the end is still replaced below.
  std::string name = cutUtf8(runName, kMaxOutputNameBytes);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
  }
  if (name.empty()) return "_";
  if (name.front() == '.') name.front() = '_';
  if (name.back() == '.' || name.back() == ' ') name.back() = '_';
  if (isWindowsDeviceName(name)) name.insert(0, "_");
  return name;
}

bool OutputDir::make(std::string& problem) const {
  std::error_code error;
  const auto folder = std::filesystem::u8path(folder_);
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
    problem = "cannot make the output folder " + folder_ + ": a file of that name is there";
    return false;
  }
  std::filesystem::create_directories(folder, error);
  if (!error) return true;
  problem = "cannot make the output folder " + folder_ + ": " + error.message();
  return false;
}

std::string OutputDir::take(const std::string& runName) {
  const std::string base = outputFileName(runName);
  std::string name = base;
  // The end record's name is taken too: a run named "a.end" must not write over a's.
  for (std::size_t number = 2; taken_.count(folded(name)) || taken_.count(folded(name + ".end")); ++number)
    name = base + "~" + std::to_string(number);
  taken_.insert(folded(name));
  taken_.insert(folded(name + ".end"));
  return (std::filesystem::u8path(folder_) / std::filesystem::u8path(name)).u8string();
}

void OutputDir::open(const std::string& path, RunSinks& sinks) {
  // Map entries stay in place as others come and go, so the pointers given to the sinks hold until
  // close() erases this entry.
  Files& files = open_[path];
  for (auto [file, name] : {std::pair{&files.transcript, path}, std::pair{&files.end, path + ".end"}}) {
    file->open(std::filesystem::u8path(name), std::ios::binary | std::ios::trunc);
    if (*file) continue;
    std::cerr << "vkt-run: cannot write the output file " << name << ": " << std::strerror(errno) << "\n";
    good_ = false;
  }
  sinks.transcript = &files.transcript;
  sinks.endRecord = &files.end;
}

void OutputDir::close(const std::string& path) {
  const auto found = open_.find(path);
  if (found == open_.end()) return;
  for (auto [file, name] : {std::pair{&found->second.transcript, path}, std::pair{&found->second.end, path + ".end"}}) {
    if (!file->is_open()) continue;
    // Cleared so that the message cannot give the reason of an earlier, unrelated failure.
    errno = 0;
    const bool written = file->good() && file->rdbuf()->pubsync() == 0;
    file->close();
    if (written && !file->fail()) continue;
    std::cerr << "vkt-run: cannot write the output file " << name
              << (errno ? std::string(": ") + std::strerror(errno) : "") << "\n";
    good_ = false;
  }
  open_.erase(found);
}

}  // namespace vkt::tools
