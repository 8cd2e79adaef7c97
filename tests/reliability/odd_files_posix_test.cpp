// Files that are no regular files, or read without end: a FIFO nobody writes, standard
// input, a directory, /dev/zero, a gzip DTD, a message file of countless empty sections.
// Each is refused promptly with the loader's own error, or loads; nothing hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "driver_folder.h"
#include "install_path.h"
#include "localization/localization_file.h"
#include "localization/localization_file_error.h"
#include "message_file_bytes.h"
#include "test_parameters.h"
#include "tracelog/trace_log.h"

namespace vkt::test {
namespace {

namespace fs = std::filesystem;

enum class Kind { fifo, standardInput, directory, zeros };

// Nothing may exist at the path yet: mkfifo and create_symlink fail on an existing name, so tests
// that loop over the kinds in one folder remove the last entry first. A failed mkfifo assertion
// returns from this function only, and the caller goes on.
void make(const fs::path& at, Kind kind) {
  switch (kind) {
    case Kind::fifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
    case Kind::standardInput: fs::create_symlink("/dev/stdin", at); break;
    case Kind::directory: fs::create_directory(at); break;
    case Kind::zeros: fs::create_symlink("/dev/zero", at); break;
  }
}

struct Special {
  const char* title;
  Kind kind;
  // Expected text after the fixed head of the message; null where it depends on descriptor 0, so
  // that only the head is compared.
  const char* reason;
};
// /dev/stdin is whatever descriptor 0 is; under a test runner no regular file.
const Special kSpecials[] = {
    {"FIFO", Kind::fifo, "not a regular file"},
    {"/dev/stdin", Kind::standardInput, nullptr},
    {"directory", Kind::directory, "Is a directory"},
    {"/dev/zero", Kind::zeros, "not a regular file"},
};

void write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// Returns the loader's message, or "(loaded)", which matches no expected head, so a file that
// loads unexpectedly fails the comparison. An exception of another type passes through and fails
// the test.
std::string catalogFailure(const std::string& programPath) {
  try {
    const DiagnosticCatalog catalog(programPath);
    return "(loaded)";
  } catch (const DiagnosticCatalogParseError& failure) {
    return failure.what();
  }
}

class SpecialFilesTest : public ::testing::Test {
 protected:
  std::string programPath() const { return (folder_.path() / "probe").string(); }
  std::string catalogPath() const { return (folder_.path() / "probe.catalog.xml").string(); }
  DriverFolder folder_;
};

TEST_F(SpecialFilesTest, ACatalogThatIsNoRegularFileIsRefused) {
  for (const Special& s : kSpecials) {
    SCOPED_TRACE(s.title);
    fs::remove_all(catalogPath());
    make(catalogPath(), s.kind);
    const std::string head = "Document " + catalogPath() + " not parsed successfully: the file cannot be read: ";
    const std::string message = catalogFailure(programPath());
    EXPECT_EQ(message.substr(0, head.size()), head) << message;
    if (s.reason) {
      EXPECT_EQ(message.substr(head.size()), s.reason);
    }
  }
}

TEST_F(SpecialFilesTest, ADtdThatIsNoRegularFileOrIsCompressedIsRefused) {
  // The catalog stays the same throughout; only the DTD it names changes, and the expected message
  // shows that name resolved to the catalog's own folder.
  write(catalogPath(),
        "<?xml version=\"1.0\"?><!DOCTYPE DIAGNOSTIC SYSTEM \"catalog.dtd\">"
        "<DIAGNOSTIC Name=\"n\" Version=\"1\" FileName=\"f\"/>");
  const std::string dtd = (folder_.path() / "catalog.dtd").string();
  for (const Special& s : kSpecials) {
    SCOPED_TRACE(s.title);
    fs::remove_all(dtd);
    make(dtd, s.kind);
    const std::string head = "Document " + catalogPath() + " not parsed successfully: the DTD " + dtd +
                             " cannot be read: ";
    const std::string message = catalogFailure(programPath());
    EXPECT_EQ(message.substr(0, head.size()), head) << message;
    if (s.reason) {
      EXPECT_EQ(message.substr(head.size()), s.reason);
    }
  }
  // gzip is read as the bytes it is, never decompressed: the same DTD loads as plain text
  // and is no DTD compressed.
  const std::string kDtd =
      "<!ELEMENT DIAGNOSTIC EMPTY><!ATTLIST DIAGNOSTIC Name CDATA #REQUIRED Version CDATA #REQUIRED "
      "FileName CDATA #REQUIRED>";
  // The length is given because the bytes include zeros; without it the string would end before
  // the first zero, after three bytes.
  const std::string kCompressed(
      "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\xFF\xB3\x51\x74\xF5\x71\xF5"
      "\x75\xF5\x0B\x51\x70\xF1\x74\x74\xF7\xF3\x0F\x0E\xF1\x74\x56\x70"
      "\xF5\x0D\x08\x89\xB4\xB3\x51\x74\x0C\x09\xF1\xF1\x0C\x46\x91\xF2"
      "\x4B\xCC\x4D\x55\x70\x76\x71\x0C\x71\x54\x50\x0E\x72\x0D\x0C\xF5"
      "\x0C\x72\x75\x51\x08\x4B\x2D\x2A\xCE\xCC\xCF\xC3\x10\x77\xCB\xCC"
      "\x49\xC5\xA6\xC1\x0E\x00\x57\x70\x95\xAE\x76\x00\x00\x00",
      94);
  // The last pass left a link to /dev/zero here; writing without removing it would send the DTD to
  // the device and leave the link in place.
  fs::remove_all(dtd);
  write(dtd, kDtd);
  // Loading the plain text first shows that the catalog and the DTD are valid, so the failure
  // below comes from the compressed form.
  EXPECT_EQ(catalogFailure(programPath()), "(loaded)");
  write(dtd, kCompressed);
  // Shorter than the heads above, because here the file can be read and its content is refused.
  const std::string head = "Document " + catalogPath() + " not parsed successfully: ";
  const std::string message = catalogFailure(programPath());
  EXPECT_EQ(message.substr(0, head.size()), head) << message;
}

TEST_F(SpecialFilesTest, AMessageFileThatIsNoRegularFileIsRefused) {
  const std::string messages = (folder_.path() / "probe.msg").string();
  for (const Special& s : kSpecials) {
    SCOPED_TRACE(s.title);
    fs::remove_all(messages);
    make(messages, s.kind);
    try {
      const localization::LocalizationFile file(programPath());
      ADD_FAILURE() << "loaded";
    } catch (const localization::LocalizationFileError& failure) {
      EXPECT_EQ(failure.message, "Could not open messages file: <" + messages + ">");
    }
  }
}

// Decimal digits are ASCII, so widening each char gives the same UTF-16 text: 42 becomes u"42".
std::u16string number(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The whole start-up, as a test meets it: a FIFO nobody writes ends it at once with the
// loader's exit code instead of holding it.
TEST_F(SpecialFilesTest, AFifoEndsTheStartUpWithTheLoadersExitCode) {
  make(catalogPath(), Kind::fifo);
  auto run = folder_.run({"-version=true"});
  // A POSIX parent sees only the low eight bits of an exit code: 4098 arrives as 2 and 4100 as 4,
  // so the two failures stay distinct.
  EXPECT_EQ(run.exitCode, observedExitStatus(4098)) << run.err;
  // The catalog FIFO is still in place, so this run also expects the message file's failure to
  // decide the exit code.
  make(folder_.path() / "probe.msg", Kind::fifo);
  std::vector<std::string> debug = kTestParameters;
  debug.push_back("-debug=true");
  run = folder_.run(debug, {"end\t0"});
  EXPECT_EQ(run.exitCode, observedExitStatus(4100)) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(SpecialFilesTest, ManyEmptySectionsAndEntriesLoad) {
  std::u16string text;
  for (int i = 0; i < 200000; ++i) text += u"[" + number(i) + u"]\r\n";
  // This header comes last so that the entries below belong to en_US; it also brings the section
  // count to 200,000 + 1 = 200,001.
  text += u"[en_US]\r\n";
  for (int i = 0; i < 200000; ++i) text += number(i) + u"=\r\n";
  write(folder_.path() / "probe.msg", messageFileBytes(text));
  const localization::LocalizationFile file(programPath());
  EXPECT_EQ(file.locales.size(), 200001u);
  EXPECT_EQ(file.section("en_US")->size(), 200000u);
}

// The level is read once per process, so each case runs in a child process of its own.
TEST(SpecialConfigurationFiles, EachLeavesTheDefaultLevelOrIsRead) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* title;
    std::string content;  // written as a regular file when no special kind is given
    const Special* special;
    // Expected level, which the child hands back as its exit status; 1 is the default.
    int level;
  };
  const std::string verbose = "LogLevel Verbose\n";
  // verbose is 17 bytes, so padding it with limit - 17 spaces gives exactly the limit, which is
  // still read; limit spaces make it 17 bytes too long and the default stays. The special rows
  // pick from kSpecials by index, so its order matters.
  const Case kCases[] = {
      {"plain", verbose, nullptr, 2},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + verbose, nullptr, 2},
      {"at the size limit", verbose + std::string(TraceLog::kConfigurationSizeLimit - verbose.size(), ' '), nullptr, 2},
      {"beyond the size limit", verbose + std::string(TraceLog::kConfigurationSizeLimit, ' '), nullptr, 1},
      {"FIFO", "", &kSpecials[0], 1},
      {"/dev/stdin", "", &kSpecials[1], 1},
      {"directory", "", &kSpecials[2], 1},
      {"/dev/zero", "", &kSpecials[3], 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    DriverFolder folder;
    const fs::path file = folder.path() / "VKT-SDK-config.ini";
    if (c.special) {
      make(file, c.special->kind);
    } else {
      write(file, c.content);
    }
    ScopedInstallPath installPath(folder.path());
    // The threadsafe style starts the test program anew in the child, which repeats this test up
    // to the current case, so the folder and install path are set up there too. The empty pattern
    // accepts any standard error.
    EXPECT_EXIT(std::exit(static_cast<int>(TraceLog::configuredLevel())), ::testing::ExitedWithCode(c.level), "");
  }
}

}  // namespace
}  // namespace vkt::test
