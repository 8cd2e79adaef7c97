#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vkt::tools {

// What one line of a test executable's standard output means to the parent harness.
enum class EventKind {
  LogMessage,        // LogMessage <category> <number> "<parameter>" "<second>" "<third>", or the
                     // translated form LogMessage <CategoryName> <text> "<second>" "<third>"
  UpdatePercentage,  // UpdatePercentage <0..255>
  TestFailed,        // TestFailed <0..65535> "<text>"
  EndOfTest,         // EndOfTest
  ProtocolError,     // a line that fits none of the above
};

std::string_view eventKindName(EventKind kind);

struct Event {
  EventKind kind = EventKind::ProtocolError;
  std::size_t lineNumber = 0;  // 1 for the first line
  std::string line;            // the line's bytes without its line end
  bool crlf = false;           // the line ended in CR LF (a Windows C runtime in text mode)

  // LogMessage
  bool translated = false;          // the head holds a category name and a message text
  std::int32_t category = 0;        // plain form: the number; translated form: the name's value,
                                    // -1 for "Invalid"
  std::string categoryName;         // both forms
  std::uint32_t messageNumber = 0;  // plain form only
  std::string parameter;            // plain form only
  std::string messageText;          // translated form only
  std::string secondText;
  std::string thirdText;
  // Texts are written unescaped, so a double quote inside one can make a line split into
  // texts in more than one way. The reading taken is the one with the trailing texts as short
  // as possible (read from the right end); this flag says another reading fits too.
  bool ambiguous = false;

  unsigned percent = 0;            // UpdatePercentage
  std::uint16_t failureCode = 0;   // TestFailed
  std::string failureText;         // TestFailed

  std::string error;  // ProtocolError: why the line fits no kind
};

// Reads one line, given without its line feed; a carriage return before it marks the line
// CR LF and is not part of it.
Event parseLine(std::string_view line, std::size_t lineNumber);

// What a LogMessage event reports, as the entry points that write such lines name it.
enum class LogMessageRole {
  Message,  // any other line, a translated one included
  Error,    // LogMessage 7 256 "<text>" "" "<code>"
  String,   // LogMessage 3 256 "<text>" "" ""
  Debug,    // LogMessage 3 1 "" "" ""
  Result,   // LogMessage 3 <number> "" "" ""
};

LogMessageRole logMessageRole(const Event& event);

// The role as the reports write it: "message", "error", "string", "debug" or "result".
std::string_view logMessageRoleName(LogMessageRole role);

// One line as a LineSplitter hands it out: its bytes, cut at the splitter's bound, and the
// length it had.
struct SplitLine {
  std::string bytes;
  std::size_t length = 0;
  bool cut() const { return length > bytes.size(); }
};

// Cuts a byte stream into lines at line feeds, keeping a partial last line until more comes.
// A line longer than the bound keeps its first maxLine bytes; the rest is counted, not kept.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t maxLine = SIZE_MAX) : maxLine_(maxLine) {}
  // Appends bytes; returns the lines they complete, each without its line feed (a CR before
  // it is kept for parseLine to see).
  std::vector<SplitLine> feed(std::string_view bytes);
  // The unterminated rest at the end of the stream, if any.
  std::optional<SplitLine> finish();

 private:
  void append(std::string_view bytes);

  std::size_t maxLine_;
  std::string pending_;
  std::size_t pendingLength_ = 0;
};

}  // namespace vkt::tools
