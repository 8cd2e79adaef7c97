#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

}  // namespace vkt::tools
