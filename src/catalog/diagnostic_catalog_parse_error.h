#pragma once

#include <stdexcept>
#include <string>

namespace vkt {

// A catalog that cannot be loaded; the message says which file and why.
class DiagnosticCatalogParseError : public std::runtime_error {
 public:
  explicit DiagnosticCatalogParseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vkt
