#pragma once

#include <istream>
#include <ostream>

#include "tools/run/run_report.h"

namespace vkt::tools {

// How a run ended, written beside its transcript and read back by --replay. The record names
// the platform that wrote it, whose ranges its codes keep.
void writeEndRecord(std::ostream& out, const RunRecord& record);
// Throws std::runtime_error when the text is no end record, or when a field is missing, has
// the wrong type or a value outside the writing platform's range; the message names the field.
// A record that names no platform is taken as this platform's.
void readEndRecord(std::istream& in, RunRecord& record);

}  // namespace vkt::tools
