#include "localization/translated_output.h"

namespace vkt::localization {

std::optional<std::string> translatedHead(std::int32_t, std::uint32_t, std::string_view) {
  return std::nullopt;
}

}  // namespace vkt::localization
