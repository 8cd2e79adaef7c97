#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "atomic_file.h"
#include "library_text.h"
#include "platform/file_reading.h"
#include "text_utf8.h"

namespace vkt::tools {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ToolPlatformTest : public ::testing::Test {
 protected:
  ToolPlatformTest() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / (std::string("vkt-tool-platform-") + test->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~ToolPlatformTest() override { fs::remove_all(folder_); }
  // A folder inside ours, named by UTF-8 text.
  fs::path subfolder(const std::string& utf8Name) const {
    const fs::path path = folder_ / fs::u8path(utf8Name);
    fs::create_directories(path);
    return path;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().u8string());
    return found;
  }
  fs::path folder_;
};

TEST_F(ToolPlatformTest, ReplaceFileWritesTheBytesWholeAndReplacesAnOldFile) {
  const std::string path = (folder_ / "t.msg").u8string();
  const std::string bytes("\xFF\xFE[\0e\0\r\0\n\0", 10);
  replaceFile(path, bytes);
  EXPECT_EQ(contents(fs::u8path(path)), bytes);
  replaceFile(path, "");
  EXPECT_EQ(contents(fs::u8path(path)), "");
  EXPECT_EQ(names(), std::vector<std::string>{"t.msg"});
}

TEST_F(ToolPlatformTest, ReplaceFileTakesAPathOutsideAscii) {
  // U+00FC is in the Windows code page of the tests, U+03A9 is not.
  for (const char* name : {"gr\xC3\xBC\xC3\x9F" "e", "\xCE\xA9 mega"}) {
    SCOPED_TRACE(name);
    const fs::path folder = subfolder(name);
    replaceFile((folder / "t.msg").u8string(), "bytes");
    EXPECT_EQ(contents(folder / "t.msg"), "bytes");
  }
}

// A folder where the file should go: the move fails, the folder stays, nothing is left over.
TEST_F(ToolPlatformTest, ReplaceFileThatCannotMoveLeavesNoTemporary) {
  const fs::path target = subfolder("t.msg");
  const std::string path = target.u8string();
  try {
    replaceFile(path, "bytes");
    FAIL() << "no error";
  } catch (const FileWriteError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("cannot write " + path + ": ", 0), 0u) << error.what();
  }
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(names(), std::vector<std::string>{"t.msg"});
}

TEST_F(ToolPlatformTest, ReplaceFileInAMissingFolderFails) {
  EXPECT_THROW(replaceFile((folder_ / "absent" / "t.msg").u8string(), "bytes"), FileWriteError);
  EXPECT_EQ(names(), std::vector<std::string>{});
}

// The library opens the path it is given in its own narrow text, even outside its code page.
TEST_F(ToolPlatformTest, LibraryPathNamesTheSameFile) {
  for (const char* name : {"plain", "gr\xC3\xBC\xC3\x9F" "e", "\xCE\xA9 mega"}) {
    SCOPED_TRACE(name);
    const fs::path file = subfolder(name) / "x.catalog.xml";
    std::ofstream(file) << "<DIAGNOSTIC/>";
    EXPECT_EQ(contents(platform::pathFromNarrow(libraryPath(file.u8string()))), "<DIAGNOSTIC/>");
  }
  // A text the code page holds comes back as it was.
  const std::string representable = (folder_ / fs::u8path("gr\xC3\xBC\xC3\x9F" "e")).u8string();
  EXPECT_EQ(fromLibraryText(libraryPath(representable)), representable);
}

TEST(TextUtf8, TakeCompleteUtf8LeavesACutSequenceForLater) {
  struct Case { std::string bytes; std::u16string units; std::string rest; };
  const Case kCases[] = {
      {"abc", u"abc", ""},
      {"a\xC3\xA9", u"a\u00E9", ""},
      {"a\xC3", u"a", "\xC3"},
      {"\xE2\x82", u"", "\xE2\x82"},
      {"x\xF0\x9F\x98", u"x", "\xF0\x9F\x98"},
      {"\xF0\x9F\x98\x80", u"\U0001F600", ""},
      {"\xFF" "a", u"\uFFFD" "a", ""},  // invalid, not cut: replaced
      {"a\x80", u"a\uFFFD", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::string pending = c.bytes;
    EXPECT_EQ(takeCompleteUtf8(pending), c.units);
    EXPECT_EQ(pending, c.rest);
  }
}

TEST(TextUtf8, Utf8FromUtf16PairsSurrogatesAndReplacesLoneOnes) {
  EXPECT_EQ(utf8FromUtf16(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8FromUtf16(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
            "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vkt::tools
