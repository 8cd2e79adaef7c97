#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file_reading.h"
#include "tools/platform/atomic_file.h"
#include "tools/platform/library_text.h"
#include "tools/platform/run_system.h"
#include "tools/text/text_utf8.h"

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

// Reads the child's stream to its end, waiting as vkt-run does.
std::string readToEnd(ChildProcess& child, Stream stream) {
  std::string bytes;
  char buffer[4096];
  while (child.isOpen(stream)) {
    waitForChildren({&child}, std::chrono::milliseconds(20));
    bytes.append(buffer, child.read(stream, buffer, sizeof buffer));
  }
  return bytes;
}

// Waits up to ten seconds, reading past what the child writes (under wine a crash makes the
// debugger write its report to the child's standard output).
std::optional<ExitStatus> waitForExit(ChildProcess& child) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < until) {
    if (auto status = child.poll()) return status;
    waitForChildren({&child}, std::chrono::milliseconds(20));
    for (Stream stream : {Stream::Output, Stream::Error}) child.read(stream, buffer, sizeof buffer);
  }
  return std::nullopt;
}

TEST(ChildProcess, ReadsBothStreamsToTheirEndsAndTheExitCode) {
  ChildProcess child({VKT_STAND_IN, "args", "two words", "back\\slash\"", "not-there"});
  EXPECT_EQ(readToEnd(child, Stream::Output), "two words\nback\\slash\"\nnot-there\nEndOfTest\n");
  EXPECT_EQ(readToEnd(child, Stream::Error), "");
  const auto status = waitForExit(child);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(conventionalExitCode(*status), 0);
  EXPECT_FALSE(child.groupAlive());
}

TEST(ChildProcess, ACrashIsNoExitAndKeepsItsSignalOrStatus) {
  ChildProcess child({VKT_STAND_IN, "crash"});
  const auto status = waitForExit(child);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(conventionalExitCode(*status), VKT_CRASH_EXIT);
  EXPECT_EQ(signalName(status->code), VKT_CRASH_NAME);
}

TEST(ChildProcess, KillingTheGroupEndsWhatTheTestStarted) {
  ChildProcess child({VKT_STAND_IN, "hang", "vkt-marker-platform-kill"});
  std::string first;
  char buffer[64];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until && first.find('\n') == std::string::npos) {
    waitForChildren({&child}, std::chrono::milliseconds(20));
    first.append(buffer, child.read(Stream::Output, buffer, sizeof buffer));
  }
  EXPECT_EQ(first, "UpdatePercentage 1\n");
  EXPECT_TRUE(child.groupAlive());
  child.killGroup();
  ASSERT_TRUE(waitForExit(child));
  // What was killed may take a moment to go, the helper longest: it is no child of ours, and
  // whoever inherits it reaps it. The wait at the child's end returns at once, so sleep.
  bool alive = true;
  for (const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       alive && std::chrono::steady_clock::now() < gone;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    alive = child.groupAlive();
  }
  EXPECT_FALSE(alive);
}

TEST(ChildProcess, AProgramThatIsNotThereCannotStart) {
  EXPECT_THROW(ChildProcess({fs::temp_directory_path().string() + "/vkt-no-such-program"}), std::runtime_error);
}

}  // namespace
}  // namespace vkt::tools
