/*
 * Walks the all-digit entries of /proc, skips those whose stat is unreadable or shows state Z, and
 * searches the command line after turning its NUL separators into blanks.
 */
#include <dirent.h>

#include <fstream>
#include <sstream>

#include "process_scan.h"

namespace vkt::test {

std::vector<std::string> processesWithMarker(const std::string& marker) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(status, stat);
    // The process name stands in parentheses and may itself hold ')', so only the last one surely
    // ends it; the state letter follows after one blank.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
    std::ostringstream bytes;
    bytes << cmdline.rdbuf();
    std::string words = bytes.str();
    for (char& c : words)
      if (c == '\0') c = ' ';
    if (words.find(marker) != std::string::npos) found.push_back(pid + ": " + words);
  }
  closedir(proc);
  return found;
}

}  // namespace vkt::test
