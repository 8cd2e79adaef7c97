/*
 * Parses suite file lines into entries and works out how the runs of those entries are named in
 * the reports. The SuiteNames constructor looks at all entries together, since what sets a line
 * apart depends on the others, and keeps one record per entry at the same index. lineName and
 * testName then only combine those stored parts, so their index must be one of the entries given.
 * A custom template must pass nameTemplateProblem before it reaches testName, which looks fields
 * up without a check of its own.
 */
#include "tools/run/suite_names.h"

#include <algorithm>
#include <map>
#include <set>

#include "cmdline/command_line_parameters.h"
#include "tools/run/run_report.h"
#include "tools/run/test_command.h"

namespace vkt::tools {
namespace {

// These must match the keys of the map in testName: a name accepted here but absent there would
// make its lookup throw.
const char* const kNameFields[] = {"test", "label", "device", "program"};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether every value is different from the others.
bool allDistinct(const std::vector<std::string>& values) {
  return std::set<std::string>(values.begin(), values.end()).size() == values.size();
}

}  // namespace

std::string SuiteEntry::device() const {
  std::vector<std::string> command = {program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return CommandLineParameters(command).getOptional("-dev", "");
}

// Leaves entry.line to the caller. On failure the entry may already hold a new label but still its
// old program and arguments.
bool readSuiteLine(const std::string& text, SuiteEntry& entry, std::string& problem) {
  std::string rest = trimmed(text);
  entry.label.clear();
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string::npos) {
      problem = "a label without its ]";
      return false;
    }
    entry.label = trimmed(rest.substr(1, close - 1));
    if (entry.label.empty()) {
      problem = "an empty label []";
      return false;
    }
    // When the ] ends the text, this starts at the text's size, which substr allows, and gives an
    // empty rest.
    rest = rest.substr(close + 1);
  }
  const auto split = words(rest);
  if (split.empty()) {
    problem = entry.label.empty() ? "no program" : "no program after the label";
    return false;
  }
  entry.program = split.front();
  entry.arguments.assign(split.begin() + 1, split.end());
  return true;
}

std::optional<std::string> nameTemplateProblem(const std::string& nameTemplate) {
  // A } without an opening { is plain text and passes. In "{{test}" the field read is "{test",
  // which is refused.
  for (auto open = nameTemplate.find('{'); open != std::string::npos; open = nameTemplate.find('{', open + 1)) {
    const auto close = nameTemplate.find('}', open);
    if (close == std::string::npos) return "a { without its }";
    const std::string field = nameTemplate.substr(open + 1, close - open - 1);
    if (std::find(std::begin(kNameFields), std::end(kNameFields), field) == std::end(kNameFields))
      return "unknown {" + field + "}: the names are {test}, {label}, {device} and {program}";
  }
  return std::nullopt;
}

SuiteNames::SuiteNames(const std::vector<SuiteEntry>& entries, std::string nameTemplate)
    : template_(std::move(nameTemplate)) {
  std::map<std::string, std::vector<std::size_t>> unlabelledByProgram;
  std::set<std::string> programs;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Line& line = lines_.emplace_back();
    line.program = className(entries[i].program);
    line.label = entries[i].label;
    line.device = entries[i].device();
    line.qualifier = line.label;
    programs.insert(line.program);
    if (line.label.empty()) unlabelledByProgram[line.program].push_back(i);
  }
  severalPrograms_ = programs.size() > 1;
  for (const auto& [program, group] : unlabelledByProgram) {
    // A program's sole unlabelled line keeps its empty qualifier, so its names get no @ part.
    if (group.size() < 2) continue;
    std::vector<std::string> devices, differing, lineNumbers;
    for (std::size_t i : group) {
      devices.push_back(lines_[i].device);
      std::vector<std::string> own;
      for (const auto& argument : entries[i].arguments) {
        // Arguments are compared by presence, not position: "-n 1" and "-n 2" leave "1" and "2",
        // while the same arguments in another order leave nothing.
        const bool shared = std::all_of(group.begin(), group.end(), [&](std::size_t other) {
          const auto& theirs = entries[other].arguments;
          return std::find(theirs.begin(), theirs.end(), argument) != theirs.end();
        });
        if (!shared) own.push_back(argument);
      }
      differing.push_back(joined(own));
      lineNumbers.push_back("line" + std::to_string(entries[i].line));
    }
    // An absent device counts as a value: lines with none and with cpu1 are distinct, and the
    // first keeps the bare program name.
    const std::vector<std::string>& chosen = allDistinct(devices)     ? devices
                                             : allDistinct(differing) ? differing
                                                                      : lineNumbers;
    for (std::size_t k = 0; k < group.size(); ++k) lines_[group[k]].qualifier = chosen[k];
  }
}

std::string SuiteNames::lineName(std::size_t index) const {
  const Line& line = lines_[index];
  if (!line.label.empty()) return line.label;
  return line.qualifier.empty() ? line.program : line.program + "@" + line.qualifier;
}

std::string SuiteNames::testName(std::size_t index, const std::string& test) const {
  const Line& line = lines_[index];
  if (template_.empty()) {
    std::string name = severalPrograms_ ? line.program + "/" + test : test;
    return line.qualifier.empty() ? name : name + "@" + line.qualifier;
  }
  const std::map<std::string, std::string> fields = {
      {"test", test}, {"label", line.label}, {"device", line.device}, {"program", line.program}};
  std::string name;
  std::size_t at = 0;
  // For "{program}-{test}" the first turn moves past the 9 characters of {program}, and the second
  // adds "-" and the test. Inserted values are not scanned again, so braces in a test's name stay
  // as they are.
  for (auto open = template_.find('{'); open != std::string::npos; open = template_.find('{', at)) {
    const auto close = template_.find('}', open);
    name += template_.substr(at, open - at) + fields.at(template_.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return name + template_.substr(at);
}

}  // namespace vkt::tools
