#include <gtest/gtest.h>

#include "output/result_lines.h"

namespace vkt {
namespace {

TEST(PlainLogMessageHead, NumbersAndQuotedParameter) {
  EXPECT_EQ(plainLogMessageHead(MessageKey(-5, 4294967295u), "a\"b"), "-5 4294967295 \"a\"b\" ");
  EXPECT_EQ(plainLogMessageHead(MessageKey(3, 0), ""), "3 0 \"\" ");
}

}  // namespace
}  // namespace vkt
