/*
 * Checks the trace level and the trace output of whole processes. Each test writes a configuration
 * file, sets or clears the installation folder, and then starts the trace probe, which inherits
 * that setting and prints its enabled levels or writes entries. Separate processes are needed
 * because the configuration is read once per process, so a changed file shows only in the next
 * probe. The setting object must still be alive when the probe starts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "driver_folder.h"
#include "install_path.h"
#include "time_stamped_text.h"

namespace vkt::test {
namespace {

namespace fs = std::filesystem;

const char* const kConfigName = "VKT-SDK-config.ini";

// Each case runs the trace probe in a fresh folder (its current directory), with the
// installation folder set or cleared as the case needs.
class TraceLevelTest : public ::testing::Test {
 protected:
  ProcessResult probe(const std::vector<std::string>& arguments) {
    // The program is named by its full path, since the child's current directory is the scratch
    // folder and not the folder of the executables.
    const std::string program =
        (fs::path(executableDirectory()) / (std::string("trace_probe") + kExecutableSuffix)).string();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.workingDirectory = folder_.path().string();
    return runProcess(program, argv, options);
  }
  std::string levels() { return probe({"levels"}).out; }

  static void writeText(const fs::path& path, const std::string& text) {
    // Binary mode keeps the line ends exactly as the case spells them. The temporary stream closes
    // at the end of the statement, so the file is complete before a probe starts.
    std::ofstream(path, std::ios::binary) << text;
  }
  // The folder's native text with a separator at its end.
  static fs::path withSeparator(const fs::path& folder) {
    // The native string is wide on Windows; staying with it avoids a narrow conversion that could
    // lose characters outside ASCII.
    fs::path::string_type text = folder.native();
    text += fs::path::preferred_separator;
    return fs::path(text);
  }

  DriverFolder folder_;
};

TEST_F(TraceLevelTest, WithoutSettingOrFileTheLevelIsInfo) {
  const ScopedInstallPath none(std::nullopt);
  EXPECT_EQ(levels(), platformLines("Error Info\n"));
}

TEST_F(TraceLevelTest, FileInTheInstallationFolderSetsTheLevel) {
  const fs::path install = folder_.path() / "install";
  fs::create_directory(install);
  const ScopedInstallPath setting(withSeparator(install));
  struct Case { const char* file; const char* levels; };
  // The third case keeps the default Info because "LogLevel=Verbose" is a single token and so no
  // key with a value; in the fourth the later pair wins.
  const Case kCases[] = {
      {"LogLevel Verbose\r\n", "Error Info Verbose\n"},
      {"LogLevel Error\r\n", "Error\n"},
      {"[Trace]\r\nLogLevel=Verbose\r\n", "Error Info\n"},
      {"LogLevel Verbose\r\nLogLevel Info\r\n", "Error Info\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    // Opening the file truncates it, so each case replaces the text of the one before.
    writeText(install / kConfigName, c.file);
    EXPECT_EQ(levels(), platformLines(c.levels));
  }
}

// A folder without a separator at its end gets one, rather than running on into the name.
TEST_F(TraceLevelTest, FolderWithoutTrailingSeparatorStillFindsTheFile) {
  const fs::path install = folder_.path() / "install";
  fs::create_directory(install);
  writeText(install / kConfigName, "LogLevel Error\n");
  // A decoy beside the folder, named "install" plus the file name: a path joined without a
  // separator would find it and print Verbose as well.
  writeText(folder_.path() / (std::string("install") + kConfigName), "LogLevel Verbose\n");
  const ScopedInstallPath setting(install);
  EXPECT_EQ(levels(), platformLines("Error\n"));
}

TEST_F(TraceLevelTest, WithoutSettingTheFileIsLookedUpInTheCurrentDirectory) {
  writeText(folder_.path() / kConfigName, "LogLevel Verbose\n");
  {
    const ScopedInstallPath none(std::nullopt);
    EXPECT_EQ(levels(), platformLines("Error Info Verbose\n"));
  }
  {
    // An empty setting must act like no setting, not like the root folder.
    const ScopedInstallPath empty(fs::path(""));
    EXPECT_EQ(levels(), platformLines("Error Info Verbose\n"));
  }
  // A setting that names a folder without the file: the current directory is not tried.
  fs::create_directory(folder_.path() / "empty");
  // The Verbose file from above still lies in the current directory, so the answer Info shows that
  // it was not read.
  const ScopedInstallPath elsewhere(withSeparator(folder_.path() / "empty"));
  EXPECT_EQ(levels(), platformLines("Error Info\n"));
}

TEST_F(TraceLevelTest, InstallationFolderOutsideAscii) {
  const fs::path install = folder_.path() / fs::u8path(u8"Pr\u00fcfung \u65e5\u672c");
  fs::create_directories(install);
  writeText(install / kConfigName, "LogLevel Verbose\n");
  const ScopedInstallPath setting(withSeparator(install));
  EXPECT_EQ(levels(), platformLines("Error Info Verbose\n"));
}

TEST_F(TraceLevelTest, ConfigurationIsReadOncePerProcess) {
  const fs::path config = folder_.path() / kConfigName;
  writeText(config, "LogLevel Verbose\n");
  const ScopedInstallPath none(std::nullopt);
  // All three steps run in one process: the file says Error before the second "levels", which must
  // still print the levels of Verbose.
  const auto run = probe({"levels", "write", config.string(), "LogLevel Error", "levels"});
  EXPECT_EQ(run.out, platformLines("Error Info Verbose\nError Info Verbose\n"));
  EXPECT_EQ(levels(), platformLines("Error\n"));  // the next process reads it afresh
}

TEST_F(TraceLevelTest, EntriesReachStandardErrorWholeAndOnlyWhenEnabled) {
  writeText(folder_.path() / kConfigName, "LogLevel Error\n");
  const ScopedInstallPath none(std::nullopt);
  // At level Error the entry of level 1 is dropped and that of level 0 is written. Its percent
  // signs must come out unchanged, which they would not if the text were used as a format string.
  const auto run = probe({"trace", "1", "not written\n", "trace", "0", "disk 100% full %s\n"});
  // Two line ends are expected, one from the text itself and one that ends the entry. regex_match
  // must cover all of standard error, so an extra entry would fail the test.
  const std::string pattern = "Error: " + std::string(kTimeStampPattern) + ": disk 100% full %s" +
                              platformLines("\n\n");
  EXPECT_TRUE(std::regex_match(run.err, std::regex(pattern))) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace vkt::test
