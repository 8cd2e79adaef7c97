#include "catalog/diagnostic_test.h"

#include "catalog/catalog_text.h"

namespace vkt {

TestArgument& DiagnosticTest::addArgument() {
  arguments_.push_back(std::make_unique<TestArgument>());
  return *arguments_.back();
}

void DiagnosticTest::describeArguments(std::string& out) const {
  for (const auto& argument : arguments_) argument->describe(out);
}

void DiagnosticTest::writeXml(std::string& out) const {
  writeLine(out, "\t<TEST Name=\"" + xmlAttributeText(name) + "\" FileName=\"" +
                     xmlAttributeText(fileName) + "\" Description=\"" +
                     xmlAttributeText(description) + "\" >");
  for (const auto& argument : arguments_) argument->writeXml(out);
  writeLine(out, "</TEST>");
}

void DiagnosticTest::writeDictionary(std::string& out) const {
  writeLine(out, name + "/Name = TBC");
  writeLine(out, name + "/Description = " + description);
  writeLine(out, "");
  for (const auto& argument : arguments_) argument->writeDictionary(out, name);
}

}  // namespace vkt
