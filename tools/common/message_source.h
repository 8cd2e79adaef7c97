#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "localization/message_file_parser.h"

namespace vkt::tools {

// A UTF-8 text that is not valid, with the line where that was found.
class MessageSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a message file (UTF-16LE after the byte-order mark FF FE) holding the same
// text as the UTF-8 source. A UTF-8 byte-order mark at the start of the source is dropped.
// Line ends stay as they are, or with `crlf` every line feed not after a CR becomes CR LF.
// Throws MessageSourceError "line N: ..." for bytes that are not UTF-8.
std::string messageFileFromUtf8(std::string_view source, bool crlf);

struct MessageFinding {
  std::size_t line = 0;  // from 1
  bool error = true;     // false: a warning
  std::string text;

  // "FILE:LINE: error: TEXT".
  std::string format(const std::string& path) const;
};

struct MessageFileCheck {
  localization::LocaleTables locales;  // empty after an error
  std::vector<MessageFinding> findings;
  bool failed() const;
};

// Reads the bytes of a message file with the library's own parser, as the test would, and
// adds warnings for what it takes silently: a line in a section that looks like a message
// but is skipped as free text (abc=..., -5=...), a section whose name appears again (the later
// one replaces it), and UTF-8 text where UTF-16 is needed. An error is the parser's text
// without its "<file:line>" tail, at that line, and is not also written to the trace log.
// `path` names the file in the texts.
MessageFileCheck checkMessageFile(std::string_view bytes, const std::string& path);

}  // namespace vkt::tools
