#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "protocol/line_buffer.h"

namespace vkt {

// The RecordType values of CIM_DiagnosticRecord; a LogMessage line carries one of them.
enum class MessageCategory : std::int32_t {
  Unknown = 0,
  Other = 1,
  Results = 2,
  Subtests = 3,
  Actions = 4,
  Warnings = 5,
  Status = 6,
  DeviceErrors = 7,
  ServiceErrors = 8,
  SettingData = 9,
  Statistics = 10,
  HardwareConfiguration = 11,
  SoftwareConfiguration = 12,
  References = 13,
  Debug = 14,
};

inline constexpr std::array<std::string_view, 15> kCategoryNames = {
    "Unknown",  "Other",        "Results",       "Subtests",    "Actions",
    "Warnings", "Status",       "DeviceErrors",  "ServiceErrors", "SettingData",
    "Statistics", "HardwareConfiguration", "SoftwareConfiguration", "References", "Debug",
};

// The category's name; "Invalid" for every value outside 0 to 14, negative ones included.
constexpr std::string_view categoryName(std::int32_t category) {
  const auto index = static_cast<std::uint32_t>(category);
  return index < kCategoryNames.size() ? kCategoryNames[index] : std::string_view("Invalid");
}

// The message numbers of the exported functions that write a fixed one: a text, and debug
// mode's line.
constexpr std::uint32_t kTextMessageNumber = 256;
constexpr std::uint32_t kDebugMessageNumber = 1;

// What starts a LogMessage line of a category and message number, in each form: plain,
// 'LogMessage 3 256 "' (the parameter's opening quote included), and translated,
// "LogMessage Subtests ". The exported functions with a fixed number have theirs made at
// compile time.
struct MessageKey {
  constexpr MessageKey(std::int32_t recordType, std::uint32_t messageNumber)
      : category(recordType), number(messageNumber) {
    constexpr std::string_view kLogMessageWord = "LogMessage ";
    plainStart.append(kLogMessageWord);
    if (category < 0) plainStart.append("-");
    plainStart.appendDecimal(category < 0 ? 0u - static_cast<std::uint32_t>(category)
                                          : static_cast<std::uint32_t>(category));
    plainStart.append(" ");
    plainStart.appendDecimal(number);
    plainStart.append(" \"");
    translatedStart.append(kLogMessageWord);
    translatedStart.append(categoryName(category));
    translatedStart.append(" ");
  }

  std::int32_t category;
  std::uint32_t number;
  FixedText plainStart;
  FixedText translatedStart;
};

// The end of a LogMessage line: the second and third texts, quoted, each after a space, and
// the line end. Both are empty in most lines.
constexpr std::string_view kEmptyLogMessageTail = " \"\" \"\"\n";
inline std::size_t logMessageTailSize(std::string_view secondText, std::string_view thirdText) {
  return secondText.size() + thirdText.size() + kEmptyLogMessageTail.size();
}
inline void copyLogMessageTailTo(char* out, std::string_view secondText, std::string_view thirdText) {
  if (secondText.empty() && thirdText.empty()) {
    std::memcpy(out, kEmptyLogMessageTail.data(), kEmptyLogMessageTail.size());
    return;
  }
  *out++ = ' ';
  *out++ = '"';
  out = copyTo(out, secondText);
  *out++ = '"';
  *out++ = ' ';
  *out++ = '"';
  out = copyTo(out, thirdText);
  *out++ = '"';
  *out = '\n';
}

}  // namespace vkt
