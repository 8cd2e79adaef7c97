#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"

namespace vkt::arguments {

// The rule a finding comes from; each kind of violation has a message number of its own.
enum class ArgumentRule {
  Missing,     // a test parameter, or a Required argument without a default, not given
  Form,        // a word that is not -name=value ("-iterations 5")
  Name,        // a name that no test of the catalog takes and no parameter of the harness is
  Test,        // -subtest names no test of the catalog
  Type,        // a value that is not of its argument's type
  Constraint,  // a value that breaks one of its argument's constraints
};

struct ArgumentFinding {
  std::string argument;  // the option name as the catalog writes it, e.g. "-size"; the words as
                         // given for a finding of the form ("-size 4")
  std::string value;     // the value given on the command line; empty when absent
  bool given = false;
  bool violation = true; // false: a note about the catalog itself (an unknown type, a bound
                         // that is no number), which the check cannot use
  std::string problem;
  ArgumentRule rule = ArgumentRule::Constraint;

  // "-size=0: must be equal to or greater than 1", "-seed: not given, but required".
  std::string describe() const;
};

// Checks a test executable's arguments (without the program path) against its catalog: that
// the test parameters -dev, -quick, -percent and -subtest are given and -subtest names a test;
// that every word is -name=value and every name is an argument of some test of the catalog or
// a parameter of the harness (an unknown one with the nearest known name); and that each
// argument of the chosen test has a value of its type that meets every constraint of its
// entry, or is given when Required and without a default.
//
// Types are those of argument_type.h. Bounds and equality compare numbers for the numeric
// types, exactly for 64-bit integers, and texts otherwise. A list is split at commas (or at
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

}  // namespace vkt::arguments
