#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"

namespace vkt::test {
namespace {

TEST(TextEncoding, EachCodePageGetsItsOwnBytes) {
  struct Case {
    const char* name;
    unsigned codePage;
    std::u16string text;
    std::string bytes;
  };
  const Case kCases[] = {
      {"UTF-8, the ANSI code page of a UTF-8 system", 65001, u"Pr\u00FCfe \u65E5\u672C \U0001F600",
       "Pr\xC3\xBC" "fe \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"UTF-8, a lone surrogate", 65001, u"a\xD800z", "a\xEF\xBF\xBDz"},
      {"Western European", 1252, u"Pr\u00FCfe", "Pr\xFC" "fe"},
      {"Western European, no best fit", 1252, u"\u03A9\u0100", "??"},
      {"Japanese", 932, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
      {"empty", 65001, u"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::encodeWideForCodePage(c.text, c.codePage), c.bytes);
  }
}

}  // namespace
}  // namespace vkt::test
