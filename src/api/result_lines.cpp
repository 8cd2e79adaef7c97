/*
 * Builds the output lines of a test run in memory and hands each finished line to the platform's
 * standard output in one call. A LogMessage line is a fixed word, a head and a tail of two quoted
 * texts. The head comes from the localization code or, when that declines, from the plain builder,
 * which also serves callers who want the plain head alone.
 */
#include "api/result_lines.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "api/line_buffer.h"
#include "localization/translated_output.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

// The index is the numeric value of MessageCategory, so the order must follow that enum. A name
// left out would not fail to compile; it would leave an empty text at the end.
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

// An empty text may have no data at all, and memcpy must not be handed a null pointer.
char* put(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes text.size() + 2 bytes, which the caller's extend must have counted.
char* putQuoted(char* out, std::string_view text) {
  *out++ = '"';
  out = put(out, text);
  *out++ = '"';
  return out;
}

// The pieces of a line are sized first and copied in one pass: at the rate lines can be
// written, every check and call per piece shows in the lines per second.
void appendPlainHead(LineBuffer& line, std::int32_t category, std::uint32_t messageNumber,
                     std::string_view parameter) {
  // The longest value, -2147483648, takes 11 characters, so to_chars has room for every number and
  // its error code needs no check.
  char categoryDigits[12];
  char numberDigits[12];
  const std::string_view categoryText(
      categoryDigits,
      static_cast<size_t>(std::to_chars(categoryDigits, categoryDigits + sizeof categoryDigits, category).ptr -
                          categoryDigits));
  const std::string_view numberText(
      numberDigits,
      static_cast<size_t>(std::to_chars(numberDigits, numberDigits + sizeof numberDigits, messageNumber).ptr -
                          numberDigits));
  // The 5 are two quotes and three spaces: category 2, number 17 and parameter ab give 1 + 2 + 2 +
  // 5 = 10 bytes. The sum must match the copies below exactly.
  char* out = line.extend(categoryText.size() + numberText.size() + parameter.size() + 5);
  out = put(out, categoryText);
  *out++ = ' ';
  out = put(out, numberText);
  *out++ = ' ';
  out = putQuoted(out, parameter);
  *out = ' ';
}

// The second and third texts, quoted, and the line end.
void appendTail(LineBuffer& line, std::string_view secondText, std::string_view thirdText) {
  // The 6 are four quotes, the space between the texts and the line end.
  char* out = line.extend(secondText.size() + thirdText.size() + 6);
  out = putQuoted(out, secondText);
  *out++ = ' ';
  out = putQuoted(out, thirdText);
  *out = '\n';
}

constexpr std::string_view kLogMessageWord = "LogMessage ";

}  // namespace

std::string_view categoryName(std::int32_t category) {
  // As unsigned, -1 becomes 4294967295, so the one comparison below refuses negative values too.
  const auto index = static_cast<std::uint32_t>(category);
  return index < kCategoryNames.size() ? kCategoryNames[index] : std::string_view("Invalid");
}

std::string plainLogMessageHead(std::int32_t category, std::uint32_t messageNumber,
                                std::string_view parameter) {
  LineBuffer head;
  appendPlainHead(head, category, messageNumber, parameter);
  return std::string(head.view());
}

void writeLogMessage(std::int32_t category, std::uint32_t messageNumber, std::string_view parameter,
                     std::string_view secondText, std::string_view thirdText) {
  LineBuffer line;
  line += kLogMessageWord;
  // On false the plain head goes into the same buffer, right behind the word, so the failed call
  // must have added nothing.
  if (!localization::appendTranslatedHead(line, category, messageNumber, parameter)) {
    appendPlainHead(line, category, messageNumber, parameter);
  }
  appendTail(line, secondText, thirdText);
  platform::writeStandardOutput(line.view());
}

void writeTestFailed(std::uint32_t code, std::string_view text) {
  std::string line = "TestFailed ";
  // A code of 65537 is written as 1.
  line += std::to_string(code & 0xFFFFu);
  line += ' ';
  appendQuoted(line, text);
  line += '\n';
  platform::writeStandardOutput(line);
}

void endTest(int exitCode) {
  if (platform::endStandardOutput("EndOfTest\n")) std::exit(exitCode);
}

}  // namespace vkt
