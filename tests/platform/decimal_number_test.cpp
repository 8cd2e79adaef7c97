#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/decimal_number.h"

namespace vkt::test {
namespace {

// Each platform's reader against the same table: the forms std::from_chars takes and the
// ones it refuses or finds out of range.
TEST(DecimalNumber, ReadsTheCLocalesFormAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case kCases[] = {
      {"2.5", 2.5},
      {"-1e3", -1000},
      {"1.5E+3", 1500},
      {"00012", 12},
      {"1.", 1},
      {".5", 0.5},
      {"-.5e-3", -0.0005},
      {"0e999999", 0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
      {"1e400", std::nullopt},
      {"1e-400", std::nullopt},
      {"-1e-400", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5.2", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::readDecimalNumber(c.text), c.value);
  }
}

// Only part of a text is read, as a view into a longer one.
TEST(DecimalNumber, ReadsAViewWithoutWhatFollows) {
  const std::string text = "12.25xyz";
  EXPECT_EQ(platform::readDecimalNumber(std::string_view(text).substr(0, 5)), 12.25);
}

}  // namespace
}  // namespace vkt::test
