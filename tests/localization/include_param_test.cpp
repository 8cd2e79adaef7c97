/*
 * Checks how a parameter is put into a message text in place of %s, both as UTF-16 and as encoded
 * bytes appended to a line buffer. Each check captures standard error around the call, because the
 * result alone does not show whether a parameter was dropped. A replaced placeholder or an empty
 * parameter must leave standard error empty; a non-empty parameter without a placeholder must
 * leave the text unchanged and produce the warning.
 */
#include <gtest/gtest.h>

#include <regex>

#include "localization/localization_file.h"
#include "protocol/line_buffer.h"
#include "platform/text_encoding.h"
#include "stderr_capture.h"
#include "time_stamped_text.h"

namespace vkt::localization {
namespace {

const std::string kWarning =
    "LocalizationFile::_includeParam: Ignoring non-empty param, because no %s was found in msg ";

// What standard error shows for one ignored parameter: the trace entry, whose text ends
// before the message text, then the warning line with the text in brackets.
std::string warningPattern(const std::string& encodedText) {
  using test::escapedForRegex;
  // Both parts are escaped since the text may hold regex characters: unescaped, the [ok] of "Done
  // [ok]" would match a single letter. The warning line then ends in "[Done [ok]]".
  return "Error: " + std::string(test::kTimeStampPattern) + ": " + escapedForRegex(kWarning) + "\r?\n\r?\n" +
         escapedForRegex(kWarning + "[" + encodedText + "]") + "\r?\n";
}

TEST(IncludeParam, FirstPlaceholderOnly) {
  struct Case { std::u16string text; std::u16string parameter; std::u16string result; };
  const Case kCases[] = {
      {u"Copying %s", u"a.txt", u"Copying a.txt"},
      {u"%s of %s", u"1", u"1 of %s"},
      {u"%s", u"", u""},
      {u"[%s]", u"%s and %s", u"[%s and %s]"},  // the parameter is not searched again
      {u"100%% %s", u"x", u"100%% x"},
      {u"% s%S%s", u"x", u"% s%Sx"},
      {u"no placeholder", u"", u"no placeholder"},
      {u"", u"", u""},
  };
  // In "% s%S%s" only the last two units are a placeholder: neither a blank after the percent sign
  // nor a capital S counts.
  for (const Case& c : kCases) {
    SCOPED_TRACE(platform::encodeWide(c.text));
    test::StderrCapture stderrCapture;
    EXPECT_EQ(LocalizationFile::_includeParam(c.text, c.parameter), c.result);
    EXPECT_EQ(stderrCapture.finish(), "");
  }
}

TEST(IncludeParam, ParameterWithoutPlaceholderIsIgnoredWithAWarning) {
  test::StderrCapture stderrCapture;
  EXPECT_EQ(LocalizationFile::_includeParam(u"Done [ok]", u"a.txt"), u"Done [ok]");
  const std::string err = stderrCapture.finish();
  EXPECT_TRUE(std::regex_match(err, std::regex(warningPattern("Done [ok]")))) << err;
}

// The encoded form, as a translated line takes it in.
std::string appendedEncoded(std::u16string_view text, std::string_view parameter) {
  LineBuffer line;
  LocalizationFile::_appendEncodedParam(line, text, parameter);
  return std::string(line.view());
}

TEST(IncludeParam, EncodedFormKeepsTheParameterBytes) {
  struct Case { std::u16string text; std::string parameter; std::string result; };
  // The expected text around the parameter is encoded separately, so the parameter's own bytes can
  // be compared untouched. "\xE9t\xE9" is not valid UTF-8 and would change if it were converted on
  // the way.
  const std::string before = platform::encodeWide(u"Pr\u00fcfe ");
  const std::string after = platform::encodeWide(u" \u65e5\u672c %s");
  const Case kCases[] = {
      {u"Pr\u00fcfe %s \u65e5\u672c %s", "caf\xC3\xA9", before + "caf\xC3\xA9" + after},
      {u"Pr\u00fcfe %s \u65e5\u672c %s", "\xE9t\xE9", before + "\xE9t\xE9" + after},
      {u"%s", "", ""},
      {u"[%s]", "%s", "[%s]"},
      {u"Pr\u00fcfe ", "", before},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.parameter);
    test::StderrCapture stderrCapture;
    EXPECT_EQ(appendedEncoded(c.text, c.parameter), c.result);
    EXPECT_EQ(stderrCapture.finish(), "");
  }
  // Without a placeholder the "x" is dropped, and the warning shows the text in the same encoding
  // as the line.
  test::StderrCapture stderrCapture;
  EXPECT_EQ(appendedEncoded(u"\u65e5\u672c", "x"),
            platform::encodeWide(u"\u65e5\u672c"));
  const std::string err = stderrCapture.finish();
  EXPECT_TRUE(std::regex_match(err, std::regex(warningPattern(platform::encodeWide(u"\u65e5\u672c")))))
      << err;
}

}  // namespace
}  // namespace vkt::localization
