/*
 * Prints what a diagnostic program tells about itself: usage, description, version, catalog XML
 * and dictionary. The print functions read the catalog through the program's path, collect the
 * complete text in a string stream and only then send it to standard output, so an exception on
 * the way leaves no half-printed text. The write functions do the formatting and take any stream.
 */
#include "catalog/catalog_printers.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include "catalog/catalog_text.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

// Hands the printed text to standard output one line at a time, each with its own flush,
// as a reader of the stream expects them.
void writeToStandardOutput(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto lineEnd = rest.find('\n');
    // The newline belongs to its line, and a last line without one goes out as it is: "a\nb" gives
    // "a\n" and "b". A length is at least 1, so the loop ends.
    const auto length = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
    platform::writeStandardOutput(rest.substr(0, length));
    rest.remove_prefix(length);
  }
}

// Turns the exception for a missing "-subtest" into an empty result; other exceptions pass
// through.
std::optional<std::string> subtestOf(const CommandLineParameters& parameters) {
  try {
    return parameters.getRequired("-subtest");
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace

// Splits at commas and keeps blanks. Empty pieces in the middle stay, but a trailing comma adds
// none: "1,,2," gives "1", "" and "2". An empty version gives no pieces.
std::vector<std::string> splitVersion(const std::string& version) {
  std::vector<std::string> pieces;
  size_t start = 0;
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

void writeVersion(std::ostream& out, const std::string& version) {
  const auto pieces = splitVersion(version);
  // Only exactly four pieces are spread over three lines: "1,2,3,4" prints 1 and 2 together, then
  // 3 and 4 on their own. With any other number the text is printed unsplit.
  if (pieces.size() == 4) {
    writeLine(out, "Version: " + pieces[0] + ", " + pieces[1]);
    writeLine(out, "   (vkt: " + pieces[2] + ")");
    writeLine(out, "   (ms : " + pieces[3] + ")");
  } else {
    writeLine(out, "Version: " + version);
  }
}

void writeUsage(std::ostream& out, const DiagnosticCatalog& catalog, const std::string& programName,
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
  // Without a subtest the usage ends at the blank line above.
  if (subtest) catalog.describeTestArguments(out, *subtest);
}

void writeDescription(std::ostream& out, const DiagnosticCatalog& catalog, const std::string& subtest) {
  // A null result means that the catalog has no such test; the name asked for is then reported in
  // the output instead of raising an error.
  if (const DiagnosticTest* test = catalog.findTest(subtest)) {
    writeLine(out, test->description);
  } else {
    writeLine(out, subtest + " not found.");
  }
}

void printUsage(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::ostringstream out;
  // A missing "-subtest" is no obstacle here: it only drops the test's own arguments.
  writeUsage(out, catalog, parameters.programName(), subtestOf(parameters));
  writeToStandardOutput(out.str());
}

void printDescription(const CommandLineParameters& parameters) {
  // Without "-subtest" there is nothing to describe, and the catalog is not even read.
  const auto subtest = subtestOf(parameters);
  if (!subtest) return;
  const DiagnosticCatalog catalog(parameters.programPath());
  std::ostringstream out;
  writeDescription(out, catalog, *subtest);
  writeToStandardOutput(out.str());
}

void printVersion(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::ostringstream out;
  writeVersion(out, catalog.version);
  writeToStandardOutput(out.str());
}

void printCatalogXml(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::ostringstream out;
  catalog.writeXml(out);
  writeToStandardOutput(out.str());
}

void printDictionary(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::ostringstream out;
  catalog.writeDictionary(out);
  writeToStandardOutput(out.str());
}

}  // namespace vkt
