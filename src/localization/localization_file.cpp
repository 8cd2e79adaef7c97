/*
 * Loads a message file into tables by locale and number, and builds messages from them. A file on
 * disk and bytes in memory pass through the same MessageFileParser, which fills `locales`; the
 * lookups then only read it. Locale names are widened before the search because the tables hold
 * UTF-16 names. Load and lookup failures are logged and thrown by raiseLocalizationFileError,
 * while an unused parameter only causes a warning.
 */
#include "localization/localization_file.h"

#include <vector>

#include "localization/localization_file_error.h"
#include "platform/file_reading.h"
#include "platform/standard_streams.h"
#include "platform/text_encoding.h"
#include "tracelog/trace_log.h"

namespace vkt::localization {
namespace {

constexpr std::u16string_view kPlaceholder = u"%s";
constexpr std::string_view kIgnoredParameter =
    "LocalizationFile::_includeParam: Ignoring non-empty param, because no %s was found in msg ";
constexpr std::size_t kReadBlock = 1 << 16;

// The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
// Nothing is decoded, so a two-byte UTF-8 character becomes two units.
std::u16string widen(std::string_view narrow) {
  std::u16string wide(narrow.size(), u'\0');
  for (std::size_t i = 0; i < narrow.size(); ++i)
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[i]));
  return wide;
}

// Appends the text encoded for the standard streams. ASCII, the usual case, is the same bytes
// in every encoding and is copied unit by unit; the rest goes through the platform encoder.
// A surrogate pair is never split, since its units are not ASCII.
void appendEncoded(LineBuffer& out, std::u16string_view text) {
  // Counts only the leading ASCII run. For "abcéd" three units are copied and "éd" goes to the
  // encoder, its ASCII "d" included.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  char* room = out.extend(ascii);
  for (std::size_t i = 0; i < ascii; ++i) room[i] = static_cast<char>(text[i]);
  if (ascii < text.size()) out += platform::encodeWide(text.substr(ascii));
}

void warnIgnoredParameter(std::u16string_view text) {
  if (TraceLog::isEnabled(TraceLevel::Error)) {
    TraceLog::write(TraceLevel::Error, std::string(kIgnoredParameter) + "\n");
  }
  // Written whatever the trace level: the message text is lost information otherwise.
  platform::writeStandardError(std::string(kIgnoredParameter) + "[" + platform::encodeWide(text) +
                               "]\n");
}

}  // namespace

void raiseLocalizationFileError(std::string text) {
  if (TraceLog::isEnabled(TraceLevel::Error)) TraceLog::write(TraceLevel::Error, text + "\n");
  throw LocalizationFileError(std::move(text));
}

LocalizationFile::LocalizationFile(const std::string& programPath) {
  load(messageFilePath(programPath));
}

LocalizationFile LocalizationFile::fromBytes(std::string_view bytes, const std::string& path) {
  LocalizationFile file;
  file.locales = parseMessageFile(bytes, path);
  return file;
}

// Searching for separators and the full stop together finds a full stop only if it follows the
// last separator. "dir/test.exe" gives "dir/test.msg", "a.b/test" gives "a.b/test.msg", and
// "test.v1.exe" loses only ".exe".
std::string LocalizationFile::messageFilePath(std::string_view programPath) {
  const std::size_t last = programPath.find_last_of("/\\.");
  if (last != std::string_view::npos && programPath[last] == '.')
    programPath = programPath.substr(0, last);
  return std::string(programPath) + ".msg";
}

void LocalizationFile::load(const std::string& path) {
  platform::InputFile file;
  if (!file.open(platform::pathFromNarrow(path)))
    raiseLocalizationFileError("Could not open messages file: <" + path + ">");
  MessageFileParser parser(path);
  std::vector<char> block(kReadBlock);
  try {
    // A read of 0 ends the loop. Only the `got` bytes are fed, since the rest of the block may
    // hold older data; a block may end inside a code unit because the parser keeps the odd byte.
    for (std::size_t got; (got = file.read(block.data(), block.size())) > 0;)
      parser.feed(std::string_view(block.data(), got));
  } catch (const platform::FileReadError&) {
    // A file read in part is no file: the load fails rather than keep what came before.
    raiseLocalizationFileError("Error reading messages file: <" + path + ">");
  }
  // Assigned only once the whole input has parsed. finish() also stores a last entry without a
  // line end, and rejects a file too short for its byte-order mark.
  locales = parser.finish();
}

bool LocalizationFile::supportsLocale(std::string_view locale) const {
  return locales.count(widen(locale)) != 0;
}

// The view points into the table's store, so it must not outlive the tables. The raising calls do
// not return, hence neither iterator is dereferenced at its end.
std::u16string_view LocalizationFile::messageText(std::string_view locale,
                                                    std::uint32_t number) const {
  const auto section = locales.find(widen(locale));
  if (section == locales.end())
    raiseLocalizationFileError("Locale " + std::string(locale) + " not found in localization file.");
  const auto entry = section->second.find(number);
  if (entry == section->second.end())
    raiseLocalizationFileError("msgID not found in localization file: " + std::to_string(number));
  return entry->second;
}

std::u16string LocalizationFile::getMessage(std::string_view locale, std::uint32_t number,
                                            std::string_view parameter) const {
  return _includeParam(messageText(locale, number), widen(parameter));
}

// The parameter is not searched again, and later placeholders stay: "Bus %s of %s" with "3" gives
// "Bus 3 of %s". An empty parameter simply removes the first "%s".
std::u16string LocalizationFile::_includeParam(std::u16string_view text,
                                               std::u16string_view parameter) {
  const std::size_t at = text.find(kPlaceholder);
  if (at == std::u16string_view::npos) {
    if (!parameter.empty()) warnIgnoredParameter(text);
    return std::u16string(text);
  }
  std::u16string result(text.substr(0, at));
  result += parameter;
  result += text.substr(at + kPlaceholder.size());
  return result;
}

void LocalizationFile::_appendEncodedParam(LineBuffer& out, std::u16string_view text,
                                           std::string_view parameter) {
  const std::size_t at = text.find(kPlaceholder);
  if (at == std::u16string_view::npos) {
    if (!parameter.empty()) warnIgnoredParameter(text);
    appendEncoded(out, text);
    return;
  }
  appendEncoded(out, text.substr(0, at));
  // Not widened or encoded: the bytes already are the caller's narrow text, and encoding them one
  // by one would alter those above 0x7F.
  out += parameter;
  appendEncoded(out, text.substr(at + kPlaceholder.size()));
}

// nullptr means no such section; an empty section gives a pointer to an empty table.
const MessageTable* LocalizationFile::section(std::string_view locale) const {
  const auto found = locales.find(widen(locale));
  return found == locales.end() ? nullptr : &found->second;
}

}  // namespace vkt::localization
