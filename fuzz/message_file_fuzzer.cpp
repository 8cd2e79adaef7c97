// The message-file parser fed raw bytes: whole, and again in pieces split where the input
// says, through the same code a file goes through. Both must agree; a file that loads must
// load to the same tables after being written back out in the file's grammar; every error
// text must be one of the loader's eight, completed with the path (and line) and ">".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "localization/localization_file.h"
#include "localization/message_file_parser.h"
#include "localization/localization_file_error.h"
#include "message_file_bytes.h"

namespace {

using vkt::localization::LocaleTables;

const std::string kPath = "fuzz.msg";

const char* const kFileErrors[] = {"Could not open messages file: <", "Error reading messages file: <",
                                   "File is not UNICODE: <"};
const char* const kParseErrors[] = {"LocaleName has an invalid format: <", "msgId is not a number: <",
                                    "msgID must be followed by a space, tab or equal: <",
                                    "Duplicated msgId in localization file: <"};

struct Outcome {
  std::optional<LocaleTables> tables;
  std::string error;
};

Outcome parseWhole(std::string_view bytes) {
  try {
    return {vkt::localization::LocalizationFile::fromBytes(bytes, kPath).locales, {}};
  } catch (const vkt::localization::LocalizationFileError& failure) {
    return {std::nullopt, failure.message};
  }
}

// Pieces of 1 to 16 bytes, their sizes taken from the input itself.
Outcome parseInPieces(std::string_view bytes) {
  try {
    vkt::localization::MessageFileParser parser(kPath);
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t piece = 1 + static_cast<unsigned char>(bytes[at]) % 16;
      parser.feed(bytes.substr(at, piece));
      at += piece;
    }
    return {parser.finish(), {}};
  } catch (const vkt::localization::LocalizationFileError& failure) {
    return {std::nullopt, failure.message};
  }
}

// The tables written as a message file: a header per locale, "number=text" per entry.
std::string writtenOut(const LocaleTables& tables) {
  std::u16string text;
  for (const auto& [locale, messages] : tables) {
    text += u"[" + locale + u"]\n";
    for (const auto& [number, message] : messages) {
      const std::string digits = std::to_string(number);
      text.append(digits.begin(), digits.end());
      text += u'=';
      text += message;
      text += u'\n';
    }
  }
  return vkt::test::messageFileBytes(text);
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The error text is a prefix, the path, for parse errors ":" and a line number no greater
// than the number of lines, then ">".
void checkErrorText(const std::string& error, std::string_view bytes) {
  for (const char* prefix : kFileErrors) {
    if (startsWith(error, prefix)) {
      VKT_FUZZ_CHECK(error == prefix + kPath + ">", "file error text %s", error.c_str());
      return;
    }
  }
  std::uint64_t lines = 1;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) lines += bytes[i] == '\n' && bytes[i + 1] == 0;
  for (const char* prefix : kParseErrors) {
    const std::string head = prefix + kPath + ":";
    if (!startsWith(error, head)) continue;
    const std::string line = error.substr(head.size(), error.size() - head.size() - 1);
    VKT_FUZZ_CHECK(error.back() == '>' && !line.empty() && line.size() <= 10 &&
                       line.find_first_not_of("0123456789") == std::string::npos,
                   "parse error text %s", error.c_str());
    VKT_FUZZ_CHECK(std::stoull(line) >= 1 && std::stoull(line) <= lines, "line in %s of %llu lines",
                   error.c_str(), static_cast<unsigned long long>(lines));
    return;
  }
  VKT_FUZZ_CHECK(false, "unknown error text %s", error.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Outcome whole = parseWhole(bytes);
  const Outcome pieces = parseInPieces(bytes);
  VKT_FUZZ_CHECK(whole.tables.has_value() == pieces.tables.has_value() && whole.error == pieces.error,
                 "whole and pieces differ: [%s] [%s]", whole.error.c_str(), pieces.error.c_str());
  if (!whole.tables) {
    checkErrorText(whole.error, bytes);
    return 0;
  }
  VKT_FUZZ_CHECK(*whole.tables == *pieces.tables, "whole and pieces give different tables");
  const Outcome again = parseWhole(writtenOut(*whole.tables));
  VKT_FUZZ_CHECK(again.tables.has_value(), "written-out file fails: %s", again.error.c_str());
  VKT_FUZZ_CHECK(*again.tables == *whole.tables, "written-out file gives different tables");
  return 0;
}
