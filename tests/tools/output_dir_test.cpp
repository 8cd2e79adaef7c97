/*
 * Checks how test names become file names: outputFileName maps one name by fixed rules, and
 * OutputDir::take adds a number when the result is already used in that folder.
 */
#include "tools/run/output_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vkt::tools {
namespace {

// The cut at 200 bytes does not split a character: 199 x and a two-byte character make 201 bytes,
// so that character goes whole and 199 bytes remain.
TEST(OutputFileName, KeepsEveryNameInsideTheFolderOnEveryPlatform) {
  struct Case {
    std::string name;
    std::string file;
  };
  const Case kCases[] = {
      {"crc", "crc"},
      {"", "_"},
      {".", "_"},
      {"..", "__"},
      {"../../etc/passwd", "_._.._etc_passwd"},
      {"..\\..\\boot.ini", "_._.._boot.ini"},
      {"C:\\Windows", "C__Windows"},
      {"a<b>c|d\"e*f?g", "a_b_c_d_e_f_g"},
      {"tab\there\nand\x7f", "tab_here_and_"},
      {".hidden", "_hidden"},
      {"dot.", "dot_"},
      {"blank ", "blank_"},
      {"con", "_con"},
      {"NUL.txt", "_NUL.txt"},
      {"Com1", "_Com1"},
      {"lpt9.log", "_lpt9.log"},
      {"com10", "com10"},
      {"console", "console"},
      {"caf\xc3\xa9#2", "caf\xc3\xa9#2"},
      {std::string(250, 'x'), std::string(200, 'x')},
      {std::string(199, 'x') + "\xc3\xa9", std::string(199, 'x')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputFileName(c.name), c.file);
  }
}

// The order of the calls matters, since each take reserves its name: crc also claims crc.end, and
// CRC~2 is why crc~2 becomes crc~2~2.
TEST(OutputDir, ANameTakenInAnyCaseOrAsAnEndRecordGetsANumber) {
  OutputDir folder("out");
  const auto taken = [&](const std::string& name) {
    return std::filesystem::u8path(folder.take(name)).filename().u8string();
  };
  EXPECT_EQ(taken("crc"), "crc");
  EXPECT_EQ(taken("CRC"), "CRC~2");
  EXPECT_EQ(taken("crc~2"), "crc~2~2");
  EXPECT_EQ(taken("crc.end"), "crc.end~2");
  EXPECT_EQ(taken("a/b"), "a_b");
  EXPECT_EQ(taken("a:b"), "a_b~2");
  EXPECT_EQ(taken("a_b"), "a_b~3");
}

}  // namespace
}  // namespace vkt::tools
