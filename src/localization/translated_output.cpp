#include "localization/translated_output.h"

namespace vkt::localization {

std::optional<std::string> translatedHead(std::int32_t, std::uint32_t, std::string_view) {
  return std::nullopt;
}

}  // namespace vkt::localization

#include "localization/activation.h"

namespace vkt::localization {

void activateLocalization(const std::string&, const std::string&) {}

}  // namespace vkt::localization
