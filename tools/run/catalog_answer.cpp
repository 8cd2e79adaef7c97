/*
 * Turns a test executable's catalog answer into a DiagnosticCatalog and checks a run's arguments
 * against it. readCatalogAnswer goes line by line and picks the element by its opening;
 * readAttributes then fills the fields through pointers into the catalog. The order of lines
 * matters: a TEST counts only after a DIAGNOSTIC that was read whole, and an ARGUMENT belongs to
 * the last TEST before it. The two argument functions work on the filled catalog and leave the
 * rules themselves to arguments::checkArguments.
 */
#include "tools/run/catalog_answer.h"

#include <iostream>
#include <optional>

#include "arguments/argument_check.h"

namespace vkt::tools {
namespace {

struct Attribute {
  const char* name;
  std::string* field;
  // When such an attribute is absent the read fails; one without this flag is passed over.
  bool always;  // written even when empty
};

// Reads `<Element Name="..." ... Last="...">`-like text from `at`: each attribute of the order
// that is there, its value up to the next attribute of the order or up to the closing tail.
bool readAttributes(std::string_view line, std::size_t at, const std::vector<Attribute>& order, std::string_view tail) {
  if (line.size() < tail.size() + 1 || line.substr(line.size() - tail.size()) != tail) return false;
  const std::size_t end = line.size() - tail.size() - 1;  // the last value's closing quote
  if (line[end] != '"') return false;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string opening = std::string(" ") + order[i].name + "=\"";
    if (line.compare(at, opening.size(), opening) != 0) {
      if (order[i].always) return false;
      continue;
    }
    const std::size_t valueStart = at + opening.size();
    std::size_t valueEnd = end;
    // The nearest later attribute ends the value, since those in between may be absent. A quote
    // inside a value is kept, because only a quote followed by a later name of the order counts.
    for (std::size_t k = i + 1; k < order.size(); ++k) {
      const std::size_t next = line.find(std::string("\" ") + order[k].name + "=\"", valueStart);
      if (next != std::string_view::npos && next < valueEnd) valueEnd = next;
    }
    // In a DIAGNOSTIC line that stops right after the quote opening Name, that quote is also taken
    // for the closing one: end is 17 and valueStart 18, and the length below would wrap around.
    if (valueEnd < valueStart) return false;
    *order[i].field = std::string(line.substr(valueStart, valueEnd - valueStart));
    at = valueEnd + 1;
  }
  return at == end + 1;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool readCatalogAnswer(std::string_view answer, DiagnosticCatalog& catalog) {
  catalog.clear();
  bool found = false;
  DiagnosticTest* test = nullptr;
  while (!answer.empty()) {
    const std::size_t newline = answer.find('\n');
    std::string_view line = answer.substr(0, newline);
    // npos + 1 is 0, which would remove nothing and loop for ever on a last line without a
    // newline.
    answer.remove_prefix(newline == std::string_view::npos ? answer.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t indent = line.find_first_not_of('\t');
    if (indent == std::string_view::npos) continue;
    line.remove_prefix(indent);
    if (startsWith(line, "<DIAGNOSTIC")) {
      // 11 is the length of the matched opening, so reading starts at the space before Name; 5 and
      // 9 below serve TEST and ARGUMENT likewise.
      found = readAttributes(line, 11,
                             {{"Name", &catalog.name, true}, {"Version", &catalog.version, true},
                              {"FileName", &catalog.fileName, true}},
                             ">");
    } else if (startsWith(line, "<TEST") && found) {
      test = &catalog.addTest();
      // The result is not used: a line that departs from the order still leaves its test, with the
      // fields read up to there.
      readAttributes(line, 5,
                     {{"Name", &test->name, true}, {"FileName", &test->fileName, true},
                      {"Description", &test->description, true}},
                     " >");
    } else if (startsWith(line, "<ARGUMENT") && test) {
      TestArgument& a = test->addArgument();
      readAttributes(line, 9,
                     {{"Name", &a.name, true}, {"Type", &a.type, true}, {"Value", &a.value, false},
                      {"EqualTo", &a.equalTo, false}, {"DifferentThan", &a.differentThan, false},
                      {"GreaterThan", &a.greaterThan, false}, {"EqualToOrLessThan", &a.equalToOrLessThan, false},
                      {"LessThan", &a.lessThan, false}, {"EqualToOrGreaterThan", &a.equalToOrGreaterThan, false},
                      {"List", &a.list, false}, {"Low", &a.low, false}, {"High", &a.high, false},
                      {"Required", &a.required, true}, {"Description", &a.description, true}},
                     " />");
    }
  }
  return found;
}

std::string missingRequiredArguments(const DiagnosticCatalog& catalog, const DiagnosticTest& test,
                                     const std::vector<std::string>& arguments) {
  // Only an argument that is required and has no default can be missing, and most tests have
  // none: the whole check reads every test's arguments, for each test of a suite.
  bool canBeMissing = false;
  // A required text that requiredFlag gives no answer for counts as not required.
  for (const auto& argument : test.arguments())
    canBeMissing = canBeMissing || (arguments::requiredFlag(argument->required).value_or(false) && argument->value.empty());
  if (!canBeMissing) return "";
  std::vector<std::string> withTest = arguments;
  // checkArguments is handed no test, so the name travels as an argument.
  withTest.push_back("-subtest=" + test.name);
  std::string reason;
  for (const auto& finding : arguments::checkArguments(catalog, withTest)) {
    if (finding.rule != arguments::ArgumentRule::Missing) continue;
    // The test parameters are the harness's business; only the test's own arguments count.
    for (const auto& argument : test.arguments()) {
      if (argument->name != finding.argument) continue;
      reason += (reason.empty() ? "" : ", ") + finding.argument;
      // One mention per finding, even if the test declares the name twice.
      break;
    }
  }
  return reason.empty() ? reason : reason + ": required, without a default, and not given";
}

void checkArgumentsOf(const DiagnosticCatalog& catalog, const std::vector<std::string>& arguments, RunRecord& record,
                      const std::string& prefix) {
  record.argumentFindings = arguments::checkArguments(catalog, arguments);
  for (const auto& f : record.argumentFindings)
    std::cerr << prefix << (f.violation ? "argument: " : "catalog note: ") << f.describe() << "\n";
}

}  // namespace vkt::tools
