#include "tools/check/catalog_lint.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>

#include "arguments/argument_check.h"
#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "platform/xml_document.h"
#include "tools/platform/library_text.h"

namespace vkt::tools {
namespace {

using platform::XmlElement;

// What an element may carry: a missing required name is an error, a name in neither list a
// warning.
struct ElementRules {
  const char* name;
  std::vector<const char*> required;
  std::vector<const char*> optional;
};

// The attributes the loader reads, in the order it reads them.
const ElementRules kDiagnostic{"DIAGNOSTIC", {"Name", "Version", "FileName"}, {}};
const ElementRules kTest{"TEST", {"Name", "Description", "FileName"}, {}};
const ElementRules kArgument{"ARGUMENT",
                             {"Name", "Description", "Type", "Required"},
                             {"Value", "EqualTo", "DifferentThan", "GreaterThan", "EqualToOrLessThan", "LessThan",
                              "EqualToOrGreaterThan", "List", "Low", "High"}};

// Folds ASCII letters only, so the result does not depend on the locale.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Edit distance without regard to letter case, so "low" is next to "Low".
std::size_t distance(const std::string& a, const std::string& b) {
  // One row of the usual edit-distance table is enough. Before round i, row[j] is the distance
  // between the first i-1 characters of a and the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's value at j-1, which row[j-1] no longer has once it is overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The cheapest of deleting, inserting and replacing. Swapped letters cost two steps: "Nmae"
      // is at distance 2 from "Name".
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string nearestAttribute(const std::string& name, const ElementRules& rules) {
  std::string nearest;
  std::size_t best = std::string::npos;
  for (const auto* list : {&rules.required, &rules.optional}) {
    for (const char* k : *list) {
      const std::size_t d = distance(name, k);
      if (d < best) {
        best = d;
        nearest = k;
      }
    }
  }
  return nearest;
}

// A catalog that names the DTD fails the load on an attribute the DTD does not declare; the
// parser's reason then gets the same hint as the warning a catalog without the DTD gets.
std::string withNearestAttribute(const std::string& reason) {
  static const std::regex kUndeclared("No declaration for attribute (\\S+) of element (\\S+)$");
  std::smatch found;
  if (!std::regex_search(reason, found, kUndeclared)) return reason;
  for (const ElementRules* rules : {&kDiagnostic, &kTest, &kArgument}) {
    if (found[2] == rules->name) return reason + " (nearest known: " + nearestAttribute(found[1], *rules) + ")";
  }
  return reason;
}

// A relative DTD that the DOCTYPE names and that is not beside the catalog: the catalog does
// not load where the DTD is read (libxml2, and MSXML on Windows), so the finding says where the
// shipped one is. Nothing when the file names no DTD, names it by a URI, or the DTD is there.
std::optional<LintMessage> missingDtd(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto doctype = text.find("<!DOCTYPE");
  if (doctype == std::string::npos) return std::nullopt;
  static const std::regex kSystem(
      "^<!DOCTYPE\\s+[^\\s\\[>]+\\s+(SYSTEM|PUBLIC\\s+(\"[^\"]*\"|'[^']*'))\\s+(\"([^\"]*)\"|'([^']*)')");
  std::smatch found;
  const std::string declaration = text.substr(doctype, 1024);
  if (!std::regex_search(declaration, found, kSystem)) return std::nullopt;
  const std::string named = found[4].matched ? found[4].str() : found[5].str();
  if (named.empty() || named.find(':') != std::string::npos) return std::nullopt;
  const std::filesystem::path dtd = std::filesystem::path(path).parent_path() / named;
  std::error_code ignored;
  if (std::filesystem::exists(dtd, ignored)) return std::nullopt;
  const auto line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(doctype), '\n')) + 1;
  return LintMessage{line, true,
                     "the DTD " + named + " that the DOCTYPE names is not beside the catalog (" + dtd.string() +
                         "): copy the one vkt ships, " VKT_SHIPPED_DTD ", there (vkt_add_diagnostic in CMake "
                         "does it at build time); without it the catalog does not load (exit 4098)"};
}

class Linter {
 public:
  explicit Linter(std::vector<LintMessage>& messages) : messages_(messages) {}

  // Reports missing required and unknown attributes; true when every required one is there.
  bool attributes(const XmlElement& element, const ElementRules& rules) {
    bool complete = true;
    std::string ignored;
    for (const char* name : rules.required) {
      if (!element.attribute(name, ignored)) {
        error(element, std::string(rules.name) + " element lacks required attribute " + name);
        complete = false;
      }
    }
    for (const auto& name : element.attributeNames()) {
      auto known = [&](const char* k) { return name == k; };
      if (std::any_of(rules.required.begin(), rules.required.end(), known) ||
          std::any_of(rules.optional.begin(), rules.optional.end(), known))
        continue;
      warning(element, "unknown attribute " + name + " on " + rules.name + " is ignored (nearest known: " +
                           nearestAttribute(name, rules) + ")");
    }
    return complete;
  }

  void error(const XmlElement& element, std::string text) { add(element.line(), true, std::move(text)); }
  void warning(const XmlElement& element, std::string text) { add(element.line(), false, std::move(text)); }
  void add(std::size_t line, bool isError, std::string text) { messages_.push_back({line, isError, std::move(text)}); }

 private:
  std::vector<LintMessage>& messages_;
};

void lintArgument(Linter& lint, const XmlElement& element) {
  if (!lint.attributes(element, kArgument)) return;  // the entry is incomplete: nothing more to say
  TestArgument argument;
  element.attribute("Name", argument.name);
  element.attribute("Description", argument.description);
  element.attribute("Type", argument.type);
  element.attribute("Required", argument.required);
  element.attribute("Value", argument.value);
  element.attribute("EqualTo", argument.equalTo);
  element.attribute("DifferentThan", argument.differentThan);
  element.attribute("GreaterThan", argument.greaterThan);
  element.attribute("EqualToOrLessThan", argument.equalToOrLessThan);
  element.attribute("LessThan", argument.lessThan);
  element.attribute("EqualToOrGreaterThan", argument.equalToOrGreaterThan);
  element.attribute("List", argument.list);
  element.attribute("Low", argument.low);
  element.attribute("High", argument.high);
  for (const auto& problem : arguments::checkArgumentEntry(argument)) {
    std::string text = argument.name + ": " + problem.text;
    problem.error ? lint.error(element, std::move(text)) : lint.warning(element, std::move(text));
  }
}

// Elements the loader never reads, found by their place rather than by walking the tree.
void lintIgnoredElements(Linter& lint, const platform::XmlDocument& document) {
  struct Pattern { const char* xpath; const char* text; };
  // The three patterns exclude each other, so an element gets at most one of these warnings. An
  // ARGUMENT in a misplaced TEST is reported as well as that TEST, because its grandparent is not
  // DIAGNOSTIC.
  const Pattern kIgnored[] = {
      {"//TEST[not(parent::DIAGNOSTIC)]", "TEST outside DIAGNOSTIC is ignored"},
      {"//ARGUMENT[not(parent::TEST/parent::DIAGNOSTIC)]", "ARGUMENT outside a TEST of DIAGNOSTIC is ignored"},
      {"//*[not(self::DIAGNOSTIC or self::TEST or self::ARGUMENT)]",
       "element is not one of DIAGNOSTIC, TEST, ARGUMENT and is ignored"},
  };
  for (const Pattern& pattern : kIgnored) {
    const auto found = document.select(pattern.xpath);
    for (std::size_t i = 0; i < found.size(); ++i) lint.warning(found.item(i), pattern.text);
  }
}

// " (first at line 3)"; nothing where the XML layer keeps no lines (MSXML).
std::string firstAt(std::size_t line) {
  return line > 0 ? " (first at line " + std::to_string(line) + ")" : std::string();
}

void lintDocument(Linter& lint, const platform::XmlDocument& document, const std::string& path) {
  const auto diagnostics = document.select("//DIAGNOSTIC");
  if (diagnostics.size() != 1) {
    lint.add(diagnostics.size() > 1 ? diagnostics.item(1).line() : 1, true,
             path + " must have one and only one DIAGNOSTIC element.");
    return;
  }
  // The result is not needed: tests are checked even when DIAGNOSTIC lacks an attribute.
  lint.attributes(diagnostics.item(0), kDiagnostic);

  std::map<std::string, std::size_t> testLines;
  const auto tests = document.select("//DIAGNOSTIC/TEST");
  for (std::size_t t = 0; t < tests.size(); ++t) {
    const auto test = tests.item(t);
    std::string testName;
    // A test with a missing attribute takes no part in the search for duplicates, but its
    // arguments are still checked below.
    if (lint.attributes(test, kTest) && test.attribute("Name", testName)) {
      // emplace leaves an existing entry alone, so a third test of the same name also refers to
      // the line of the first.
      const auto [first, added] = testLines.emplace(testName, test.line());
      if (!added)
        lint.error(test, "test \"" + testName + "\" is defined twice" + firstAt(first->second) +
                             "; -subtest finds only the first");
    }
    // A fresh map for each test: the same argument name in two tests is no duplicate.
    std::map<std::string, std::size_t> argumentLines;
    const auto arguments = test.select("ARGUMENT");
    for (std::size_t a = 0; a < arguments.size(); ++a) {
      const auto argument = arguments.item(a);
      std::string argumentName;
      // Unlike for tests, the name alone is enough here, so an otherwise incomplete argument still
      // counts as a duplicate.
      if (argument.attribute("Name", argumentName)) {
        const auto [first, added] = argumentLines.emplace(argumentName, argument.line());
        if (!added)
          lint.error(argument, "argument " + argumentName + " is defined twice in test \"" + testName +
                                   "\"" + firstAt(first->second));
      }
      lintArgument(lint, argument);
    }
  }
  lintIgnoredElements(lint, document);
}

}  // namespace

// Gives "a.xml:3: error: text", or "a.xml: error: text" when the line is 0, which means unknown.
std::string LintMessage::format(const std::string& path) const {
  return path + (line > 0 ? ":" + std::to_string(line) : std::string()) + (error ? ": error: " : ": warning: ") +
         text;
}

namespace {

// The path and every text here are the library's narrow text.
std::vector<LintMessage> lintNarrow(const std::string& path) {
  std::vector<LintMessage> messages;
  if (auto missing = missingDtd(path)) {
    messages.push_back(std::move(*missing));
    return messages;
  }
  // The library's own load gives the text of a load error exactly as a test would print it.
  std::string loadError;
  try {
    DiagnosticCatalog catalog;
    catalog.loadFromXMLFile(path);
  } catch (const DiagnosticCatalogParseError& failure) {
    loadError = failure.what();
  }
  try {
    platform::XmlDocument document;
    const auto loaded = document.load(path);
    if (!loaded.loaded) {
      messages.push_back({loaded.line, true, withNearestAttribute(loadError.empty() ? loaded.reason : loadError)});
      return messages;
    }
    Linter lint(messages);
    lintDocument(lint, document, path);
  } catch (const std::exception& failure) {
    messages.push_back({0, true, loadError.empty() ? failure.what() : loadError});
    return messages;
  }
  std::stable_sort(messages.begin(), messages.end(),
                   [](const LintMessage& a, const LintMessage& b) { return a.line < b.line; });
  // A load error the walk above does not explain is still the library's verdict.
  const bool explained = std::any_of(messages.begin(), messages.end(), [](const LintMessage& m) { return m.error; });
  if (!loadError.empty() && !explained) messages.push_back({0, true, loadError});
  return messages;
}

}  // namespace

std::vector<LintMessage> lintCatalog(const std::string& path) {
  auto messages = lintNarrow(libraryPath(path));
  // Only the text is converted; the line and the kind of message stay as they are.
  for (auto& message : messages) message.text = fromLibraryText(message.text);
  return messages;
}

}  // namespace vkt::tools
