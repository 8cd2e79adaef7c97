/*
 * Copies a test program into a scratch folder and runs the copy as a child process. The
 * constructor fills the folder, a case may then add files, and each run writes its script of calls
 * before starting the child there. run goes through runAs, so both prepare the child in the same
 * way.
 */
#include "driver_folder.h"

namespace fs = std::filesystem;

namespace vkt::test {
namespace {

// Without the suffix; the constructor and programPath both append it and must agree.
const char* const kProbeName = "probe";

}  // namespace

fs::path fixturesDirectory() { return fs::path(executableDirectory()) / "fixtures"; }

DriverFolder::DriverFolder(const std::string& program) {
  const fs::path& folder = folder_.path();
  const fs::path binaries = executableDirectory();
  // copy_file throws when the program is missing, so a failed setup ends in the constructor, not
  // in a later run.
  fs::copy_file(binaries / (program + kExecutableSuffix),
                folder / (std::string(kProbeName) + kExecutableSuffix));
  // Windows finds a DLL beside the executable; elsewhere the driver's run path finds it.
  if (fs::exists(binaries / "vkt.dll")) fs::copy_file(binaries / "vkt.dll", folder / "vkt.dll");
}

std::string DriverFolder::programPath() const {
  return (path() / (std::string(kProbeName) + kExecutableSuffix)).string();
}

void DriverFolder::writeFile(const std::string& name, const std::string& bytes) const {
  folder_.write(name, bytes);
}

void DriverFolder::copyFixture(const std::string& fixtureName, const std::string& asName) const {
  // Without overwrite_existing, copying onto a name already in the folder would throw.
  fs::copy_file(fixturesDirectory() / fixtureName, path() / asName, fs::copy_options::overwrite_existing);
}

// Calls "a" and "b" become "a\nb\n"; no calls give an empty file, which replaces the script of an
// earlier run.
std::pair<std::string, std::string> DriverFolder::scriptCalls(const std::vector<std::string>& calls) const {
  std::string script;
  for (const auto& call : calls) script += call + "\n";
  writeFile("calls.txt", script);
  return {"VKT_DRIVER_CALLS", folder_.file("calls.txt")};
}

ProcessResult DriverFolder::run(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& calls,
                                std::vector<std::pair<std::string, std::string>> environment) const {
  return runAs(programPath(), arguments, calls, std::move(environment));
}

ProcessResult DriverFolder::runAs(const std::string& argv0, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& calls,
                                  std::vector<std::pair<std::string, std::string>> environment) const {
  environment.push_back(scriptCalls(calls));

  std::vector<std::string> argv{argv0};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessOptions options;
  options.workingDirectory = path().string();
  options.environment = std::move(environment);
  // Starts the probe itself whatever argv0 says; argv0 only changes the program path the child
  // sees.
  return runProcess(programPath(), argv, options);
}

}  // namespace vkt::test
