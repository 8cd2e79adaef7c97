#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"
#include "cmdline/command_line_parameters.h"

namespace vkt {

// The printers of the informational options. Each builds its own catalog from the program
// path (a catalog that cannot be loaded throws DiagnosticCatalogParseError before anything
// is written) and writes its lines on standard output, each line with one write and a flush.
void printUsage(const CommandLineParameters& parameters);
void printDescription(const CommandLineParameters& parameters);
void printVersion(const CommandLineParameters& parameters);
void printCatalogXml(const CommandLineParameters& parameters);
void printDictionary(const CommandLineParameters& parameters);

// What the printers write, given a loaded catalog. A subtest of nullopt means "-subtest"
// was not given.
void writeUsage(std::ostream& out, const DiagnosticCatalog& catalog, const std::string& programName,
                const std::optional<std::string>& subtest);
void writeDescription(std::ostream& out, const DiagnosticCatalog& catalog, const std::string& subtest);
void writeVersion(std::ostream& out, const std::string& version);

// The version's comma-separated pieces: empty pieces count, except an empty last one.
std::vector<std::string> splitVersion(const std::string& version);

}  // namespace vkt
