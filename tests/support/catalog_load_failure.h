#pragma once

#include <string>

#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"

namespace vkt::test {

// The message of the failure that loading the catalog file raises; "(loaded: NAME VERSION)"
// when it loads.
inline std::string loadFailure(const std::string& path) {
  DiagnosticCatalog catalog;
  try {
    catalog.loadFromXMLFile(path);
  } catch (const DiagnosticCatalogParseError& failure) {
    return failure.what();
  }
  return "(loaded: " + catalog.name + " " + catalog.version + ")";
}

}  // namespace vkt::test
