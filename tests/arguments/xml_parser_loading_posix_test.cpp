#include <gtest/gtest.h>

#include <string>

#include "driver_folder.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// The dynamic loader's own account of the files it opened, on standard error.
bool loadedLibxml2(const std::vector<std::string>& calls) {
  DriverFolder folder;
  folder.writeFile("probe.catalog.xml",
                   "<DIAGNOSTIC Name=\"d\" Version=\"1\" FileName=\"probe\">\n"
                   "  <TEST Name=\"s\" Description=\"\" FileName=\"probe\">\n"
                   "    <ARGUMENT Name=\"-n\" Description=\"\" Type=\"int\" Required=\"false\" Value=\"4\"/>\n"
                   "  </TEST>\n"
                   "</DIAGNOSTIC>\n");
  const auto run = folder.run(kTestParameters, calls, {{"LD_DEBUG", "files"}});
  EXPECT_EQ(run.exitCode, 0);
  return run.err.find("file=libxml2.so") != std::string::npos;
}

// libxml2, and libicu with it, are opened by the first catalog read: a test that calls no
// getter never reads the catalog.
TEST(XmlParserLoading, OnlyATestThatCallsAGetterLoadsTheXmlParser) {
  EXPECT_FALSE(loadedLibxml2({"string\tno getter", "end\t0"}));
  EXPECT_TRUE(loadedLibxml2({"get-integer\t-n", "end\t0"}));
}

}  // namespace
}  // namespace vkt::test
