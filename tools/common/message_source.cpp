#include "tools/common/message_source.h"

#include <algorithm>
#include <map>

#include "localization/localization_file.h"
#include "localization/localization_file_error.h"
#include "tools/platform/stderr_held_back.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

void appendUnit(std::string& out, char32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

// "Duplicated msgId in localization file: <f.msg:3>" gives line 3 and the text before " <";
// a tail without a line ("<f.msg>", the file as a whole) gives line 1.
MessageFinding parserError(const std::string& message, const std::string& path) {
  MessageFinding finding{1, true, message};
  const std::string tail = ": <" + path;
  const auto at = message.rfind(tail);
  if (at == std::string::npos || message.back() != '>') return finding;
  finding.text = message.substr(0, at);
  const std::string rest = message.substr(at + tail.size(), message.size() - 1 - at - tail.size());
  if (rest.size() > 1 && rest[0] == ':') finding.line = std::stoul(rest.substr(1));
  return finding;
}

bool isBlankUnit(char16_t c) { return c == u' ' || c == u'\t'; }

// The parser's view of the lines, kept simple: a line starting with "[" names a section up
// to "]" on the same line, a line starting with a digit is an entry, any other is free text.
void addWarnings(std::string_view bytes, MessageFileCheck& check) {
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  std::map<std::u16string, std::size_t> sections;
  bool inSection = false;
  std::size_t lineNumber = 1;
  for (std::size_t start = 0; start <= units.size(); ++lineNumber) {
    std::size_t end = units.find(u'\n', start);
    if (end == std::u16string::npos) end = units.size();
    std::u16string_view line(units.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    // Before the first section only a bracket in the first column opens one.
    std::size_t first = 0;
    if (inSection)
      while (first < line.size() && isBlankUnit(line[first])) ++first;
    if (first == line.size()) continue;
    if (line[first] == u'[') {
      const auto close = line.find(u']', first);
      if (close == std::u16string_view::npos) continue;
      const std::u16string name(line.substr(first + 1, close - first - 1));
      const auto [earlier, added] = sections.emplace(name, lineNumber);
      if (!added)
        check.findings.push_back({lineNumber, false,
                                  "section [" + utf8FromUtf16(name) + "] appears again (first at line " +
                                      std::to_string(earlier->second) + "): only this one is kept"});
      inSection = true;
      continue;
    }
    if (!inSection || (line[first] >= u'0' && line[first] <= u'9') || line[first] == u'#' || line[first] == u';')
      continue;
    // Free text is fine; a word and an equals sign is a message whose number is wrong.
    const auto equals = line.find(u'=', first);
    if (equals == std::u16string_view::npos) continue;
    std::u16string_view key = line.substr(first, equals - first);
    while (!key.empty() && isBlankUnit(key.back())) key.remove_suffix(1);
    if (key.empty() || std::any_of(key.begin(), key.end(), isBlankUnit)) continue;
    check.findings.push_back({lineNumber, false,
                              "line is skipped as free text: \"" + utf8FromUtf16(key) +
                                  "\" is not a message number (0 to 2147483647)"});
  }
}

bool isUtf8Text(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    if (!decodeUtf8(bytes, i, c)) return false;
  }
  return true;
}

// The message file is named as a program's would be: the text file's path less its extension.
std::string vktMsgCommand(const std::string& path) {
  return "vkt-msg " + path + " " + localization::LocalizationFile::messageFilePath(path);
}

}  // namespace

std::string MessageFinding::format(const std::string& path) const {
  return path + ":" + std::to_string(line) + (error ? ": error: " : ": warning: ") + text;
}

bool MessageFileCheck::failed() const {
  return std::any_of(findings.begin(), findings.end(), [](const MessageFinding& f) { return f.error; });
}

MessageFileCheck checkMessageFile(std::string_view bytes, const std::string& path) {
  MessageFileCheck check;
  try {
    // The parser writes each error to the trace log before raising it; the check reports
    // the same error itself, with its place.
    StandardErrorHeldBack quiet;
    check.locales = localization::parseMessageFile(bytes, path);
  } catch (const localization::LocalizationFileError& failure) {
    check.findings.push_back(parserError(failure.message, path));
    const bool byteOrderMark = bytes.substr(0, 2) == "\xFF\xFE";
    if (!byteOrderMark && !bytes.empty() && isUtf8Text(bytes))
      check.findings.push_back({1, false, "the file is UTF-8 text; a message file is UTF-16LE with a byte-order "
                                          "mark: make it with \"" + vktMsgCommand(path) + "\""});
    if (!byteOrderMark) return check;
  }
  if (bytes.substr(0, 2) == "\xFF\xFE") addWarnings(bytes, check);
  std::stable_sort(check.findings.begin(), check.findings.end(),
                   [](const MessageFinding& a, const MessageFinding& b) { return a.line < b.line; });
  return check;
}

std::string messageFileFromUtf8(std::string_view source, bool crlf) {
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  std::string out = "\xFF\xFE";
  out.reserve(2 + source.size() * 2);
  std::size_t line = 1;
  char32_t previous = 0;
  for (std::size_t i = 0; i < source.size();) {
    char32_t c;
    if (!decodeUtf8(source, i, c))
      throw MessageSourceError("line " + std::to_string(line) + ": not UTF-8 (byte " + std::to_string(i) + ")");
    if (c == U'\n') {
      ++line;
      if (crlf && previous != U'\r') appendUnit(out, U'\r');
    }
    if (c >= 0x10000) {
      // Beyond the 16-bit range: a surrogate pair.
      const char32_t v = c - 0x10000;
      appendUnit(out, 0xD800 + (v >> 10));
      appendUnit(out, 0xDC00 + (v & 0x3FF));
    } else {
      appendUnit(out, c);
    }
    previous = c;
  }
  return out;
}

}  // namespace vkt::tools
