/*
 * Loads a file into memory in binary mode, so line ends arrive unchanged.
 */
#include "tools/common/whole_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vkt::tools {

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file still yields an empty string, not nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace vkt::tools
