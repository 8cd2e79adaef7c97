#pragma once

#include <string>
#include <vector>

namespace vkt::test {

// The live processes (zombies left out) whose command line holds the marker, each as its
// process id and its command line with blanks between the words.
std::vector<std::string> processesWithMarker(const std::string& marker);

}  // namespace vkt::test
