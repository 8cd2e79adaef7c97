#pragma once

#include <string>

namespace vkt::test {

// A UTF-8 text as the test runner must put it on a child's command line: it starts children
// with the narrow API, whose text Windows reads in the ANSI code page (pinned to 1252 under
// wine); POSIX passes the bytes.
std::string commandLineText(const std::string& utf8);

}  // namespace vkt::test
