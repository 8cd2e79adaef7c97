#pragma once

#include <ostream>
#include <vector>

#include "tools/common/text_encoding.h"
#include "tools/run/run_summary.h"

namespace vkt::tools {

// A TAP version 13 report: the plan, then one test point per run in the summary's order; a run
// that is not good is `not ok` with a YAML block of its verdict, exit codes and first error, a
// skipped one carries `# SKIP` and its reason.
void writeTap(std::ostream& out, const std::vector<SummaryProgram>& programs, const TextDecoder& decoder);

}  // namespace vkt::tools
