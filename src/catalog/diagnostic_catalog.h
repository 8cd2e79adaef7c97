#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalog/diagnostic_test.h"

namespace vkt {

// The catalog of one diagnostic test executable: its name, version and file name, and its
// tests in catalog order. It owns its tests; a test returned by addTest keeps its address
// while more are appended. Built for one informational output and then discarded.
class DiagnosticCatalog {
 public:
  DiagnosticCatalog() = default;
  // Loads the catalog file that lies beside the program (catalogPathFor). Throws
  // DiagnosticCatalogParseError when it cannot be loaded; no catalog results then.
  explicit DiagnosticCatalog(const std::string& programPath);
  DiagnosticCatalog(const DiagnosticCatalog&) = delete;
  DiagnosticCatalog& operator=(const DiagnosticCatalog&) = delete;

  // Empties the catalog and fills it from the file; every failure is a
  // DiagnosticCatalogParseError. After a failure the catalog holds whatever was read so far
  // and is meant to be discarded.
  void loadFromXMLFile(const std::string& path);

  // Empties the three texts and destroys every test with its arguments.
  void clear();
  // Appends a new, empty test and returns it for filling.
  DiagnosticTest& addTest();
  // The first test whose name equals the text byte for byte; nullptr when there is none.
  const DiagnosticTest* findTest(const std::string& testName) const;
  // The test names in order, each but the last followed by one blank.
  std::string testNames() const;

  std::string name;
  std::string version;
  std::string fileName;
  const std::vector<std::unique_ptr<DiagnosticTest>>& tests() const { return tests_; }

  // describeArguments of the named test, or the line "<name> not found".
  void describeTestArguments(std::string& out, const std::string& testName) const;
  // The DIAGNOSTIC element with all its tests, one element per line.
  void writeXml(std::string& out) const;
  // The "[en_US]" section with the entries of the diagnostic, its tests and their arguments.
  void writeDictionary(std::string& out) const;

 private:
  std::vector<std::unique_ptr<DiagnosticTest>> tests_;
};

// The catalog file of a program: the program path less its extension, then ".catalog.xml".
// Only a dot after the last "/" or "\" starts an extension; the path is not normalised.
std::string catalogPathFor(const std::string& programPath);

}  // namespace vkt
