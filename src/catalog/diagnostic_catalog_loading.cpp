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

}  // namespace

void DiagnosticCatalog::loadFromXMLFile(const std::string& path) {
  clear();
  try {
    // Declared first, so every selection and element below is released before it.
    platform::XmlDocument document;
    // Costs that both parsers let grow out of proportion to the file are refused first.
    CatalogPrescan prescan;
    const auto loaded = document.load(path, [&prescan](std::string_view bytes, std::string& reason) {
      if (prescan.feed(bytes)) return true;
      reason = prescan.refusal();
      return false;
    });
    if (!loaded.loaded) {
      throw DiagnosticCatalogParseError("Document " + path + " not parsed successfully: " + loaded.reason);
    }

    const auto diagnostics = document.select("//DIAGNOSTIC");
    if (diagnostics.size() != 1) {
      throw DiagnosticCatalogParseError(path + " must have one and only one DIAGNOSTIC element.");
    }
    const auto diagnostic = diagnostics.item(0);
    const AttributeReader readDiagnostic(path, diagnostic, "DIAGNOSTIC");
    readDiagnostic.required("Name", name);
    readDiagnostic.required("Version", version);
    readDiagnostic.required("FileName", fileName);

    auto testElements = document.select("//DIAGNOSTIC/TEST");
    tests_.reserve(testElements.size());
    for (std::size_t t = 0; t < testElements.size(); ++t) {
      {
        DiagnosticTest& test = addTest();
        const auto testElement = testElements.item(t);
        const AttributeReader readTest(path, testElement, "TEST");
        readTest.required("Name", test.name);
        readTest.required("Description", test.description);
        readTest.required("FileName", test.fileName);

        const auto argumentElements = testElement.select("ARGUMENT");
        test.reserveArguments(argumentElements.size());
        for (std::size_t a = 0; a < argumentElements.size(); ++a) {
          const auto argumentElement = argumentElements.item(a);
          TestArgument& argument = test.addArgument();
          readArgument(AttributeReader(path, argumentElement, "ARGUMENT"), argument);
        }
      }
      // Read whole, and a TEST holds no other selected element: its part of the document
      // goes now, so the catalog grows into the memory the document gives up.
      testElements.discard(t);
    }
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
