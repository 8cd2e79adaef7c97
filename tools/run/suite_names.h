#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vkt::tools {

// One line of a suite: its program, the arguments each of its tests gets, and its label.
struct SuiteEntry {
  std::string program;
  std::vector<std::string> arguments;
  std::string label;       // from `[LABEL] PROGRAM ARGS...`, empty when none
  std::size_t line = 0;    // its line in the suite file, 0 for the command line's program
  std::string device() const;  // the -dev value of its arguments, empty when none
};

// Reads `[LABEL] PROGRAM [ARGS...]` (the label optional) of a suite file line; false, with the
// problem, for a label without its `]` or an empty one.
bool readSuiteLine(const std::string& text, SuiteEntry& entry, std::string& problem);

// What --name with --all may hold, besides plain text: each is replaced for each run.
// {test} the catalog's test name, {label} the line's label, {device} its -dev value, {program}
// the program's file name.
// The problem of a --name template (an unknown `{x}` or a `{` left open); none when it is good.
std::optional<std::string> nameTemplateProblem(const std::string& nameTemplate);

// The names of a suite's runs, each unique in the reports. A line is named by its label, or by
// its program's file name; when one program is on several lines without a label, the name also
// says what tells them apart: the -dev value, else the arguments that differ, else the line.
// A test's default name is the catalog's, with the program's name before it when the suite
// has several programs and the line's qualifier after it (`crc@cpu0`).
class SuiteNames {
 public:
  SuiteNames(const std::vector<SuiteEntry>& entries, std::string nameTemplate);

  // The line's name: its testsuite in JUnit, its heading in the summary.
  std::string lineName(std::size_t line) const;
  // The name of the line's run of the catalog's test, before any --repeat suffix.
  std::string testName(std::size_t line, const std::string& test) const;

 private:
  struct Line {
    std::string program;    // the file name
    std::string label;
    std::string device;
    std::string qualifier;  // what tells it apart from the other lines of its program, or ""
  };
  std::vector<Line> lines_;
  bool severalPrograms_ = false;
  std::string template_;
};

}  // namespace vkt::tools
