#include "catalog/catalog_writers.h"

#include "catalog/catalog_text.h"

namespace vkt {

std::vector<std::string> splitVersion(const std::string& version) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // For "1,2,," the pieces are "1", "2" and "": after the last comma start equals the size, so the
  // loop ends without adding another. An empty version gives no pieces.
  while (start < version.size()) {
    const auto comma = version.find(',', start);
    if (comma == std::string::npos) {
      pieces.push_back(version.substr(start));
      break;
    }
    pieces.push_back(version.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

void writeVersion(std::string& out, const std::string& version) {
  const auto pieces = splitVersion(version);
  if (pieces.size() == 4) {
    writeLine(out, "Version: " + pieces[0] + ", " + pieces[1]);
    writeLine(out, "   (vkt: " + pieces[2] + ")");
    writeLine(out, "   (ms : " + pieces[3] + ")");
  } else {
    writeLine(out, "Version: " + version);
  }
}

void writeUsage(std::string& out, const DiagnosticCatalog& catalog, const std::string& programName,
                const std::optional<std::string>& subtest) {
  writeLine(out, "Usage:");
  writeLine(out, "");
  writeLine(out, programName + " [<parameter>]*");
  writeLine(out, "Where parameter is one of the following:");
  writeLine(out, "-subtest=<testname> Name of the test (" + catalog.testNames() + ")");
  writeLine(out, "-version=true|false Default is false");
  writeLine(out, "-help=true|false Default is false");
  writeLine(out, "-description=true|false Default is false");
  writeLine(out, "-locale=<locale> Default is en_US");
  writeLine(out, "-debug=true|false Default is false");
  writeLine(out, "-catalog=true|false Print XML description of diagnostic / test - Default is false");
  writeLine(out, "");
  if (subtest) catalog.describeTestArguments(out, *subtest);
}

void writeDescription(std::string& out, const DiagnosticCatalog& catalog, const std::string& subtest) {
  if (const DiagnosticTest* test = catalog.findTest(subtest)) {
    writeLine(out, test->description);
  } else {
    writeLine(out, subtest + " not found.");
  }
}

}  // namespace vkt
