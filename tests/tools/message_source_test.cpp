/*
 * Checks the conversion of UTF-8 message sources to UTF-16 message files and the check that runs
 * on such a file. The table-driven tests put each case under SCOPED_TRACE, so a failure names its
 * case. messageFileFromUtf8 also makes the input of the later tests: one hands its bytes to the
 * localization library's reader, the other to checkMessageFile. A fault in the conversion can
 * therefore show up in those tests as well.
 */
#include <gtest/gtest.h>

#include "localization/localization_file.h"
#include "tools/common/message_source.h"

namespace vkt::tools {
namespace {

// Builds the expected file from code units: the byte-order mark, then each unit low byte first, so
// 0x20AC becomes AC 20. A unit must fit in 16 bits; a character beyond that is passed as its two
// surrogates.
std::string units(std::initializer_list<unsigned> codeUnits) {
  std::string bytes = "\xFF\xFE";
  for (unsigned u : codeUnits) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST(MessageSource, WritesUtf16LittleEndianAfterTheByteOrderMark) {
  struct Case { const char* what; std::string source; bool crlf; std::string expected; };
  const Case kCases[] = {
      {"empty", "", false, units({})},
      {"ASCII", "1=a\n", false, units({'1', '=', 'a', '\n'})},
      {"two-byte form", "\xC3\xBC", false, units({0xFC})},
      {"three-byte form", "\xE2\x82\xAC", false, units({0x20AC})},
      {"beyond 16 bits: a surrogate pair", "\xF0\x9F\x98\x80", false, units({0xD83D, 0xDE00})},
      {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFx", false, units({'x'})},
      {"line ends kept", "a\r\nb\nc\r", false, units({'a', '\r', '\n', 'b', '\n', 'c', '\r'})},
      {"--crlf", "a\nb\r\n", true, units({'a', '\r', '\n', 'b', '\r', '\n'})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(messageFileFromUtf8(c.source, c.crlf), c.expected);
  }
}

TEST(MessageSource, RefusesBytesThatAreNotUtf8WithTheirLine) {
  struct Case { std::string source; const char* error; };
  const Case kCases[] = {
      {"ok\nb\xFFq", "line 2: not UTF-8 (byte 5)"},
      {"\xC3", "line 1: not UTF-8 (byte 1)"},            // cut short
      {"\xC0\xAF", "line 1: not UTF-8 (byte 1)"},        // overlong
      {"\xED\xA0\x80", "line 1: not UTF-8 (byte 1)"},    // a surrogate
      {"\xF4\x90\x80\x80", "line 1: not UTF-8 (byte 1)"},  // above U+10FFFF
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    try {
      messageFileFromUtf8(c.source, false);
      ADD_FAILURE() << "no error";
    } catch (const MessageSourceError& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
}

// The text before the first section makes no locale of its own, so exactly one is expected. The
// u-umlaut goes in as two UTF-8 bytes and must come back as one UTF-16 unit.
TEST(MessageSource, TheLibraryReadsWhatItWrites) {
  const auto file = localization::LocalizationFile::fromBytes(
      messageFileFromUtf8("Comment\n[de_DE]\n3=Ein Argument ist ung\xC3\xBCltig\n256=%s\n", false), "m.msg");
  ASSERT_EQ(file.locales.size(), 1u);
  const auto& table = file.locales.at(u"de_DE");
  EXPECT_EQ(table.at(3), u"Ein Argument ist ung\u00FCltig");
  EXPECT_EQ(table.at(256), u"%s");
}

TEST(MessageSource, CheckGivesTheParsersErrorOnceAndWarnings) {
  struct Case { const char* what; std::string source; std::vector<std::string> findings; };
  const Case kCases[] = {
      {"good", "Notes before [any section]\n[en_US]\n1=a\n  2 = b\n; a=b\n", {}},
      {"error at its line", "[en_US]\n1=a\n\n1=b\n", {"m.msg:4: error: Duplicated msgId in localization file"}},
      {"word key", "[en_US]\nname=x\n", {"m.msg:2: warning: line is skipped as free text: \"name\" is not a message "
                                          "number (0 to 2147483647)"}},
      {"free text with blanks", "[en_US]\nsee the notes = below\n", {}},
      {"section again, CR LF", "[a]\r\n1=x\r\n[b]\r\n[a]\r\n",
       {"m.msg:4: warning: section [a] appears again (first at line 1): only this one is kept"}},
      {"names outside the 16-bit range kept whole", "[\xF0\x9F\x98\x80]\n\xF0\x9F\x98\x80=x\n[\xF0\x9F\x98\x80]\n",
       {"m.msg:2: warning: line is skipped as free text: \"\xF0\x9F\x98\x80\" is not a message number (0 to "
        "2147483647)",
        "m.msg:3: warning: section [\xF0\x9F\x98\x80] appears again (first at line 1): only this one is kept"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto check = checkMessageFile(messageFileFromUtf8(c.source, false), "m.msg");
    std::vector<std::string> findings;
    for (const auto& finding : check.findings) findings.push_back(finding.format("m.msg"));
    // Whole lists are compared, so an extra, missing or reordered finding fails, and a good source
    // must give an empty list.
    EXPECT_EQ(findings, c.findings);
  }
}

}  // namespace
}  // namespace vkt::tools
