#pragma once

#include <string>

namespace vkt::test {

// The usage block that -help writes for a program whose catalog holds these test names
// (space-separated), up to and with its empty line; a subtest's arguments follow it.
inline std::string usageText(const std::string& program, const std::string& testNames) {
  return "Usage:\n"
         "\n" +
         program + " [<parameter>]*\n"
         "Where parameter is one of the following:\n"
         "-subtest=<testname> Name of the test (" + testNames + ")\n"
         "-version=true|false Default is false\n"
         "-help=true|false Default is false\n"
         "-description=true|false Default is false\n"
         "-locale=<locale> Default is en_US\n"
         "-debug=true|false Default is false\n"
         "-catalog=true|false Print XML description of diagnostic / test - Default is false\n"
         "\n";
}

}  // namespace vkt::test
