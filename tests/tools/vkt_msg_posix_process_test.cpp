#include <gtest/gtest.h>

#include <filesystem>

#include "tool_runner.h"

namespace vkt::test {
namespace {

// A file-size limit below the file: the write fails with EFBIG (SIGXFSZ is ignored), the
// temporary file goes and the old message file stays as it was.
TEST(VktMsgPosixTest, UnderAFileSizeLimitLeavesTheOldFile) {
  DriverFolder folder;
  const std::string dir = folder.path().string();
  std::string source = "[en_US]\n";
  for (int n = 1; n < 2000; ++n) source += std::to_string(n) + "=Message number " + std::to_string(n) + "\n";
  folder.writeFile("big.txt", source);
  folder.writeFile("big.msg", "the old file");
  ProcessOptions options;
  options.workingDirectory = dir;
  // The shell sets the limit in the child and then becomes vkt-msg.
  const auto run = runProcess("/bin/sh", {"sh", "-c", "ulimit -f 20 && exec \"$0\" big.txt big.msg", VKT_MSG},
                              options);
  EXPECT_EQ(run.err, "vkt-msg: cannot write big.msg: File too large\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(readFile(dir + "/big.msg"), "the old file");
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string().rfind("big.msg.", 0), 0u) << "left behind: " << entry.path();
}

}  // namespace
}  // namespace vkt::test
