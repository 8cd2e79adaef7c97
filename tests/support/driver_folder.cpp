#include "driver_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vkt::test {
namespace {

const char* const kDriverName = "vkt_driver";
const char* const kProbeName = "probe";

fs::path uniqueFolder() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    fs::path candidate = fs::temp_directory_path() /
                         ("vkt-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (fs::create_directory(candidate)) return candidate;
  }
}

}  // namespace

fs::path fixturesDirectory() { return fs::path(executableDirectory()) / "fixtures"; }

DriverFolder::DriverFolder() : path_(uniqueFolder()) {
  const fs::path binaries = executableDirectory();
  fs::copy_file(binaries / (std::string(kDriverName) + kExecutableSuffix),
                path_ / (std::string(kProbeName) + kExecutableSuffix));
  // Windows finds a DLL beside the executable; elsewhere the driver's run path finds it.
  if (fs::exists(binaries / "vkt.dll")) fs::copy_file(binaries / "vkt.dll", path_ / "vkt.dll");
}

DriverFolder::~DriverFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string DriverFolder::programPath() const {
  return (path_ / (std::string(kProbeName) + kExecutableSuffix)).string();
}

void DriverFolder::writeFile(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + name);
}

void DriverFolder::copyFixture(const std::string& fixtureName, const std::string& asName) const {
  fs::copy_file(fixturesDirectory() / fixtureName, path_ / asName, fs::copy_options::overwrite_existing);
}

std::pair<std::string, std::string> DriverFolder::scriptCalls(const std::vector<std::string>& calls) const {
  std::string script;
  for (const auto& call : calls) script += call + "\n";
  writeFile("calls.txt", script);
  return {"VKT_DRIVER_CALLS", (path_ / "calls.txt").string()};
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
  options.workingDirectory = path_.string();
  options.environment = std::move(environment);
  return runProcess(programPath(), argv, options);
}

}  // namespace vkt::test
