/*
 * Turns bytes of a Windows code page, chosen by its decimal number, into UTF-8. The number is
 * checked before a converter is made, so a bad one gives null and no later call has to check it.
 */
#include <string>

#include "platform/text_encoding.h"
#include "platform/windows_include.h"
#include "tools/platform/code_page.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

class WindowsCodePage final : public CodePageConverter {
 public:
  explicit WindowsCodePage(UINT codePage) : codePage_(codePage) {}

  // A text the system cannot convert is left as it is, made valid UTF-8.
  std::string toUtf8(std::string_view bytes) override {
    if (bytes.empty()) return "";
    const std::wstring wide = platform::decodeForCodePage(bytes, codePage_);
    if (wide.empty()) return validUtf8(bytes);
    return utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
  }

 private:
  UINT codePage_;
};

}  // namespace

std::unique_ptr<CodePageConverter> CodePageConverter::open(const std::string& given) {
  // With one to five digits and nothing else, std::stoul can neither throw nor overflow: "65001"
  // goes on, "-1" and "cp1252" give null.
  if (given.empty() || given.size() > 5 || given.find_first_not_of("0123456789") != std::string::npos)
    return nullptr;
  const auto codePage = static_cast<UINT>(std::stoul(given));
  if (!IsValidCodePage(codePage)) return nullptr;
  return std::make_unique<WindowsCodePage>(codePage);
}

}  // namespace vkt::tools
