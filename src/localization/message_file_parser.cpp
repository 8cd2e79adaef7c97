#include "localization/message_file_parser.h"

#include <algorithm>

#include "localization/vkt_exception.h"

namespace vkt::localization {
namespace {

constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';

// Message numbers run up to the largest signed 32-bit value.
constexpr std::uint64_t kLargestNumber = 2147483647;
constexpr std::uint64_t kTooLarge = kLargestNumber + 1;

// Pieces are decoded this many units at a time, so memory stays small whatever is fed.
constexpr std::size_t kUnitsPerRound = 32768;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isLineEnd(char16_t c) { return c == kCarriageReturn || c == kLineFeed; }

const char16_t* findLineEnd(const char16_t* next, const char16_t* end) {
  return std::find_if(next, end, isLineEnd);
}

}  // namespace

MessageFileParser::MessageFileParser(std::string path) : path_(std::move(path)) {}

void MessageFileParser::fail(std::string_view prefix) const {
  std::string text(prefix);
  text += path_;
  text += ':';
  text += std::to_string(lineNumber_);
  text += '>';
  raiseLocalizationFileError(std::move(text));
}

void MessageFileParser::feed(std::string_view bytes) {
  while (byteOrderMark_.size() < 2 && !bytes.empty()) {
    byteOrderMark_ += bytes.front();
    bytes.remove_prefix(1);
    if (byteOrderMark_.size() == 2 && byteOrderMark_ != "\xFF\xFE")
      raiseLocalizationFileError("File is not UNICODE: <" + path_ + ">");
  }
  while (!bytes.empty()) {
    std::size_t used = 0;
    std::size_t count = 0;
    const std::size_t pairs = std::min((bytes.size() - (haveHalfUnit_ ? 1 : 0)) / 2, kUnitsPerRound);
    units_.resize(pairs + (haveHalfUnit_ ? 1 : 0));
    if (haveHalfUnit_) {
      units_[count++] = static_cast<char16_t>(halfUnit_ | static_cast<unsigned char>(bytes[0]) << 8);
      haveHalfUnit_ = false;
      used = 1;
    }
    for (std::size_t i = 0; i < pairs; ++i, used += 2) {
      units_[count++] = static_cast<char16_t>(static_cast<unsigned char>(bytes[used]) |
                                              static_cast<unsigned char>(bytes[used + 1]) << 8);
    }
    if (bytes.size() - used == 1) {
      halfUnit_ = static_cast<unsigned char>(bytes[used]);
      haveHalfUnit_ = true;
      used = bytes.size();
    }
    bytes.remove_prefix(used);
    run(units_.data(), units_.data() + units_.size());
  }
}

// One step of the grammar per round; the states that consume runs of text (names, texts,
// skipped lines) take the whole run at once.
void MessageFileParser::run(const char16_t* next, const char16_t* const end) {
  while (next != end) {
    switch (state_) {
      case State::Preamble: {
        const char16_t c = *next++;
        if (c == u'[') {
          sectionName_.clear();
          state_ = State::LocaleName;
        } else if (c == kLineFeed) {
          ++lineNumber_;
        } else if (c != kCarriageReturn) {
          state_ = State::PreambleSkip;
        }
        break;
      }
      case State::PreambleSkip:
      case State::SkipLine: {
        next = findLineEnd(next, end);
        if (next == end) break;
        if (*next++ == kLineFeed) ++lineNumber_;
        state_ = state_ == State::PreambleSkip ? State::Preamble : State::LineStart;
        break;
      }
      case State::LocaleName: {
        // Everything up to the right bracket, line ends included, and no line counted.
        const char16_t* close = std::find(next, end, u']');
        sectionName_.append(next, close);
        next = close;
        if (next == end) break;
        ++next;
        working_.clear();
        state_ = State::LineStart;
        break;
      }
      case State::LineStart: {
        const char16_t c = *next++;
        if (c == u'[') {
          storeSection();
          sectionName_.clear();
          state_ = State::LocaleName;
        } else if (isDigit(c)) {
          number_ = static_cast<std::uint64_t>(c - u'0');
          state_ = State::Number;
        } else if (c == kLineFeed) {
          ++lineNumber_;
        } else if (!isBlank(c) && c != kCarriageReturn) {
          state_ = State::SkipLine;
        }
        break;
      }
      case State::Number: {
        const char16_t c = *next++;
        if (isDigit(c)) {
          number_ = std::min(number_ * 10 + static_cast<std::uint64_t>(c - u'0'), kTooLarge);
        } else if (c == u'=') {
          entryText_.clear();
          state_ = State::Text;
        } else if (isBlank(c)) {
          state_ = State::BeforeEquals;
        } else {
          fail("msgId is not a number: <");
        }
        break;
      }
      case State::BeforeEquals: {
        // Passed over up to the equals sign, line ends included, and no line counted.
        next = std::find(next, end, u'=');
        if (next == end) break;
        ++next;
        entryText_.clear();
        state_ = State::Text;
        break;
      }
      case State::Text: {
        const char16_t* stop = findLineEnd(next, end);
        entryText_.append(next, stop);
        next = stop;
        if (next == end) break;
        endEntry();
        if (*next++ == kLineFeed) ++lineNumber_;
        state_ = State::LineStart;
        break;
      }
    }
  }
}

LocaleTables MessageFileParser::finish() {
  if (byteOrderMark_.size() < 2) raiseLocalizationFileError("Error reading messages file: <" + path_ + ">");
  // A last odd byte is no complete unit and is not read.
  switch (state_) {
    case State::Preamble:
    case State::PreambleSkip:
      break;
    case State::LocaleName:
      fail("LocaleName has an invalid format: <");
    case State::LineStart:
    case State::SkipLine:
      storeSection();
      break;
    case State::Number:
      fail("msgId is not a number: <");
    case State::BeforeEquals:
      fail("msgID must be followed by a space, tab or equal: <");
    case State::Text:
      endEntry();
      storeSection();
      break;
  }
  return std::move(locales_);
}

void MessageFileParser::endEntry() {
  if (number_ > kLargestNumber) fail("msgId is not a number: <");
  const bool added =
      working_.emplace(static_cast<std::uint32_t>(number_), std::move(entryText_)).second;
  if (!added) fail("Duplicated msgId in localization file: <");
}

// A later section of the same name replaces the earlier one whole.
void MessageFileParser::storeSection() {
  locales_.insert_or_assign(sectionName_, std::move(working_));
  working_.clear();
}

LocaleTables parseMessageFile(std::string_view bytes, const std::string& path) {
  MessageFileParser parser(path);
  parser.feed(bytes);
  return parser.finish();
}

}  // namespace vkt::localization
