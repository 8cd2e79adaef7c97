#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "scratch_folder.h"

namespace vkt::test {

// A throw-away folder holding the test driver as "probe" (probe.exe on Windows), the library
// beside it where the platform needs that, and whatever fixture files a case writes there.
// The driver runs as a real process with the folder as its current directory.
class DriverFolder {
 public:
  // program: another test executable of the build to hold as "probe" instead of the driver.
  explicit DriverFolder(const std::string& program = "vkt_driver");

  const std::filesystem::path& path() const { return folder_.path(); }
  // The probe's full path: its program path unless a case passes another.
  std::string programPath() const;

  void writeFile(const std::string& name, const std::string& bytes) const;
  void copyFixture(const std::string& fixtureName, const std::string& asName) const;
  // Writes the driver's script of calls, one per element, into the folder and returns the
  // environment variable that points the driver at it.
  std::pair<std::string, std::string> scriptCalls(const std::vector<std::string>& calls) const;

  // Runs the probe with these command-line arguments; after VKT_HandleCommandLineOptions
  // returns it makes the scripted calls, one per element (see tests/driver/driver.cpp).
  ProcessResult run(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& calls = {},
                    std::vector<std::pair<std::string, std::string>> environment = {}) const;

  // Like run, but with an explicit program path as argv[0].
  ProcessResult runAs(const std::string& argv0, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& calls = {},
                      std::vector<std::pair<std::string, std::string>> environment = {}) const;

 private:
  ScratchFolder folder_;
};

// The folder of the checked-in fixture files, copied beside the test executables by the build.
std::filesystem::path fixturesDirectory();

}  // namespace vkt::test
