/*
 * Runs one table of UTF-16 inputs through text::utf8FromUtf16 twice, with '?' and with U+FFFD as
 * the replacement, so a row pins both the encoded bytes and the effect of the second argument. The
 * rows sit on the borders between UTF-8 lengths and on surrogates that lack their partner.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace vkt {
namespace {

TEST(Utf8FromUtf16, EncodesEachLengthAndReplacesLoneSurrogates) {
  struct Case {
    const char* name;
    std::u16string units;
    // A lone surrogate becomes one byte here and three in the next field; rows without one hold
    // the same bytes in both.
    std::string withQuestionMark;
    std::string withReplacementCharacter;
  };
  const Case kCases[] = {
      {"empty", u"", "", ""},
      {"one byte up to U+007F", u"a\u007F", "a\x7F", "a\x7F"},
      {"two bytes from U+0080 to U+07FF", u"\u0080\u07FF", "\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},
      {"three bytes from U+0800 to U+FFFF", u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF", "\xE0\xA0\x80\xEF\xBF\xBF"},
      {"four bytes from a pair, up to U+10FFFF", u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a high surrogate before a non-surrogate", u"a\xD800z", "a?z", "a\xEF\xBF\xBDz"},
      {"a high surrogate at the end", u"a\xDBFF", "a?", "a\xEF\xBF\xBD"},
      {"two high surrogates, then a low: the second pairs", u"\xD800\xD800\xDC00", "?\xF0\x90\x80\x80",
       "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {"a low surrogate alone, then before a high", u"\xDC00\xDFFF\xD800", "???",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::utf8FromUtf16(c.units, '?'), c.withQuestionMark);
    EXPECT_EQ(text::utf8FromUtf16(c.units, 0xFFFD), c.withReplacementCharacter);
  }
}

}  // namespace
}  // namespace vkt
