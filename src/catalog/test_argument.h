#pragma once

#include <string>

namespace vkt {

// One argument of a test, as its catalog entry states it. Every field is the attribute's text;
// nothing is parsed or checked. An empty optional field means the constraint was not given.
class TestArgument {
 public:
  TestArgument() = default;
  TestArgument(const TestArgument&) = delete;
  TestArgument& operator=(const TestArgument&) = delete;

  std::string name;
  std::string description;
  std::string type;
  std::string required;
  std::string value;
  std::string equalTo;
  std::string differentThan;
  std::string greaterThan;
  std::string equalToOrLessThan;
  std::string lessThan;
  std::string equalToOrGreaterThan;
  std::string list;
  std::string low;
  std::string high;

  // The usage lines of this argument: the name line, one line per given constraint or
  // default, and the required line.
  void describe(std::string& out) const;
  // One ARGUMENT element line, attributes in a fixed order, values escaped for XML.
  void writeXml(std::string& out) const;
  // The name and description entries, keyed under the given test name.
  void writeDictionary(std::string& out, const std::string& testName) const;
};

}  // namespace vkt
