#pragma once

#include <string>
#include <vector>

namespace vkt::test {

// Starts this program again with the arguments and leaves it running; false when it could not.
bool startHelper(const std::vector<std::string>& arguments);
// Standard output writes its bytes unchanged (no CR before a line feed on Windows).
void binaryStandardOutput();
// Ends the program as a page fault does, also where a sanitizer would catch a real one.
[[noreturn]] void crash();
// How many handles (descriptors) besides the standard three this process holds on a file whose
// path ends with `name`: what it inherited of the one that started it.
int handlesOnFile(const std::string& name);

}  // namespace vkt::test
