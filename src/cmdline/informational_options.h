#pragma once

#include "cmdline/command_line_parameters.h"

namespace vkt {

// The answers to the informational options. Each builds its own catalog from the program
// path (a catalog that cannot be loaded throws DiagnosticCatalogParseError before anything
// is written) and writes its lines on standard output, each line with one write and a flush.
void printUsage(const CommandLineParameters& parameters);
void printDescription(const CommandLineParameters& parameters);
void printVersion(const CommandLineParameters& parameters);
void printCatalogXml(const CommandLineParameters& parameters);
void printDictionary(const CommandLineParameters& parameters);

}  // namespace vkt
