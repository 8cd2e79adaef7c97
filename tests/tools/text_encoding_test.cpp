#include "tools/common/text_encoding.h"

#include <gtest/gtest.h>

#include "platform_traits.h"

namespace vkt::tools {
namespace {

using test::kPlatform;

TEST(TextDecoder, DecodesEachCodePageToUtf8) {
  // Windows' own converter puts its code page's characters where POSIX has none: its default
  // character for a cut one, and the private-use character its table gives a lone 0xFF.
  struct Case { const char* codePage; std::string bytes; std::string utf8; std::string utf8OnWindows = {}; };
  const Case kCases[] = {
      {"UTF-8", "r\xC3\xA9ussi", "r\xC3\xA9ussi"},
      {"UTF-8", "r\xE9ussi", "r\xEF\xBF\xBDussi"},
      {"1252", "r\xE9ussi", "r\xC3\xA9ussi"},
      {"1252", "\x80\x9F\xFF", "\xE2\x82\xAC\xC5\xB8\xC3\xBF"},
      {"1252", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // as Windows maps them
      {"932", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"932", "a\x93", "a\xEF\xBF\xBD", "a\xE3\x83\xBB"},        // a cut double-byte character
      {"932", "\xFF" "b", "\xEF\xBF\xBD" "b", "\xEF\xA3\xB3" "b"},  // no character
      {"1251", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.codePage) + " " + c.bytes);
    const auto decoder = TextDecoder::named(c.codePage);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->toUtf8(c.bytes), kPlatform.windowsLayer && !c.utf8OnWindows.empty() ? c.utf8OnWindows : c.utf8);
  }
  EXPECT_FALSE(TextDecoder::named("no-such-code-page"));
  EXPECT_FALSE(TextDecoder::named("99999"));
}

TEST(TextDecoder, GivesAsciiTextAsItsOwnBytes) {
  for (const char* codePage : {"UTF-8", "1252", "932"}) {
    SCOPED_TRACE(codePage);
    const auto decoder = TextDecoder::named(codePage);
    ASSERT_TRUE(decoder);
    std::string scratch;
    for (const std::string bytes : {"", "plain ASCII, eight bytes and more \x7F", "r\xE9ussi", "\x93\xFA\x96\x7B",
                                    "eight bytes and then \xC3\xA9"}) {
      const std::string_view text = decoder->toUtf8(bytes, scratch);
      EXPECT_EQ(text, decoder->toUtf8(bytes));
      // The Japanese code page's converter is asked even for ASCII: its own reading of it counts.
      const bool ascii = bytes.find_first_of("\x80\x93\xC3\xE9") == std::string::npos;
      if (ascii && std::string(codePage) != "932") {
        EXPECT_EQ(text.data(), bytes.data());
      }
    }
  }
}

TEST(TextDecoder, EachTextStartsInTheCodePagesFirstState) {
  // ISO-2022-JP shifts with escapes: a text that ends shifted must not shift the next one,
  // nor the next one a copy of the decoder gives. Windows converts each text on its own.
  if (kPlatform.windowsLayer) GTEST_SKIP() << "no converter state is kept between texts";
  const auto decoder = TextDecoder::named("ISO-2022-JP");
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->toUtf8("\x1B$BF|"), "\xE6\x97\xA5");
  EXPECT_EQ(decoder->toUtf8("AB"), "AB");
  const TextDecoder copy = *decoder;
  EXPECT_EQ(copy.toUtf8("\x1B$BF|"), "\xE6\x97\xA5");
  EXPECT_EQ(decoder->toUtf8("AB"), "AB");
}

TEST(TextDecoder, LongTextIsDecodedWhole) {
  std::string bytes;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    bytes += "\x93\xFA";
    utf8 += "\xE6\x97\xA5";
  }
  // The last byte has no character: U+FFFD, or on Windows its table's private-use one.
  EXPECT_EQ(TextDecoder::named("932")->toUtf8(bytes + "\xFF"),
            utf8 + (kPlatform.windowsLayer ? "\xEF\xA3\xB3" : "\xEF\xBF\xBD"));
}

TEST(TextDecoder, WineCodePageFollowsTheLocale) {
  struct Case { const char* locale; const char* codePage; };
  const Case kCases[] = {
      {"", "1252"}, {"C", "1252"}, {"C.UTF-8", "1252"}, {"POSIX", "1252"}, {"en_US.UTF-8", "1252"},
      {"de_DE", "1252"}, {"ja_JP.UTF-8", "932"}, {"ja", "932"}, {"zh_CN.UTF-8", "936"}, {"zh_TW.UTF-8", "950"},
      {"ko_KR.UTF-8", "949"}, {"ru_RU.UTF-8", "1251"}, {"pl_PL", "1250"}, {"jam_JM", "1252"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(TextDecoder::wineCodePageFor(c.locale), c.codePage);
  }
}

TEST(TerminalSafe, EscapesControlCharactersOnly) {
  EXPECT_EQ(terminalSafe("a\x1B[31mb\tc\x7F"), "a\\x1B[31mb\\x09c\\x7F");
  EXPECT_EQ(terminalSafe("\xC2\x9B" "2J \xC2\xA0\xE2\x82\xAC"), "\\u009B2J \xC2\xA0\xE2\x82\xAC");
  EXPECT_EQ(terminalSafe("back\\slash"), "back\\slash");
}

}  // namespace
}  // namespace vkt::tools
