#include "catalog/catalog_prescan.h"
#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "platform/xml_document.h"

namespace vkt {
namespace {

using platform::XmlElement;

// Reads the attributes of one element into their fields; a missing required one fails the
// whole load, naming the file, the element and the attribute.
class AttributeReader {
 public:
  AttributeReader(const std::string& path, const XmlElement& element, const char* elementName)
      : path_(path), element_(element), elementName_(elementName) {}

  void required(const char* attribute, std::string& field) const {
    if (!element_.attribute(attribute, field)) {
      throw DiagnosticCatalogParseError(path_ + ": " + elementName_ +
                                        " element lacks required attribute " + attribute);
    }
  }

  void optional(const char* attribute, std::string& field) const { element_.attribute(attribute, field); }

 private:
  const std::string& path_;
  const XmlElement& element_;
  const char* elementName_;
};

void readArgument(const AttributeReader& read, TestArgument& argument) {
  read.required("Name", argument.name);
  read.required("Description", argument.description);
  read.required("Type", argument.type);
  read.required("Required", argument.required);
  read.optional("Value", argument.value);
  read.optional("EqualTo", argument.equalTo);
  read.optional("DifferentThan", argument.differentThan);
  read.optional("GreaterThan", argument.greaterThan);
  read.optional("EqualToOrLessThan", argument.equalToOrLessThan);
  read.optional("LessThan", argument.lessThan);
  read.optional("EqualToOrGreaterThan", argument.equalToOrGreaterThan);
  read.optional("List", argument.list);
  read.optional("Low", argument.low);
  read.optional("High", argument.high);
}

// Fills a catalog from the elements of its document as they are read. The document is
// only known to be sound once all of it is read, so a problem found on the way is kept, and
// the first one by the order of the checks below is thrown at the end, after a failed load.
class CatalogFiller {
 public:
  CatalogFiller(DiagnosticCatalog& catalog, const std::string& path) : catalog_(catalog), path_(path) {}

  // Returns true for an element that was read whole: its part of the document may go.
  bool visit(const XmlElement& element) {
    if (element.named("DIAGNOSTIC")) {
      // Only the one DIAGNOSTIC of a sound catalog is read; with more, the count is the problem.
      if (++diagnostics_ == 1) keepProblem(diagnosticProblem_, [&] { readDiagnostic(element); });
      return false;
    }
    if (!element.named("TEST") || !element.parentNamed("DIAGNOSTIC")) return false;
    if (testProblem_.empty()) keepProblem(testProblem_, [&] { readTest(element); });
    return true;
  }

  // Throws the first problem, if any.
  void finish() const {
    if (diagnostics_ != 1) {
      throw DiagnosticCatalogParseError(path_ + " must have one and only one DIAGNOSTIC element.");
    }
    for (const std::string* problem : {&diagnosticProblem_, &testProblem_}) {
      if (!problem->empty()) throw DiagnosticCatalogParseError(*problem);
    }
  }

 private:
  template <typename Read>
  static void keepProblem(std::string& problem, Read read) {
    try {
      read();
    } catch (const DiagnosticCatalogParseError& failure) {
      problem = failure.what();
    }
  }

  void readDiagnostic(const XmlElement& element) {
    const AttributeReader read(path_, element, "DIAGNOSTIC");
    read.required("Name", catalog_.name);
    read.required("Version", catalog_.version);
    read.required("FileName", catalog_.fileName);
  }

  void readTest(const XmlElement& element) {
    DiagnosticTest& test = catalog_.addTest();
    const AttributeReader readTest(path_, element, "TEST");
    readTest.required("Name", test.name);
    readTest.required("Description", test.description);
    readTest.required("FileName", test.fileName);

    const auto argumentElements = element.select("ARGUMENT");
    test.reserveArguments(argumentElements.size());
    for (std::size_t a = 0; a < argumentElements.size(); ++a) {
      const auto argumentElement = argumentElements.item(a);
      TestArgument& argument = test.addArgument();
      readArgument(AttributeReader(path_, argumentElement, "ARGUMENT"), argument);
    }
  }

  DiagnosticCatalog& catalog_;
  const std::string& path_;
  std::size_t diagnostics_ = 0;
  std::string diagnosticProblem_;
  std::string testProblem_;
};

}  // namespace

void DiagnosticCatalog::loadFromXMLFile(const std::string& path) {
  clear();
  try {
    platform::XmlDocument document;
    // Costs that both parsers let grow out of proportion to the file are refused first.
    CatalogPrescan prescan;
    CatalogFiller filler(*this, path);
    // Each TEST is read as soon as its end tag is, and its part of the document goes, so the
    // catalog grows into the memory the document gives up and the document is never whole.
    const auto loaded = document.stream(
        path,
        [&prescan](std::string_view bytes, std::string& reason) {
          if (prescan.feed(bytes)) return true;
          reason = prescan.refusal();
          return false;
        },
        [&filler](const XmlElement& element) { return filler.visit(element); });
    if (!loaded.loaded) {
      throw DiagnosticCatalogParseError("Document " + path + " not parsed successfully: " + loaded.reason);
    }
    filler.finish();
  } catch (const platform::XmlSetupError& failure) {
    throw DiagnosticCatalogParseError(
        failure.stage() == platform::XmlSetupError::Stage::initialize
            ? "DiagnosticCatalog::loadFromXMLFile(): Failed to initialize COM."
            : "DiagnosticCatalog::loadFromXMLFile(): Failed to instantiate  DOMDocument30 class.");
  } catch (const platform::XmlError& failure) {
    // A parser operation that failed after the document was read is reported like a
    // catalog that cannot be loaded, so no platform status leaves the library.
    throw DiagnosticCatalogParseError(path + ": " + failure.what());
  }
}

}  // namespace vkt
