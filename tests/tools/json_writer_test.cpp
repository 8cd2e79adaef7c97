/*
 * Compares the bytes of JsonRecord and JsonLines with what nlohmann's ordered_json dumps for the
 * same data. JsonRecord is tried value by value, and JsonLines on whole event and output records
 * made from parsed protocol lines. The ordered variant is needed because it keeps keys in the
 * order of insertion, which must equal the order in which the writer puts them. Seconds have a
 * fixed form the library cannot produce, so they are checked against literals and patched into the
 * reference text by withSeconds.
 */
#include "tools/run/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/protocol.h"
#include "tools/common/text_encoding.h"
#include "tools/run/run_report.h"

namespace vkt::tools {
namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 puts the document on one line, false leaves characters beyond ASCII as UTF-8,
// and replace turns invalid bytes into U+FFFD where the default handler would throw. The newline
// matches the one that ends a JsonRecord.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

std::string writtenText(const std::string& text) {
  JsonRecord record;
  record.begin();
  record.text("t", text);
  // Copies the result into a string, so the caller holds nothing that refers to the local record.
  return std::string(record.end());
}

TEST(JsonRecord, WritesTextsAsTheDocumentWriterDoes) {
  // The text with a zero byte needs its length of 10 spelled out, or it would end at the zero.
  // Literals such as "\xE2\x82" "A" are split because a hex escape would otherwise take the A as
  // another digit.
  const std::string kTexts[] = {
      "", "plain", "quote \" and backslash \\ and slash /", std::string("nul \0 byte", 10),
      "\x01\x07\x08\x09\x0A\x0B\x0C\x0D\x1B\x1F\x20\x7F",
      "r\xC3\xA9ussi \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",  // two, three and four bytes
      "r\xE9ussi",                      // a 1252 byte in a UTF-8 text
      "\x80\xBF\xC0\x80\xC1\xBF",       // lone continuations, overlong leads
      "\xE0\x80\x80\xE0\x9F\xBF",       // overlong three-byte forms
      "\xED\xA0\x80\xED\xBF\xBF",       // surrogates
      "\xF0\x80\x80\x80\xF4\x90\x80\x80\xF5\x80\x80\x80\xFF\xFE",  // overlong, above U+10FFFF, no lead
      "cut \xE2\x82", "cut \xF0\x9F\x98", "\xE2\x82" "A", "\xC3" "\xC3\xA9", "\xF0\x9F" "\xE2\x82\xAC",
      "\x93\xFA\x96\x7B",               // Shift-JIS bytes read as UTF-8
      "LogMessage 3 256 \"copying a.txt\" \"\" \"\"",
      std::string(100, '"') + std::string(37, '\x1F') + std::string(3, '\xE2'),
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(writtenText(text), dumped(Json{{"t", text}}));
  }
}

TEST(JsonRecord, WritesEveryShortByteSequenceAsTheDocumentWriterDoes) {
  // Every pair of bytes, and the sequences of up to four of the bytes where UTF-8's rules turn.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // The braces make a string of exactly two bytes, zero bytes included.
      const std::string text{static_cast<char>(first), static_cast<char>(second)};
      // ASSERT ends the test at the first difference; a fault in one rule could otherwise print
      // thousands of failures.
      ASSERT_EQ(writtenText(text), dumped(Json{{"t", text}})) << first << " " << second;
    }
  }
  // The values stand on both sides of the limits for lead and continuation bytes, among them 0x8F,
  // 0x90, 0x9F and 0xA0, where the allowed second byte changes after F4, F0, ED and E0. The 28 of
  // them make 28^4 = 614,656 sequences, where four free bytes would make over four billion.
  const unsigned char kTurns[] = {0x00, 0x1F, 0x22, 0x41, 0x5C, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                  0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1,
                                  0xF3, 0xF4, 0xF5, 0xFF};
  std::string text(4, ' ');
  for (unsigned char a : kTurns)
    for (unsigned char b : kTurns)
      for (unsigned char c : kTurns)
        for (unsigned char d : kTurns) {
          text[0] = static_cast<char>(a), text[1] = static_cast<char>(b), text[2] = static_cast<char>(c),
          text[3] = static_cast<char>(d);
          ASSERT_EQ(writtenText(text), dumped(Json{{"t", text}})) << ::testing::PrintToString(text);
          // The first three bytes alone also try sequences cut short by the end of the text.
          ASSERT_EQ(writtenText(text.substr(0, 3)), dumped(Json{{"t", text.substr(0, 3)}}));
        }
}

TEST(JsonRecord, WritesNumbersAndFlagsAsTheDocumentWriterDoes) {
  // Includes both zeros, the smallest subnormal and the largest double. 9007199254740993 is 2^53 +
  // 1, which a double cannot hold, so it is rounded before either writer sees it. NaN and infinity
  // are dumped as null.
  std::vector<double> reals = {0.0, -0.0, 1.0, 0.5, 1e-7, 0.0001, 0.00001, 123456.789, 1.0 / 3, 2.0 / 3,
                               1e15, 1e16, 1e21, 9007199254740993.0, 5e-324, std::numeric_limits<double>::max(),
                               -2.5, std::nan(""), std::numeric_limits<double>::infinity()};
  // Times as a run's clock gives them: nanoseconds since the start, in seconds.
  std::mt19937_64 random(20270102);
  // The remainder is below 10^14 nanoseconds, which gives times under 100,000 s. The generator has
  // a fixed seed, so a failing value comes up again in the next run.
  for (int i = 0; i < 20000; ++i) reals.push_back(static_cast<double>(random() % 100000000000000ULL) / 1e9);
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t bits = random();
    double value;
    // Copying 64 random bits into a double reaches exponents from end to end, subnormals and NaNs
    // among them, which the clock times above do not.
    std::memcpy(&value, &bits, sizeof value);
    reals.push_back(value);
  }
  for (double value : reals) {
    JsonRecord record;
    record.begin();
    record.realNumber("seconds", value);
    ASSERT_EQ(std::string(record.end()), dumped(Json{{"seconds", value}})) << value;
  }
  JsonRecord record;
  record.begin();
  record.unsignedNumber("a", 0);
  record.unsignedNumber("b", std::numeric_limits<std::uint64_t>::max());
  record.signedNumber("c", -1);
  record.signedNumber("d", std::numeric_limits<std::int64_t>::min());
  record.flag("e", true);
  record.flag("f", false);
  record.keyword("g", "LogMessage");
  EXPECT_EQ(std::string(record.end()), dumped(Json{{"a", 0u},
                                                   {"b", std::numeric_limits<std::uint64_t>::max()},
                                                   {"c", -1},
                                                   {"d", std::numeric_limits<std::int64_t>::min()},
                                                   {"e", true},
                                                   {"f", false},
                                                   {"g", "LogMessage"}}));
}

// Rounding may carry, as 59.9999996 gives 60.000000. A minus sign is dropped when nothing but
// zeros is left: -0.0000004 gives 0.000000, while -0.25 keeps its sign. At 1e9 the form changes to
// 1000000000.0 without six decimals, and values that are not finite become null.
TEST(JsonRecord, WritesSecondsWithSixDecimals) {
  const struct {
    double seconds;
    const char* written;
  } kCases[] = {
      {0.0, "0.000000"},           {-0.0, "0.000000"},          {0.0000004, "0.000000"},
      {0.0000006, "0.000001"},     {0.000123456789, "0.000123"}, {1.0 / 3, "0.333333"},
      {1.5, "1.500000"},           {59.9999996, "60.000000"},   {12345.678901234, "12345.678901"},
      {-0.25, "-0.250000"},        {-0.0000004, "0.000000"},    {999999999.999999, "999999999.999999"},
      {1e9, "1000000000.0"},       {std::nan(""), "null"},      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : kCases) {
    JsonRecord record;
    record.begin();
    record.seconds("seconds", c.seconds);
    EXPECT_EQ(std::string(record.end()), std::string("{\"seconds\":") + c.written + "}\n") << c.seconds;
  }
}

// The seconds as the writer puts them: six decimals, which a document cannot be told to write.
std::string withSeconds(std::string dumpedWithNull, double seconds) {
  char digits[32];
  // Agrees with the writer for values from 0 to below 1e9, and the times used below stay in that
  // range. A tiny negative value would get a minus sign here that the writer leaves out.
  std::snprintf(digits, sizeof digits, "%.6f", seconds);
  const std::string placeholder = "\"seconds\":null";
  // The placeholder must be present, or find returns npos and replace throws. Quotes inside a text
  // are escaped in the dump, so a protocol line cannot imitate it.
  dumpedWithNull.replace(dumpedWithNull.find(placeholder), placeholder.size(), "\"seconds\":" + std::string(digits));
  return dumpedWithNull;
}

// The event record built whole as a document, as the rare records still are.
std::string documentEvent(const Event& e, std::size_t lineBytes, double seconds, const TextDecoder& decoder,
                          const std::string& test) {
  const auto text = [&](const std::string& bytes) { return decoder.toUtf8(bytes); };
  Json j;
  j["type"] = "event";
  // The key is left out for an empty name rather than written as an empty text.
  if (!test.empty()) j["test"] = test;
  j["line"] = e.lineNumber;
  // Holds the place of the seconds between line and kind, so that withSeconds can fill them in
  // without changing the order of the keys.
  j["seconds"] = nullptr;
  j["kind"] = std::string(eventKindName(e.kind));
  switch (e.kind) {
    case EventKind::LogMessage:
      j["form"] = e.translated ? "translated" : "plain";
      j["role"] = std::string(logMessageRoleName(logMessageRole(e)));
      // The category and its name do not pass through the decoder. Bytes in them that are not
      // UTF-8 are left to the replacement in dumped, whatever the code page.
      j["category"] = e.category;
      j["categoryName"] = e.categoryName;
      if (e.translated) {
        j["messageText"] = text(e.messageText);
      } else {
        j["messageNumber"] = e.messageNumber;
        j["parameter"] = text(e.parameter);
      }
      // Repeats the message text or the parameter under one key that both forms share.
      j["text"] = text(e.translated ? e.messageText : e.parameter);
      j["secondText"] = text(e.secondText);
      j["thirdText"] = text(e.thirdText);
      j["ambiguous"] = e.ambiguous;
      break;
    case EventKind::UpdatePercentage: j["percent"] = e.percent; break;
    case EventKind::TestFailed:
      j["code"] = e.failureCode;
      j["text"] = text(e.failureText);
      break;
    case EventKind::EndOfTest: break;
    case EventKind::ProtocolError: j["error"] = e.error; break;
  }
  j["raw"] = text(e.line);
  j["crlf"] = e.crlf;
  // Written just for a line that was cut. For "EndOfTest\r" the event's line has 9 bytes and the
  // carriage return adds one, which equals the 10 bytes given, so the key is absent unless the
  // count is larger.
  if (lineBytes > e.line.size() + (e.crlf ? 1 : 0)) j["lineBytes"] = lineBytes;
  return withSeconds(dumped(j), seconds);
}

TEST(JsonLines, EventsAndOutputAreTheDocumentsBytes) {
  const std::string kLines[] = {
      "LogMessage 3 256 \"copying a.txt\" \"\" \"\"",
      "LogMessage 3 256 \"say \"hi\" \" \"\" \"\"",                    // a quote inside: ambiguous
      "LogMessage 7 256 \"tab\there\" \"\x01\x1F\x7F\" \"back\\slash\"",
      "LogMessage 7 256 \"r\xE9ussi\" \"\" \"42\"",                      // 1252 text
      "LogMessage 3 256 \"r\xC3\xA9ussi \xF0\x9F\x98\x80\" \"\" \"\"\r",  // UTF-8 text, CR LF
      "LogMessage Subtests \x93\xFA\x96\x7B \"\x83\x65\x83\x58\x83\x67\" \"\"",  // 932 text, translated
      "LogMessage \xFF\xE2\x82 \"a\" \"b\"",                               // a category that is no UTF-8
      "LogMessage 3 1 \"\" \"\" \"\"", "LogMessage 3 300 \"\" \"\" \"\"",
      "UpdatePercentage 50", "UpdatePercentage 300",
      "TestFailed 12 \"bad \xE9 \xC3\xA9\"", "EndOfTest", "EndOfTest\r", "",
      "garbage \xE2\x82 line \xED\xA0\x80 \"", "LogMessage 3 256 \"cut",
  };
  const double kSeconds[] = {0, 0.000123456789, 1.0 / 3, 12345.678901234};
  // The same bytes are read under three encodings, so a line that is valid in one is broken or
  // means other characters in another.
  for (const char* codePage : {"UTF-8", "1252", "932"}) {
    const auto decoder = TextDecoder::named(codePage);
    ASSERT_TRUE(decoder) << codePage;
    // The empty name tests the record without its test key; the other has quotes to escape and a
    // byte that is not UTF-8.
    for (const std::string test : {"", "suite \"t\" \xFF#2"}) {
      std::ostringstream written, expected;
      JsonLines lines(&written, *decoder, test);
      std::size_t number = 0;
      for (const std::string& line : kLines) {
        ++number;
        const Event event = parseLine(line, number);
        const std::size_t lineBytes = line.size() + (number % 3 == 0 ? 1000 : 0);  // every third one cut
        const double seconds = kSeconds[number % 4];
        lines.event(event, lineBytes, seconds);
        expected << documentEvent(event, lineBytes, seconds, *decoder, test);
        // Output records take the line as it came, including a final carriage return, which the
        // event records report through crlf.
        lines.output(number, line);
        Json output{{"type", "output"}};
        if (!test.empty()) output["test"] = test;
        output["line"] = number;
        output["raw"] = decoder->toUtf8(line);
        expected << dumped(output);
      }
      // Compares the two streams whole, so records out of order or stray bytes between them fail
      // as well.
      EXPECT_EQ(written.str(), expected.str()) << codePage << " " << test;
    }
  }
}

}  // namespace
}  // namespace vkt::tools
