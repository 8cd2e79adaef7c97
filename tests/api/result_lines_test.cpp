/*
 * Checks how category numbers become names and how the head of a plain LogMessage line is built
 * from a MessageKey.
 */
#include <gtest/gtest.h>

#include "api/result_lines.h"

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

// The quote inside the parameter is not escaped, and the largest message number shows that it is
// written as unsigned.
TEST(PlainLogMessageHead, NumbersAndQuotedParameter) {
  EXPECT_EQ(plainLogMessageHead(MessageKey(-5, 4294967295u), "a\"b"), "-5 4294967295 \"a\"b\" ");
  EXPECT_EQ(plainLogMessageHead(MessageKey(3, 0), ""), "3 0 \"\" ");
}

}  // namespace
}  // namespace vkt
