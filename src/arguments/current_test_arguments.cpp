#include "arguments/current_test_arguments.h"

#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "catalog/diagnostic_catalog.h"
#include "cmdline/command_line_parameters.h"
#include "cmdline/kept_command_line.h"

namespace vkt::arguments {
namespace {

// The test's arguments by name with their defaults (empty: none); the first entry of a name
// counts, as the first test of a name does.
using CatalogDefaults = std::map<std::string, std::string>;

CatalogDefaults defaultsOf(const DiagnosticCatalog& catalog, const std::string& testName) {
  CatalogDefaults defaults;
  if (const DiagnosticTest* test = catalog.findTest(testName)) {
    for (const auto& argument : test->arguments()) defaults.emplace(argument->name, argument->value);
  }
  return defaults;
}

// Read on a thread of its own: the caller's thread may be in a COM apartment the Windows
// parser cannot use (a test that uses WMI has entered the multithreaded one). Nothing when the
// catalog cannot be read, for whatever reason, a thread that cannot start included.
std::optional<CatalogDefaults> readCatalogDefaults(const std::string& programPath, const std::string& testName) {
  std::optional<CatalogDefaults> defaults;
  try {
    std::thread reader([&] {
      try {
        defaults = defaultsOf(DiagnosticCatalog(programPath), testName);
      } catch (...) {
        // Nothing may leave the thread; the catalog counts as unreadable.
      }
    });
    reader.join();
  } catch (const std::system_error&) {
  }
  return defaults;
}

class CurrentTestArguments {
 public:
  ArgumentText find(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!parameters_) {
      const std::vector<std::string>* commandLine = keptCommandLine();
      if (!commandLine) return {VKT_ARGUMENT_NO_STARTUP, {}};
      parameters_.emplace(*commandLine);
      defaults_ = readCatalogDefaults(parameters_->programPath(), parameters_->getRequired("-subtest"));
    }
    if (!defaults_) return {VKT_ARGUMENT_NO_CATALOG, {}};
    const auto argument = defaults_->find(name);
    if (argument == defaults_->end()) return {VKT_ARGUMENT_UNKNOWN, {}};
    if (auto given = parameters_->find(name)) return {VKT_ARGUMENT_GIVEN, std::move(*given)};
    // An empty Value is no default, as the catalog's printers show none for it.
    if (argument->second.empty()) return {VKT_ARGUMENT_ABSENT, {}};
    return {VKT_ARGUMENT_DEFAULT, argument->second};
  }

 private:
  std::mutex mutex_;
  std::optional<CommandLineParameters> parameters_;
  std::optional<CatalogDefaults> defaults_;
};

}  // namespace

ArgumentText findCurrentTestArgument(const std::string& name) {
  // Never destroyed: an exit handler may still read an argument.
  static auto* const arguments = new CurrentTestArguments;
  return arguments->find(name);
}

}  // namespace vkt::arguments
