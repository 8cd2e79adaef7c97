#include "tools/platform/windows_error_text.h"

#include <gtest/gtest.h>

namespace vkt::tools {
namespace {

TEST(WindowsErrorText, IsTheSystemTextWithoutItsEnding) {
  for (const DWORD error : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_PATH_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}}) {
    SCOPED_TRACE(error);
    const std::string text = windowsErrorText(error);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string("\r\n. ").find(text.back()), std::string::npos) << text;
  }
}

TEST(WindowsErrorText, IsEmptyForACodeTheSystemHasNoTextFor) {
  // The customer bit: no system text is ever registered for such a code.
  EXPECT_EQ(windowsErrorText(0x2000FFFF), "");
}

}  // namespace
}  // namespace vkt::tools
