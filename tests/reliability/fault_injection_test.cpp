// Faults put in at the platform layer, through its table of fallible operations: each must
// take the library's failure path for it, the same one a real failure of the system takes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "driver_folder.h"
#include "install_path.h"
#include "localization/localization_file.h"
#include "localization/localization_file_error.h"
#include "message_file_bytes.h"
#include "platform/system_calls.h"
#include "platform_traits.h"
#include "tracelog/trace_log.h"

namespace vkt::test {
namespace {

using platform::systemCalls;

// The table as it was, put back when the case ends however it ends.
class RestoredSystemCalls {
 public:
  // Copies the whole table, so a test may replace any number of entries without noting which; the
  // destructor writes them all back at once.
  RestoredSystemCalls() : saved_(systemCalls()) {}
  ~RestoredSystemCalls() { systemCalls() = saved_; }
  RestoredSystemCalls(const RestoredSystemCalls&) = delete;
  RestoredSystemCalls& operator=(const RestoredSystemCalls&) = delete;

 private:
  platform::SystemCalls saved_;
};

// Two locales, the first with two messages. The text ends its lines with CR LF, so a short read
// can fall between the two characters as well as inside one code unit.
const std::string kMessages = messageFileBytes("; probe\r\n[en_US]\r\n1=Debug line\r\n256=Text %s\r\n[de_DE]\r\n1=Zeile\r\n");
// At most three bytes per read: code units and line ends split between reads.
std::ptrdiff_t shortRead(char* buffer, std::size_t size, std::FILE* file) {
  // A request for 4096 bytes becomes 3, a request for 2 stays 2. Three is odd, so with two-byte
  // code units a full short read ends in the middle of one.
  return platform::defaultReadFile(buffer, size < 3 ? size : 3, file);
}

// The files are loaded in the test process itself, not in the probe, because a replaced table
// entry only acts in the process that replaced it.
class FaultInjectionTest : public ::testing::Test {
 protected:
  // Only the name matters to these tests: the paths of the message file and the catalog are
  // derived from it, and they must come out as the probe.msg and probe.catalog.xml that the tests
  // write.
  std::string programPath() const { return (folder_.path() / "probe.exe").string(); }
  std::string messagePath() const { return localization::LocalizationFile::messageFilePath(programPath()); }
  std::string catalogPath() const { return catalogPathFor(programPath()); }

  // The error text of loading the message file, or empty when it loads.
  std::string messageFileError() const {
    // The object is built only to see whether its constructor throws. An exception of another type
    // is not caught here and fails the test.
    try {
      const localization::LocalizationFile file(programPath());
      return {};
    } catch (const localization::LocalizationFileError& failure) {
      return failure.message;
    }
  }

  DriverFolder folder_;
  // Declared after folder_, so it is destroyed first: the real operations are back before the
  // folder's own destructor runs.
  RestoredSystemCalls restore_;
};

TEST_F(FaultInjectionTest, AMessageFileThatCannotBeOpened) {
  folder_.writeFile("probe.msg", kMessages);
  // The file is on disk and well formed, so the error can only come from the replaced entry.
  systemCalls().openFile = [](const std::filesystem::path&) -> std::FILE* { return nullptr; };
  EXPECT_EQ(messageFileError(), "Could not open messages file: <" + messagePath() + ">");
}

TEST_F(FaultInjectionTest, AMessageFileThatVanishesBetweenItsOpenAndItsRead) {
  folder_.writeFile("probe.msg", kMessages);
  // The open still succeeds and the very first read reports the end of the file. The text expected
  // is the one for reading, not the one for opening.
  systemCalls().readFile = [](char*, std::size_t, std::FILE*) -> std::ptrdiff_t { return 0; };
  EXPECT_EQ(messageFileError(), "Error reading messages file: <" + messagePath() + ">");
}

// The first read succeeds, the second fails as a disk does (EIO): a file read in part.
std::ptrdiff_t failingSecondRead(char* buffer, std::size_t size, std::FILE* file) {
  // The count outlives a test, since the function is static state shared by all its users on a
  // thread. A call with a null buffer sets it back to zero and reads nothing.
  static thread_local int calls = 0;
  if (buffer == nullptr) return calls = 0;
  // Both sample files are longer than 40 bytes, so the first read cannot take a whole file and the
  // loader has to come back for more.
  if (++calls == 1) return platform::defaultReadFile(buffer, size < 40 ? size : 40, file);
  errno = EIO;
  return -1;
}

TEST_F(FaultInjectionTest, AReadErrorInTheMiddleOfAMessageFileFailsTheLoad) {
  folder_.writeFile("probe.msg", kMessages);
  // Without this reset a count left by another test would make the first read fail, and the case
  // of a file read in part would not be tested.
  failingSecondRead(nullptr, 0, nullptr);
  systemCalls().readFile = failingSecondRead;
  EXPECT_EQ(messageFileError(), "Error reading messages file: <" + messagePath() + ">");
}

TEST_F(FaultInjectionTest, ShortReadsOfAMessageFileGiveTheSameTables) {
  folder_.writeFile("probe.msg", kMessages);
  systemCalls().readFile = shortRead;
  const localization::LocalizationFile file(programPath());
  // fromBytes parses the same bytes without reading a file, which gives the tables to compare
  // with. The count of two below rules out that both sides are equally empty.
  EXPECT_EQ(file.locales, localization::LocalizationFile::fromBytes(kMessages, messagePath()).locales);
  EXPECT_EQ(file.locales.size(), 2u);
}

// Low stands near the end of the text, so finding it after short reads shows that the tail arrived
// too.
const std::string kCatalog =
    "<DIAGNOSTIC Name=\"n\" Version=\"1\" FileName=\"f\"><TEST Name=\"t\" Description=\"d\" FileName=\"f\">"
    "<ARGUMENT Name=\"-a\" Description=\"x\" Type=\"Integer\" Required=\"true\" Low=\"1\"/></TEST></DIAGNOSTIC>\n";

TEST_F(FaultInjectionTest, TheXmlLayerFailingToCreateItsDocument) {
  folder_.writeFile("probe.catalog.xml", kCatalog);
  systemCalls().createXmlDocument = [](void** document) -> long {
    *document = nullptr;
    // The cast turns the code into a negative number where long has 32 bits, as a failed HRESULT
    // must be; on the other layer any errno value will do.
    return kPlatform.windowsLayer ? static_cast<long>(0x80040154) : 12;  // REGDB_E_CLASSNOTREG, ENOMEM
  };
  try {
    const DiagnosticCatalog catalog(programPath());
    FAIL() << "the catalog loaded";
  } catch (const DiagnosticCatalogParseError& failure) {
    const std::string message = failure.what();
    // The Windows layer has one fixed text, double space included. Elsewhere only the path and the
    // two characters ": " after it are compared, and the rest is printed if that fails.
    if (kPlatform.windowsLayer) {
      EXPECT_EQ(message, "DiagnosticCatalog::loadFromXMLFile(): Failed to instantiate  DOMDocument30 class.");
    } else {
      EXPECT_EQ(message.substr(0, catalogPath().size() + 2), catalogPath() + ": ") << message;
    }
  }
}

TEST_F(FaultInjectionTest, ShortReadsOfACatalogGiveTheSameCatalog) {
  folder_.writeFile("probe.catalog.xml", kCatalog);
  systemCalls().readFile = shortRead;
  const DiagnosticCatalog catalog(programPath());
  EXPECT_EQ(catalog.name, "n");
  // These two stop the test on failure, because the lines after them index the first element.
  ASSERT_EQ(catalog.tests().size(), 1u);
  ASSERT_EQ(catalog.tests()[0]->arguments().size(), 1u);
  EXPECT_EQ(catalog.tests()[0]->arguments()[0]->low, "1");
}

TEST_F(FaultInjectionTest, ACatalogThatVanishesBetweenItsOpenAndItsRead) {
  if (kPlatform.windowsLayer) GTEST_SKIP() << "MSXML reads the catalog file itself";
  folder_.writeFile("probe.catalog.xml", kCatalog);
  systemCalls().readFile = [](char*, std::size_t, std::FILE*) -> std::ptrdiff_t { return 0; };
  try {
    const DiagnosticCatalog catalog(programPath());
    FAIL() << "the catalog loaded";
  } catch (const DiagnosticCatalogParseError& failure) {
    // Only the part up to the reason is compared, so the parser's own wording for an empty
    // document is left open.
    const std::string head = "Document " + catalogPath() + " not parsed successfully: ";
    EXPECT_EQ(std::string(failure.what()).substr(0, head.size()), head) << failure.what();
  }
}

TEST_F(FaultInjectionTest, AReadErrorInTheMiddleOfACatalogFailsTheLoad) {
  folder_.writeFile("probe.catalog.xml", kCatalog);
  failingSecondRead(nullptr, 0, nullptr);
  systemCalls().readFile = failingSecondRead;
  try {
    const DiagnosticCatalog catalog(programPath());
    FAIL() << "the catalog loaded";
  } catch (const DiagnosticCatalogParseError& failure) {
    // The whole text is compared here: the errno set by the failing read must reach the message as
    // its reason.
    EXPECT_EQ(std::string(failure.what()),
              "Document " + catalogPath() + " not parsed successfully: the file cannot be read: " +
                  std::strerror(EIO));
  }
}

// The level is read once per process, so each case runs in a child process of its own.
TEST(FaultInjection, ARegistryReadThatFailsLeavesTheDefaultLevel) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // In the threadsafe style each child starts the test program afresh and runs this body up to its
  // own statement, so the folder, the configuration and the install path are set up again there.
  DriverFolder folder;
  std::ofstream(folder.path() / "VKT-SDK-config.ini", std::ios::binary) << "LogLevel Verbose\n";
  ScopedInstallPath installPath(folder.path());
  // The exit status carries the level out of the child. This first check shows that the file is
  // found and gives 2, so the 1 below can only come from the fault.
  EXPECT_EXIT(std::exit(static_cast<int>(TraceLog::configuredLevel())), ::testing::ExitedWithCode(2), "")
      << "without the fault the configuration is read";
  // The entry is replaced in the child alone; the parent's table is untouched and needs no
  // restoring.
  EXPECT_EXIT(
      {
        systemCalls().readInstallPath = []() -> std::optional<std::filesystem::path> { return std::nullopt; };
        std::exit(static_cast<int>(TraceLog::configuredLevel()));
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vkt::test
