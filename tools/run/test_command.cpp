/*
 * Turns text into command words and back, and settles the path a program is started by: the PATH
 * search comes first, so the symlink check sees its result.
 */
#include "tools/run/test_command.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "catalog/diagnostic_catalog.h"
#include "tools/platform/run_system.h"

namespace vkt::tools {
namespace {

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

}  // namespace

std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string word; stream >> word;) result.push_back(word);
  return result;
}

std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const auto& word : list) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::string resolveProgram(const std::string& given, std::string& note) {
  std::string path = given;
  // Only a bare name equals its own filename: "prog" is searched for, "./prog" is not.
  if (std::filesystem::u8path(given).filename().u8string() == given) {
    if (auto found = searchedProgram(given)) {
      path = *found;
      note = "found through PATH";
    }
  }
  // A catalog beside the link wins, so the target is taken only when it alone has one.
  if (auto target = symlinkTarget(path); target && !isFile(catalogPathFor(path)) && isFile(catalogPathFor(*target))) {
    note = (note.empty() ? "" : note + ", ") + "the target of the symlink " + path;
    path = *target;
  }
  return path;
}

}  // namespace vkt::tools
