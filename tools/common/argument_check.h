#pragma once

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
// semicolons or "|"; at blanks when it has none of these), its items trimmed. Required is
// true when its text is true, yes or 1.
std::vector<ArgumentFinding> checkArguments(const DiagnosticCatalog& catalog,
                                            const std::vector<std::string>& arguments);

}  // namespace vkt::tools
