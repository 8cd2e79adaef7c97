#include "cmdline/informational_options.h"

#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog_writers.h"
#include "catalog/diagnostic_catalog.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

// Hands the printed text to standard output one line at a time, each with its own flush,
// as a reader of the stream expects them.
void writeToStandardOutput(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto lineEnd = rest.find('\n');
    const auto length = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
    platform::writeStandardOutput(rest.substr(0, length));
    rest.remove_prefix(length);
  }
}

}  // namespace

void printUsage(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::string out;
  writeUsage(out, catalog, parameters.programName(), parameters.find("-subtest"));
  writeToStandardOutput(out);
}

void printDescription(const CommandLineParameters& parameters) {
  // Without "-subtest" there is nothing to describe, and the catalog is not even read.
  const auto subtest = parameters.find("-subtest");
  if (!subtest) return;
  const DiagnosticCatalog catalog(parameters.programPath());
  std::string out;
  writeDescription(out, catalog, *subtest);
  writeToStandardOutput(out);
}

void printVersion(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::string out;
  writeVersion(out, catalog.version);
  writeToStandardOutput(out);
}

void printCatalogXml(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::string out;
  catalog.writeXml(out);
  writeToStandardOutput(out);
}

void printDictionary(const CommandLineParameters& parameters) {
  const DiagnosticCatalog catalog(parameters.programPath());
  std::string out;
  catalog.writeDictionary(out);
  writeToStandardOutput(out);
}

}  // namespace vkt
