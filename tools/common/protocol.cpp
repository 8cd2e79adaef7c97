/*
 * Cuts a byte stream into lines, reads a line as a protocol event and sorts log messages by role.
 * LineSplitter::feed returns lines without their line feed, the form parseLine takes; finish hands
 * out an unended last line after the final feed. A line that breaks the rules raises no exception
 * but comes back as a ProtocolError event with its text and the reason. Only LineSplitter keeps
 * state between calls, so the bytes of one stream must go through one splitter in order.
 */
#include "tools/common/protocol.h"

#include <limits>

#include "protocol/message_key.h"

namespace vkt::tools {
namespace {

// The blank is part of these prefixes, so a bare "LogMessage" is no protocol line; kEndOfTest has
// none because it is compared with the whole line.
constexpr std::string_view kLogMessage = "LogMessage ";
constexpr std::string_view kUpdatePercentage = "UpdatePercentage ";
constexpr std::string_view kTestFailed = "TestFailed ";
constexpr std::string_view kEndOfTest = "EndOfTest";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A decimal number exactly as the library writes one: digits without fill or leading zero.
std::optional<std::uint64_t> canonicalUnsigned(std::string_view text, std::uint64_t maximum) {
  // Ten digits are enough for 4294967295, the largest maximum asked for, and keep the sum below
  // far from overflowing 64 bits. "0" is accepted, "007" is not.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > maximum) return std::nullopt;
  return value;
}

std::optional<std::int32_t> canonicalSigned(std::string_view text) {
  if (startsWith(text, "-")) {
    // The magnitude may be one larger than for positive numbers, so -2147483648 is readable; the
    // negation runs in 64 bits because 2147483648 has no int32 form. "-0" is refused.
    auto magnitude = canonicalUnsigned(text.substr(1), 2147483648u);
    if (!magnitude || *magnitude == 0) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
  }
  auto value = canonicalUnsigned(text, 2147483647u);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::int32_t> categoryValueOf(std::string_view name) {
  for (std::size_t i = 0; i < vkt::kCategoryNames.size(); ++i) {
    if (vkt::kCategoryNames[i] == name) return static_cast<std::int32_t>(i);
  }
  if (name == "Invalid") return -1;
  return std::nullopt;
}

// The two quoted texts at the end of a LogMessage line: `rest` is <head> "<second>" "<third>",
// where the head is the quoted parameter (plain form) or the unquoted message text (translated
// form). Texts are not escaped, so every split that fits is counted; the one kept has the
// trailing texts as short as possible.
struct TrailingTexts {
  std::size_t secondOpen = 0;  // index of the second text's opening quote
  std::string second;
  std::string third;
  std::size_t readings = 0;    // counted up to 2
};

std::optional<TrailingTexts> readTrailingTexts(std::string_view rest, bool headIsQuoted) {
  if (rest.size() < 2 || rest.back() != '"') return std::nullopt;
  const std::size_t closing = rest.size() - 1;
  // A blank separates the head from the second text; a quoted head needs both its quotes.
  auto opensSecond = [&](std::size_t quote) {
    if (rest[quote] != '"' || quote < 1 || rest[quote - 1] != ' ') return false;
    // With a quoted head the earliest fit is quote == 3, after an empty "" and a blank.
    // parseLogMessage relies on this when it subtracts 3 from secondOpen.
    return !headIsQuoted || (quote >= 3 && rest[quote - 2] == '"');
  };
  TrailingTexts result;
  // b: the second text's closing quote, then a blank and the third text's opening quote.
  for (std::size_t b = closing; b-- > 0;) {
    if (b + 2 >= closing || rest[b] != '"' || rest[b + 1] != ' ' || rest[b + 2] != '"') continue;
    bool any = false;
    for (std::size_t a = b; a-- > 0;) {
      if (!opensSecond(a)) continue;
      any = true;
      if (result.readings == 0) {
        result.secondOpen = a;
        result.second = std::string(rest.substr(a + 1, b - a - 1));
        result.third = std::string(rest.substr(b + 3, closing - b - 3));
      }
      if (++result.readings > 1) return result;
    }
    // A smaller b leaves fewer places for the second text to open: none will fit either.
    if (!any) break;
  }
  if (result.readings == 0) return std::nullopt;
  return result;
}

// Overwrites only kind and error: the line text, its number and any category read so far stay in
// the event.
Event protocolError(Event event, std::string why) {
  event.kind = EventKind::ProtocolError;
  event.error = std::move(why);
  return event;
}

// Both forms end in the same two texts.
Event withTrailingTexts(Event event, TrailingTexts texts) {
  event.secondText = std::move(texts.second);
  event.thirdText = std::move(texts.third);
  event.ambiguous = texts.readings > 1;
  return event;
}

Event parseLogMessage(Event event, std::string_view rest) {
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return protocolError(std::move(event), "LogMessage without its texts");
  const std::string_view first = rest.substr(0, blank);
  rest.remove_prefix(blank + 1);
  event.kind = EventKind::LogMessage;

  // The first word picks the form: a canonical number means the plain form, a category name the
  // translated one.
  if (auto category = canonicalSigned(first)) {
    event.category = *category;
    event.categoryName = std::string(vkt::categoryName(*category));
    const std::size_t numberEnd = rest.find(' ');
    // With no blank left numberEnd is npos and substr takes the whole rest; the test must come
    // before remove_prefix, as npos + 1 wraps to 0.
    auto number = canonicalUnsigned(rest.substr(0, numberEnd), std::numeric_limits<std::uint32_t>::max());
    if (numberEnd == std::string_view::npos || !number)
      return protocolError(std::move(event), "LogMessage needs a message number from 0 to 4294967295");
    event.messageNumber = static_cast<std::uint32_t>(*number);
    rest.remove_prefix(numberEnd + 1);
    if (!startsWith(rest, "\"")) return protocolError(std::move(event), "LogMessage needs three quoted texts");
    auto texts = readTrailingTexts(rest, true);
    if (!texts) return protocolError(std::move(event), "LogMessage needs three quoted texts");
    // Leaves out the head's two quotes and the blank after it: with secondOpen 4 in "p" "a" "b"
    // the length is 1, just p.
    event.parameter = std::string(rest.substr(1, texts->secondOpen - 3));
    return withTrailingTexts(std::move(event), std::move(*texts));
  }

  if (auto category = categoryValueOf(first)) {
    event.translated = true;
    event.category = *category;
    event.categoryName = std::string(first);
    auto texts = readTrailingTexts(rest, false);
    if (!texts) return protocolError(std::move(event), "translated LogMessage needs two quoted texts at its end");
    event.messageText = std::string(rest.substr(0, texts->secondOpen - 1));
    return withTrailingTexts(std::move(event), std::move(*texts));
  }

  return protocolError(std::move(event), "LogMessage needs a category number or category name");
}

}  // namespace

std::string_view eventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::LogMessage: return "LogMessage";
    case EventKind::UpdatePercentage: return "UpdatePercentage";
    case EventKind::TestFailed: return "TestFailed";
    case EventKind::EndOfTest: return "EndOfTest";
    case EventKind::ProtocolError: return "ProtocolError";
  }
  return "ProtocolError";
}

Event parseLine(std::string_view line, std::size_t lineNumber) {
  Event event;
  event.lineNumber = lineNumber;
  // Removes one CR and remembers it, so the stored line and the comparisons below are the same for
  // both line ends.
  if (!line.empty() && line.back() == '\r') {
    event.crlf = true;
    line.remove_suffix(1);
  }
  event.line = std::string(line);

  if (line.empty()) return protocolError(std::move(event), "empty line");
  if (line == kEndOfTest) {
    event.kind = EventKind::EndOfTest;
    return event;
  }
  if (startsWith(line, kLogMessage)) return parseLogMessage(std::move(event), line.substr(kLogMessage.size()));
  if (startsWith(line, kUpdatePercentage)) {
    auto percent = canonicalUnsigned(line.substr(kUpdatePercentage.size()), 255);
    if (!percent) return protocolError(std::move(event), "UpdatePercentage needs a number from 0 to 255");
    event.kind = EventKind::UpdatePercentage;
    event.percent = static_cast<unsigned>(*percent);
    return event;
  }
  if (startsWith(line, kTestFailed)) {
    std::string_view rest = line.substr(kTestFailed.size());
    const std::size_t blank = rest.find(' ');
    auto code = canonicalUnsigned(rest.substr(0, blank), 65535);
    if (blank == std::string_view::npos || !code)
      return protocolError(std::move(event), "TestFailed needs a code from 0 to 65535 and a quoted text");
    rest.remove_prefix(blank + 1);
    // The size test keeps a lone quote from serving as both ends. Quotes in between belong to the
    // text: "a"b" gives a"b.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
      return protocolError(std::move(event), "TestFailed needs a code from 0 to 65535 and a quoted text");
    event.kind = EventKind::TestFailed;
    event.failureCode = static_cast<std::uint16_t>(*code);
    event.failureText = std::string(rest.substr(1, rest.size() - 2));
    return event;
  }
  return protocolError(std::move(event), "not a protocol line");
}

LogMessageRole logMessageRole(const Event& event) {
  if (event.kind != EventKind::LogMessage || event.translated) return LogMessageRole::Message;
  const bool bareSecondAndThird = event.secondText.empty() && event.thirdText.empty();
  const auto category = static_cast<vkt::MessageCategory>(event.category);
  if (category == vkt::MessageCategory::DeviceErrors && event.messageNumber == vkt::kTextMessageNumber &&
      event.secondText.empty())
    return LogMessageRole::Error;
  // From here on the message is a Subtests one with both trailing texts empty. The text number
  // makes it a String even with a parameter; the other numbers need an empty parameter to count as
  // Debug or Result.
  if (category != vkt::MessageCategory::Subtests || !bareSecondAndThird) return LogMessageRole::Message;
  if (event.messageNumber == vkt::kTextMessageNumber) return LogMessageRole::String;
  if (!event.parameter.empty()) return LogMessageRole::Message;
  if (event.messageNumber == vkt::kDebugMessageNumber) return LogMessageRole::Debug;
  return LogMessageRole::Result;
}

std::string_view logMessageRoleName(LogMessageRole role) {
  switch (role) {
    case LogMessageRole::Message: return "message";
    case LogMessageRole::Error: return "error";
    case LogMessageRole::String: return "string";
    case LogMessageRole::Debug: return "debug";
    case LogMessageRole::Result: return "result";
  }
  return "message";
}

void LineSplitter::append(std::string_view bytes) {
  // The length counts each byte, while the text stops at maxLine_: with a limit of 4, "abcdef"
  // leaves abcd and length 6. A length above the text's size thus marks a cut line, and the
  // pending text stays bounded.
  pendingLength_ += bytes.size();
  if (pending_.size() < maxLine_) pending_.append(bytes.substr(0, maxLine_ - pending_.size()));
}

// A line may span several calls: "ab\ncd" returns ab and keeps cd, and a later "e\n" completes
// cde.
std::vector<SplitLine> LineSplitter::feed(std::string_view bytes) {
  std::vector<SplitLine> lines;
  for (;;) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) break;
    append(bytes.substr(0, newline));
    lines.push_back({std::move(pending_), pendingLength_});
    // A moved-from string has unspecified content, so it is cleared before the next line starts.
    pending_.clear();
    pendingLength_ = 0;
    bytes.remove_prefix(newline + 1);
  }
  append(bytes);
  return lines;
}

std::optional<SplitLine> LineSplitter::finish() {
  // Nothing is pending when the stream ended with a line feed, so no extra empty line is made up
  // for it.
  if (pendingLength_ == 0) return std::nullopt;
  SplitLine rest{std::move(pending_), pendingLength_};
  pending_.clear();
  pendingLength_ = 0;
  return rest;
}

}  // namespace vkt::tools
