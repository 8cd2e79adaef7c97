/*
 * Checks that platform::readInstallPath gives back what ScopedInstallPath has set, and that a
 * setting that is absent, empty or too long is told apart. Each setting lasts for the scope of its
 * object, so the blocks keep one case from reaching into the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "install_path.h"
#include "platform/registry.h"
#include "platform_traits.h"

namespace vkt::test {
namespace {

namespace fs = std::filesystem;

TEST(InstallPath, ReadsWhatWasSetAndNothingWhenAbsent) {
  {
    const ScopedInstallPath setting(fs::u8path(u8"/tmp/vkt caf\u00e9 \u65e5\u672c/"));
    const auto read = platform::readInstallPath();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->u8string(), u8"/tmp/vkt caf\u00e9 \u65e5\u672c/");
  }
  {
    // Set but empty still counts as set: the optional has a value, and that value is an empty
    // path.
    const ScopedInstallPath setting(fs::path(""));
    const auto read = platform::readInstallPath();
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->empty());
  }
  const ScopedInstallPath none(std::nullopt);
  EXPECT_FALSE(platform::readInstallPath().has_value());
}

// The registry value is read into 260 UTF-16 code units, its terminating NUL included.
TEST(InstallPath, RegistryValueMustFitItsBuffer) {
  if (!kPlatform.windowsLayer) GTEST_SKIP() << "the setting is an environment variable here";
  const std::string fits = "C:\\" + std::string(256, 'a');  // 259 units and the NUL
  {
    const ScopedInstallPath setting{fs::path(fits)};
    const auto read = platform::readInstallPath();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->string(), fits);
  }
  // One more character makes 260 units, 261 with the NUL. The value is then reported as absent,
  // not cut short.
  const ScopedInstallPath setting{fs::path(fits + "b")};
  EXPECT_FALSE(platform::readInstallPath().has_value());
}

}  // namespace
}  // namespace vkt::test
