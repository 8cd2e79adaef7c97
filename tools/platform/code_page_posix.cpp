/*
 * Implements the code page converter on iconv, with UTF-8 as the fixed target. Opening picks the
 * iconv name and hands the descriptor to an object that closes it. The descriptor keeps state
 * during a conversion, so one object can serve only one conversion at a time.
 */
#include <iconv.h>

#include <array>
#include <cerrno>

#include "tools/platform/code_page.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

class IconvConverter final : public CodePageConverter {
 public:
  explicit IconvConverter(iconv_t converter) : converter_(converter) {}
  ~IconvConverter() override { iconv_close(converter_); }

  std::string toUtf8(std::string_view bytes) override {
    // A stateful code page must not carry one text's shift state into the next.
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(bytes.size());
    std::array<char, 4096> buffer;
    // iconv takes a non-const pointer by its signature but does not write to the input.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
      char* next = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t done = iconv(converter_, &in, &inLeft, &next, &outLeft);
      // Output is kept before the result is checked, since iconv may have converted some text
      // before it stopped.
      out.append(buffer.data(), static_cast<std::size_t>(next - buffer.data()));
      if (done != static_cast<std::size_t>(-1)) break;
      // The buffer is full; in and inLeft already stand at the first unconverted byte, so the next
      // round continues there.
      if (errno == E2BIG) continue;
      // An invalid or cut sequence: one byte becomes U+FFFD and the conversion goes on.
      appendUtf8(out, 0xFFFD);
      ++in;
      --inLeft;
      // Back to the initial shift state, so the bytes after the bad one are read afresh.
      iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t converter_;
};

}  // namespace

std::unique_ptr<CodePageConverter> CodePageConverter::open(const std::string& given) {
  const bool number = !given.empty() && given.find_first_not_of("0123456789") == std::string::npos;
  // Digits alone are taken as a Windows number, so "932" becomes "CP932"; other names go to iconv
  // as given.
  const std::string name = number ? "CP" + given : given;
  const iconv_t converter = iconv_open("UTF-8", name.c_str());
  // iconv_open reports failure as -1 cast to its type, not as null.
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvConverter>(converter);
}

}  // namespace vkt::tools
