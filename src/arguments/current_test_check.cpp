#include "arguments/current_test_check.h"

#include <exception>
#include <string>
#include <vector>

#include "arguments/argument_check.h"
#include "catalog/diagnostic_catalog.h"
#include "cmdline/exit_codes.h"
#include "cmdline/kept_command_line.h"
#include "cmdline/startup.h"
#include "output/result_lines.h"
#include "platform/com_apartment.h"

namespace vkt::arguments {
namespace {

// The LogMessage number of a violation of the rule.
std::uint32_t violationMessage(ArgumentRule rule) {
  switch (rule) {
    case ArgumentRule::Name: return 11;
    case ArgumentRule::Form: return 12;
    case ArgumentRule::Type: return 13;
    case ArgumentRule::Constraint: return 14;
    case ArgumentRule::Missing: return 15;
    case ArgumentRule::Test: break;
  }
  return 16;
}

}  // namespace

void checkCurrentTestArguments() {
  const std::vector<std::string>* commandLine = keptCommandLine();
  if (!commandLine)
    endStartup({true, "VKT_CheckArguments: VKT_HandleCommandLineOptions was not called: no command line to check\n",
                kUnexpectedExit.code});
  const std::string& programPath = commandLine->front();
  std::vector<ArgumentFinding> findings;
  // Read where the XML layer can set COM up, as the getters read it: a test that uses WMI has
  // entered the multithreaded apartment. A failure there is raised again on this thread.
  std::exception_ptr failure;
  platform::runOutsideTheCallersApartment([&] {
    try {
      const DiagnosticCatalog catalog(programPath);
      findings = checkArguments(catalog, std::vector<std::string>(commandLine->begin() + 1, commandLine->end()));
    } catch (...) {
      failure = std::current_exception();
    }
  });
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const DiagnosticCatalogParseError& catalogFailure) {
    endStartup(describeStartupFailure(catalogFailure));
  }
  std::size_t violations = 0;
  for (const auto& finding : findings) violations += finding.violation ? 1 : 0;
  if (violations == 0) return;

  writeTestFailed(kArgumentViolationCode, "Arguments not valid: " + std::to_string(violations) +
                                              (violations == 1 ? " violation" : " violations"));
  for (const auto& finding : findings) {
    if (!finding.violation) continue;
    writeLogMessage(MessageKey(static_cast<std::int32_t>(MessageCategory::ServiceErrors), violationMessage(finding.rule)),
                    finding.describe(), "", kArgumentViolationCodeText);
  }
  endTest(kArgumentViolationExitCode);
}

}  // namespace vkt::arguments
