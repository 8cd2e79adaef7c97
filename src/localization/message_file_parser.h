#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vkt::localization {

// The messages of one locale by number; texts are the file's UTF-16 code units as read.
using MessageTable = std::map<std::uint32_t, std::u16string>;
// The tables by locale name, compared code unit by code unit.
using LocaleTables = std::map<std::u16string, MessageTable>;

// Turns the bytes of a message file (UTF-16LE with its byte-order mark) into locale tables.
// The bytes may come in pieces of any size, split anywhere. Every error is written to the
// trace log and raised as LocalizationFileError naming `path`; after one, the parser is
// spent. Files and bytes in memory go through this same code.
class MessageFileParser {
 public:
  explicit MessageFileParser(std::string path);

  void feed(std::string_view bytes);
  // The end of the input: completes the last section and hands over the tables.
  LocaleTables finish();

 private:
  enum class State { Preamble, PreambleSkip, LocaleName, LineStart, SkipLine, Number,
                     BeforeEquals, Text };

  void run(const char16_t* next, const char16_t* end);
  void endEntry();
  void storeSection();
  [[noreturn]] void fail(std::string_view prefix) const;

  std::string path_;
  std::string byteOrderMark_;  // the first two bytes, until both have come
  bool haveHalfUnit_ = false;  // a unit split between two pieces
  unsigned char halfUnit_ = 0;
  std::u16string units_;       // the current piece, decoded

  State state_ = State::Preamble;
  std::u16string sectionName_;
  std::uint64_t number_ = 0;   // the message number so far, held at kTooLarge once above it
  std::u16string entryText_;
  MessageTable working_;
  std::uint32_t lineNumber_ = 1;
  LocaleTables locales_;
};

// Parses a whole message file held in memory.
LocaleTables parseMessageFile(std::string_view bytes, const std::string& path);

}  // namespace vkt::localization
