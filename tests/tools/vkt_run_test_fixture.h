#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_parameters.h"
#include "tool_runner.h"

namespace vkt::test {

// vkt-run on the test driver, which makes the library calls of its script.
class VktRunTest : public ::testing::Test {
 protected:
  ProcessResult runDriver(const std::vector<std::string>& options, const std::vector<std::string>& calls,
                          const std::vector<std::string>& parameters = kTestParameters) {
    std::vector<std::string> arguments = options;
    arguments.push_back(probe());
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    return runTool(VKT_RUN, arguments, dir(), {folder_.scriptCalls(calls)});
  }
  // vkt-run on a shell script standing in for a test, for output the library never writes.
  ProcessResult runScript(const std::vector<std::string>& options, const std::string& script) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"/bin/sh", "-c", script});
    return runTool(VKT_RUN, arguments, dir());
  }
  std::string probe() const { return folder_.programPath(); }
  std::string dir() const { return folder_.path().string(); }
  std::string file(const char* name) const { return dir() + "/" + name; }

  DriverFolder folder_;
};

}  // namespace vkt::test
