#include "arguments/current_test_check.h"

#include <string>
#include <vector>

#include "arguments/argument_check.h"
#include "catalog/diagnostic_catalog.h"
#include "cmdline/exit_codes.h"
#include "cmdline/kept_command_line.h"
#include "cmdline/startup.h"
#include "output/result_lines.h"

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
  try {
    const DiagnosticCatalog catalog(programPath);
    findings = checkArguments(catalog, std::vector<std::string>(commandLine->begin() + 1, commandLine->end()));
  } catch (const DiagnosticCatalogParseError& failure) {
    endStartup(describeStartupFailure(failure));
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
