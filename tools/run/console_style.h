#pragma once

#include <string>
#include <string_view>

#include "tools/platform/run_system.h"

namespace vkt::tools {

// Whether the summary written to `stream` colours its verdicts, as --color WHEN says: always,
// never, or under auto only on a terminal that takes escape sequences and without a non-empty
// NO_COLOR in the environment. A file or a pipe never gets colour under auto.
bool colourShown(const std::string& when, Stream stream);

// The verdict name ("passed", "timed out", ...) in its colour: green for a pass, red for a
// failure, yellow for a run that was ended or never decided, dim for a skip.
std::string colouredVerdict(std::string_view verdict);

}  // namespace vkt::tools
