#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/diagnostic_catalog.h"
#include "tools/run/run_report.h"

namespace vkt::tools {

// Reads what a test executable answers to -catalog=true into the catalog. The answer is one
// element per line with its attributes in a fixed order, and nothing in it is escaped, so it
// is read by that order rather than as XML: a value ends where the next attribute of the
// order begins. False when no DIAGNOSTIC line was found.
bool readCatalogAnswer(std::string_view answer, DiagnosticCatalog& catalog);

// Why a test of a suite cannot run with the given arguments: each argument that is required,
// has no default value and is not given. Empty when it can run.
std::string missingRequiredArguments(const DiagnosticCatalog& catalog, const DiagnosticTest& test,
                                     const std::vector<std::string>& arguments);

// --check-args: the library's check of the test's arguments (without the program path), its
// findings kept in the record and told on standard error, each line after the prefix
// ("vkt-run: ", or "vkt-run: NAME: " for a test of a suite).
void checkArgumentsOf(const DiagnosticCatalog& catalog, const std::vector<std::string>& arguments, RunRecord& record,
                      const std::string& prefix);

}  // namespace vkt::tools
