#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "catalog/test_argument.h"

namespace vkt {

// One test of a diagnostic with its arguments in catalog order. It owns its arguments; an
// argument returned by addArgument keeps its address while more are appended.
class DiagnosticTest {
 public:
  DiagnosticTest() = default;
  DiagnosticTest(const DiagnosticTest&) = delete;
  DiagnosticTest& operator=(const DiagnosticTest&) = delete;

  std::string name;
  std::string fileName;
  std::string description;

  // Appends a new, empty argument and returns it for filling.
  TestArgument& addArgument();
  // Makes room for this many arguments in all, so that appending them does not reallocate.
  void reserveArguments(std::size_t count) { arguments_.reserve(count); }
  const std::vector<std::unique_ptr<TestArgument>>& arguments() const { return arguments_; }

  // describe of each argument, in order; nothing for a test without arguments.
  void describeArguments(std::string& out) const;
  // The TEST element: its opening line, one line per argument and the closing line.
  void writeXml(std::string& out) const;
  // The test's two entries, an empty line, then the entries of each argument.
  void writeDictionary(std::string& out) const;

 private:
  std::vector<std::unique_ptr<TestArgument>> arguments_;
};

}  // namespace vkt
