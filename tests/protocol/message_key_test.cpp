#include <gtest/gtest.h>

#include "protocol/message_key.h"

namespace vkt {
namespace {

TEST(CategoryName, NamesEachValueAndInvalidOutside) {
  EXPECT_EQ(categoryName(0), "Unknown");
  EXPECT_EQ(categoryName(3), "Subtests");
  EXPECT_EQ(categoryName(7), "DeviceErrors");
  EXPECT_EQ(categoryName(8), "ServiceErrors");
  EXPECT_EQ(categoryName(11), "HardwareConfiguration");
  EXPECT_EQ(categoryName(14), "Debug");
  EXPECT_EQ(categoryName(15), "Invalid");
  EXPECT_EQ(categoryName(-1), "Invalid");
  EXPECT_EQ(categoryName(INT32_MIN), "Invalid");
}

// Made at compile time for the exported functions with a fixed message number.
static_assert(MessageKey(3, 256).plainStart.view() == "LogMessage 3 256 \"");
static_assert(MessageKey(7, 256).translatedStart.view() == "LogMessage DeviceErrors ");

TEST(MessageKey, StartsOfBothForms) {
  struct Case { std::int32_t category; std::uint32_t number; const char* plain; const char* translated; };
  const Case kCases[] = {
      {0, 0, "LogMessage 0 0 \"", "LogMessage Unknown "},
      {14, 1, "LogMessage 14 1 \"", "LogMessage Debug "},
      {11, 4294967295u, "LogMessage 11 4294967295 \"", "LogMessage HardwareConfiguration "},
      {15, 10, "LogMessage 15 10 \"", "LogMessage Invalid "},
      {INT32_MIN, 4294967295u, "LogMessage -2147483648 4294967295 \"", "LogMessage Invalid "},  // the longest
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.plain);
    const MessageKey key(c.category, c.number);
    EXPECT_EQ(key.plainStart.view(), c.plain);
    EXPECT_EQ(key.translatedStart.view(), c.translated);
  }
}

}  // namespace
}  // namespace vkt
