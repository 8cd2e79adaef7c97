#pragma once

#include <string>

#include "tool_runner.h"

namespace vkt::test {

// What vkt-run reports after its first line for the example's quick walking-ones run: the
// same on every build, native or under wine.
inline const std::string kQuickWalkingOnesReport = lines({
    "  line 1: string \"memtest walking-ones: 64 KiB on mem0 (quick)\"",
    "  line 3: string \"walking ones: bit 0 to 7\"",
    "  line 29: string \"walking ones: bit 8 to 15\"",
    "  line 55: string \"walking ones: bit 16 to 23\"",
    "  line 81: string \"walking ones: bit 24 to 31\"",
    "  line 107: result 0",
    "progress:        101 update(s), last 100%",
    "TestFailed:      none",
    "EndOfTest:       line 108",
    "exit code:       0",
    "run time:        <t>",
    "protocol errors: none",
    "verdict:         passed",
});

}  // namespace vkt::test
