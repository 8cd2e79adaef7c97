#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"

namespace vkt {

// What the informational options write, given a loaded catalog; nothing here knows the
// command line. A subtest of nullopt means "-subtest" was not given.
void writeUsage(std::string& out, const DiagnosticCatalog& catalog, const std::string& programName,
                const std::optional<std::string>& subtest);
void writeDescription(std::string& out, const DiagnosticCatalog& catalog, const std::string& subtest);
void writeVersion(std::string& out, const std::string& version);

// The version's comma-separated pieces: empty pieces count, except an empty last one.
std::vector<std::string> splitVersion(const std::string& version);

}  // namespace vkt
