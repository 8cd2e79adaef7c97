#include <iconv.h>

#include <cerrno>
#include <vector>

#include "code_page.h"
#include "text_utf8.h"

namespace vkt::tools {

std::optional<std::string> systemCodePageName(const std::string& given) {
  const bool number = !given.empty() && given.find_first_not_of("0123456789") == std::string::npos;
  const std::string name = number ? "CP" + given : given;
  const iconv_t probe = iconv_open("UTF-8", name.c_str());
  if (probe == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv_close(probe);
  return name;
}

std::string utf8FromCodePage(const std::string& systemName, std::string_view bytes) {
  const iconv_t converter = iconv_open("UTF-8", systemName.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return validUtf8(bytes);
  std::string out;
  std::vector<char> buffer(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* next = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t done = iconv(converter, &in, &inLeft, &next, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(next - buffer.data()));
    if (done != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or cut sequence: one byte becomes U+FFFD and the conversion goes on.
    appendUtf8(out, 0xFFFD);
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
  return out;
}

}  // namespace vkt::tools
