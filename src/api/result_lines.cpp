#include "api/result_lines.h"

#include <array>
#include <cstdlib>

#include "localization/translated_output.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

constexpr std::array<std::string_view, 15> kCategoryNames = {
    "Unknown",  "Other",        "Results",       "Subtests",    "Actions",
    "Warnings", "Status",       "DeviceErrors",  "ServiceErrors", "SettingData",
    "Statistics", "HardwareConfiguration", "SoftwareConfiguration", "References", "Debug",
};

void appendQuoted(std::string& line, std::string_view text) {
  line += '"';
  line += text;
  line += '"';
}

}  // namespace

std::string_view categoryName(std::int32_t category) {
  const auto index = static_cast<std::uint32_t>(category);
  return index < kCategoryNames.size() ? kCategoryNames[index] : std::string_view("Invalid");
}

std::string plainLogMessageHead(std::int32_t category, std::uint32_t messageNumber,
                                std::string_view parameter) {
  std::string head = std::to_string(category);
  head += ' ';
  head += std::to_string(messageNumber);
  head += ' ';
  appendQuoted(head, parameter);
  head += ' ';
  return head;
}

void writeLogMessage(std::int32_t category, std::uint32_t messageNumber, std::string_view parameter,
                     std::string_view secondText, std::string_view thirdText) {
  std::string line = "LogMessage ";
  if (auto translated = localization::translatedHead(category, messageNumber, parameter)) {
    line += *translated;
  } else {
    line += plainLogMessageHead(category, messageNumber, parameter);
  }
  appendQuoted(line, secondText);
  line += ' ';
  appendQuoted(line, thirdText);
  line += '\n';
  platform::writeStandardOutput(line);
}

void writeTestFailed(std::uint32_t code, std::string_view text) {
  std::string line = "TestFailed ";
  line += std::to_string(code & 0xFFFFu);
  line += ' ';
  appendQuoted(line, text);
  line += '\n';
  platform::writeStandardOutput(line);
}

void endTest(int exitCode) {
  platform::writeStandardOutput("EndOfTest\n");
  std::exit(exitCode);
}

}  // namespace vkt
