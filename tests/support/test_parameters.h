#pragma once

#include <string>
#include <vector>

namespace vkt::test {

// The four parameters every diagnostic test requires, so a run gets past start-up.
inline const std::vector<std::string> kTestParameters = {"-dev=d", "-quick=true", "-percent=10", "-subtest=s"};
// The same, tab-separated, as the driver's scripted "startup" call takes them.
inline const std::string kTestParametersCall = "-dev=d\t-quick=true\t-percent=10\t-subtest=s";

}  // namespace vkt::test
