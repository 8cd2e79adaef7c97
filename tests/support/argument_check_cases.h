/*
 * Lists command lines for the argument check together with the violations each must yield. A row
 * holds only what it adds to the shared parameters, and a row without violations is one that must
 * pass. Ordering rules are tried inside, at and outside their bound, since strict and inclusive
 * rules give different answers only at the bound itself. Both ways of running the check read the
 * same rows, so changing a row or its wording changes what both are expected to report.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkt::test {

// One case of the argument check, run against the catalog fixture arguments/check.catalog.xml
// both by the library (VKT_CheckArguments after start-up) and by vkt-run --check-args.
struct ArgumentCheckCase {
  const char* what;
  // One element per argument: {"-equal", "4"} is a name and value given apart, "-equal=4" a single
  // argument. Each row brings its own -subtest.
  std::vector<std::string> arguments;  // after -dev, -quick and -percent
  struct Violation {
    // In the rows, 11 goes with an unknown name, 12 with name and value apart, 13 with a value not
    // of its type, 14 with a value that breaks its bound or list, 15 with a required argument not
    // given, and 16 with a -subtest that names no test.
    std::uint32_t message;    // the LogMessage number of its rule
    std::string description;  // the LogMessage parameter, and vkt-run's finding
  };
  // In catalog order, not command-line order: "-less=10" before "-greater=0" still lists -greater
  // first.
  std::vector<Violation> violations;
};

// Leaves out -subtest, so that a row can pick bounds, seeded or a name the catalog lacks.
inline const std::vector<std::string> kCheckedTestParameters = {"-dev=d", "-quick=true", "-percent=10"};

// 9007199254740993 is 2^53 + 1, which rounds to 9007199254740992 as a double, so a comparison in
// doubles would wrongly refuse the value just inside. The -size rows need unsigned 64-bit
// comparison, and 18446744073709551616 no longer fits, so it fails by type (13), not by bound
// (14). The -itrations row gives -seed as well, or the missing -seed would be a second violation.
inline const std::vector<ArgumentCheckCase> kArgumentCheckCases = {
    {"EqualTo met", {"-subtest=bounds", "-equal=4"}, {}},
    {"EqualTo missed", {"-subtest=bounds", "-equal=5"}, {{14, "-equal=5: must be equal to 4"}}},
    {"DifferentThan met", {"-subtest=bounds", "-different=4"}, {}},
    {"DifferentThan at its value", {"-subtest=bounds", "-different=3"}, {{14, "-different=3: must be different than 3"}}},
    {"GreaterThan inside", {"-subtest=bounds", "-greater=1"}, {}},
    {"GreaterThan at the bound", {"-subtest=bounds", "-greater=0"}, {{14, "-greater=0: must be greater than 0"}}},
    {"GreaterThan outside", {"-subtest=bounds", "-greater=-1"}, {{14, "-greater=-1: must be greater than 0"}}},
    {"EqualToOrLessThan inside", {"-subtest=bounds", "-atmost=8"}, {}},
    {"EqualToOrLessThan at the bound", {"-subtest=bounds", "-atmost=9"}, {}},
    {"EqualToOrLessThan outside", {"-subtest=bounds", "-atmost=10"},
     {{14, "-atmost=10: must be equal to or less than 9"}}},
    {"LessThan inside", {"-subtest=bounds", "-less=9"}, {}},
    {"LessThan at the bound", {"-subtest=bounds", "-less=10"}, {{14, "-less=10: must be less than 10"}}},
    {"LessThan outside", {"-subtest=bounds", "-less=11"}, {{14, "-less=11: must be less than 10"}}},
    {"EqualToOrGreaterThan inside", {"-subtest=bounds", "-atleast=2"}, {}},
    {"EqualToOrGreaterThan at the bound", {"-subtest=bounds", "-atleast=1"}, {}},
    {"EqualToOrGreaterThan outside", {"-subtest=bounds", "-atleast=0"},
     {{14, "-atleast=0: must be equal to or greater than 1"}}},
    {"List item", {"-subtest=bounds", "-mode=down"}, {}},
    {"List, no item", {"-subtest=bounds", "-mode=Down"}, {{14, "-mode=Down: must be one of the following: up,down"}}},
    {"Low and High at the low end", {"-subtest=bounds", "-range=1"}, {}},
    {"Low and High at the high end", {"-subtest=bounds", "-range=8"}, {}},
    {"below Low", {"-subtest=bounds", "-range=0"}, {{14, "-range=0: must be between 1 and 8"}}},
    {"above High", {"-subtest=bounds", "-range=9"}, {{14, "-range=9: must be between 1 and 8"}}},
    {"64-bit bound, inside (equal as doubles)", {"-subtest=bounds", "-offset=9007199254740992"}, {}},
    {"64-bit bound, at it", {"-subtest=bounds", "-offset=9007199254740993"},
     {{14, "-offset=9007199254740993: must be less than 9007199254740993"}}},
    {"unsigned above INT64_MAX, inside", {"-subtest=bounds", "-size=9223372036854775808"}, {}},
    {"unsigned above INT64_MAX, at the bound", {"-subtest=bounds", "-size=9223372036854775807"},
     {{14, "-size=9223372036854775807: must be greater than 9223372036854775807"}}},
    {"unsigned at its limit", {"-subtest=bounds", "-size=18446744073709551615"}, {}},
    {"unsigned one past its limit", {"-subtest=bounds", "-size=18446744073709551616"},
     {{13, "-size=18446744073709551616: not an unsigned integer"}}},
    {"integer of the wrong type", {"-subtest=bounds", "-equal=four"}, {{13, "-equal=four: not an integer"}}},
    {"boolean of the wrong type", {"-subtest=bounds", "-verbose=yes"}, {{13, "-verbose=yes: not true or false"}}},
    {"every violation, in catalog order", {"-subtest=bounds", "-less=10", "-greater=0"},
     {{14, "-greater=0: must be greater than 0"}, {14, "-less=10: must be less than 10"}}},
    {"unknown name with its nearest", {"-subtest=seeded", "-seed=1", "-itrations=5"},
     {{11, "-itrations=5: not an argument of any test of the catalog; did you mean -iterations?"}}},
    {"unknown name, nothing near", {"-subtest=bounds", "-colour=red"},
     {{11, "-colour=red: not an argument of any test of the catalog"}}},
    {"name and value apart", {"-subtest=bounds", "-equal", "4"}, {{12, "-equal 4: write -equal=4"}}},
    {"Required without a default, absent", {"-subtest=seeded"}, {{15, "-seed: not given, but required"}}},
    {"Required with a default, absent", {"-subtest=seeded", "-seed=7"}, {}},
    {"an argument of another test", {"-subtest=bounds", "-seed=x"}, {}},
    {"the harness's own parameters", {"-subtest=bounds", "-locale=de_DE", "-debug=false", "-help=false", "-version=false",
                                      "-description=false", "-dictionary=false", "-catalog=false"},
     {}},
    {"-subtest naming no test", {"-subtest=walk"}, {{16, "-subtest=walk: names no test of the catalog (bounds seeded)"}}},
};

}  // namespace vkt::test
