#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"

namespace vkt::tools {

struct ArgumentFinding {
  std::string argument;  // the option name as the catalog writes it, e.g. "-size"
  std::string value;     // the value given on the command line; empty when absent
  bool given = false;
  bool violation = true; // false: a note about the catalog itself (an unknown type, a bound
                         // that is no number), which the check cannot use
  std::string problem;

  // "-size=0: must be equal to or greater than 1", "-seed: not given, but required".
  std::string describe() const;
};

// Checks a test executable's arguments (without the program path) against its catalog, the
// way the library itself never does: that -subtest names a test, and that each argument the
// test declares has a value of its type that meets every constraint its entry gives.
//
// Types, by their word in any letter case: int, integer, long, short (a signed decimal
// integer); uint, unsigned, ulong (an unsigned one); float, double, real, number (a decimal
// number); bool, boolean (true or false); string, text (anything). Bounds and equality
// compare numbers for the numeric types and texts otherwise. A list is split at commas (or at
// semicolons or "|"; at blanks when it has none of these), its items trimmed. An argument is
// required when requiredFlag gives true.
std::vector<ArgumentFinding> checkArguments(const DiagnosticCatalog& catalog,
                                            const std::vector<std::string>& arguments);

// A fault of an argument's own catalog entry: an error when no value, or not its default, can
// meet the entry; a warning when the entry says something the check cannot use.
struct EntryProblem {
  bool error = true;
  std::string text;  // "Low 10 is greater than High 5"
};

// Checks the entry itself with the same rules: every bound, EqualTo, DifferentThan and List
// item must be a value of the argument's type, the bounds must leave room for a value, the
// default (Value) must meet every constraint, and Required must be a boolean.
std::vector<EntryProblem> checkArgumentEntry(const TestArgument& argument);

// Required read as a flag: true, yes or 1 and false, no or 0 in any letter case, blanks
// around it ignored; nothing for any other text.
std::optional<bool> requiredFlag(const std::string& required);

}  // namespace vkt::tools
