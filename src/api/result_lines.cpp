#include "api/result_lines.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "api/line_buffer.h"
#include "localization/translated_output.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

constexpr std::array<std::string_view, 15> kCategoryNames = {
    "Unknown",  "Other",        "Results",       "Subtests",    "Actions",
    "Warnings", "Status",       "DeviceErrors",  "ServiceErrors", "SettingData",
    "Statistics", "HardwareConfiguration", "SoftwareConfiguration", "References", "Debug",
};

template <typename Line>
void appendQuoted(Line& line, std::string_view text) {
  line += '"';
  line += text;
  line += '"';
}

template <typename Line, typename Number>
void appendNumber(Line& line, Number value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line.append(digits, static_cast<size_t>(end - digits));
}

template <typename Line>
void appendPlainHead(Line& line, std::int32_t category, std::uint32_t messageNumber,
                     std::string_view parameter) {
  appendNumber(line, category);
  line += ' ';
  appendNumber(line, messageNumber);
  line += ' ';
  appendQuoted(line, parameter);
  line += ' ';
}

constexpr std::string_view kLogMessageWord = "LogMessage ";

}  // namespace

std::string_view categoryName(std::int32_t category) {
  const auto index = static_cast<std::uint32_t>(category);
  return index < kCategoryNames.size() ? kCategoryNames[index] : std::string_view("Invalid");
}

std::string plainLogMessageHead(std::int32_t category, std::uint32_t messageNumber,
                                std::string_view parameter) {
  std::string head;
  appendPlainHead(head, category, messageNumber, parameter);
  return head;
}

void writeLogMessage(std::int32_t category, std::uint32_t messageNumber, std::string_view parameter,
                     std::string_view secondText, std::string_view thirdText) {
  LineBuffer line;
  line += kLogMessageWord;
  if (!localization::appendTranslatedHead(line, category, messageNumber, parameter)) {
    appendPlainHead(line, category, messageNumber, parameter);
  }
  appendQuoted(line, secondText);
  line += ' ';
  appendQuoted(line, thirdText);
  line += '\n';
  platform::writeStandardOutput(line.view());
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
