#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/diagnostic_catalog.h"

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

}  // namespace vkt::tools
