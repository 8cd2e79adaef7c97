#include "api/result_lines.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "localization/translated_output.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

constexpr std::array<std::string_view, 15> kCategoryNames = {
    "Unknown",  "Other",        "Results",       "Subtests",    "Actions",
    "Warnings", "Status",       "DeviceErrors",  "ServiceErrors", "SettingData",
    "Statistics", "HardwareConfiguration", "SoftwareConfiguration", "References", "Debug",
};

// A line assembled in one buffer of a size fixed up front: on the stack when it fits, so that
// a line costs no allocation. At the rate lines can be written, building one costs as much as
// the write itself.
class LineBuffer {
 public:
  explicit LineBuffer(size_t capacity) {
    if (capacity > sizeof stack_) {
      heap_.resize(capacity);
      data_ = heap_.data();
    }
  }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  void append(const char* text, size_t length) {
    std::memcpy(data_ + size_, text, length);
    size_ += length;
  }
  LineBuffer& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  LineBuffer& operator+=(char c) {
    data_[size_++] = c;
    return *this;
  }
  std::string_view view() const { return {data_, size_}; }

 private:
  char stack_[512];
  std::string heap_;
  char* data_ = stack_;
  size_t size_ = 0;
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

// The longest plain head less its parameter: two numbers of up to 11 characters, two quotes
// and three spaces.
constexpr size_t kPlainHeadOverhead = 27;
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
  const auto translated = localization::translatedHead(category, messageNumber, parameter);
  const size_t headSize = translated ? translated->size() : kPlainHeadOverhead + parameter.size();
  // The head, two quoted texts, the space between them and the line end.
  LineBuffer line(kLogMessageWord.size() + headSize + secondText.size() + thirdText.size() + 6);
  line += kLogMessageWord;
  if (translated) {
    line += *translated;
  } else {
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
