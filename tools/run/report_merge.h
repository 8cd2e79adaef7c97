#pragma once

#include "tools/run/run_options.h"

namespace vkt::tools {

// --merge: the runs of JSON Lines reports, of any host, shard or platform, joined into one
// suite summary and one report of each kind asked for, with a live suite's verdict and exit code.
// Each run is rebuilt from its records as it goes, so memory holds the runs' results, not their
// events. A report that is not ours, or of a newer format, is refused with its file and line, and
// then nothing is written; the reports are written whole at the end or not at all.
int runMerge(const Options& options);

}  // namespace vkt::tools
