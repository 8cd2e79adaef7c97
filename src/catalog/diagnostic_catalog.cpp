#include "catalog/diagnostic_catalog.h"

#include "catalog/catalog_text.h"

namespace vkt {

DiagnosticCatalog::DiagnosticCatalog(const std::string& programPath) {
  loadFromXMLFile(catalogPathFor(programPath));
}

void DiagnosticCatalog::clear() {
  name.clear();
  version.clear();
  fileName.clear();
  tests_.clear();
}

DiagnosticTest& DiagnosticCatalog::addTest() {
  // The vector holds pointers, so its growth moves those and not the tests, and references handed
  // out earlier stay valid.
  tests_.push_back(std::make_unique<DiagnosticTest>());
  return *tests_.back();
}

const DiagnosticTest* DiagnosticCatalog::findTest(const std::string& testName) const {
  // With duplicate names the earliest test wins; later ones still appear in testNames and both
  // writers.
  for (const auto& test : tests_) {
    if (test->name == testName) return test.get();
  }
  return nullptr;
}

std::string DiagnosticCatalog::testNames() const {
  std::string names;
  for (size_t i = 0; i < tests_.size(); ++i) {
    if (i > 0) names += ' ';
    names += tests_[i]->name;
  }
  return names;
}

void DiagnosticCatalog::describeTestArguments(std::string& out, const std::string& testName) const {
  if (const DiagnosticTest* test = findTest(testName)) {
    test->describeArguments(out);
  } else {
    writeLine(out, testName + " not found");
  }
}

void DiagnosticCatalog::writeXml(std::string& out) const {
  writeLine(out, "<DIAGNOSTIC Name=\"" + xmlAttributeText(name) + "\" Version=\"" +
                     xmlAttributeText(version) + "\" FileName=\"" + xmlAttributeText(fileName) +
                     "\">");
  for (const auto& test : tests_) test->writeXml(out);
  writeLine(out, "</DIAGNOSTIC>");
}

void DiagnosticCatalog::writeDictionary(std::string& out) const {
  // One section, always en_US: the dictionary is the source for translators.
  writeLine(out, "[en_US]");
  writeLine(out, "Name = TBC");
  writeLine(out, "Description = TBC");
  writeLine(out, "");
  writeLine(out, "");
  for (const auto& test : tests_) {
    test->writeDictionary(out);
    writeLine(out, "");
  }
}

std::string catalogPathFor(const std::string& programPath) {
  // Searching for separators and the dot together shows which comes last: "a.b/run.exe" gives
  // "a.b/run.catalog.xml", while in "a.b/run" the slash comes last, so the result is
  // "a.b/run.catalog.xml" too.
  const auto last = programPath.find_last_of("/\\.");
  if (last != std::string::npos && programPath[last] == '.') {
    return programPath.substr(0, last) + ".catalog.xml";
  }
  return programPath + ".catalog.xml";
}

}  // namespace vkt
