/*
 * Drives checkArguments with whole command lines and checkArgumentEntry with single catalog
 * entries, and compares what they report with expected texts. Both tables start from one optional
 * int argument named -a, and a row's shape function changes just the attributes it is about.
 * Findings and problems are flattened to prefixed strings, so one vector comparison pins severity,
 * wording, number and order together. The command-line rows go through a catalog and a chosen
 * subtest, while the entry rows hand over a lone TestArgument with no command line behind it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tools/common/argument_check.h"

namespace vkt::tools {
namespace {

// Keeps the order in which checkArguments returns its findings. An expected empty vector therefore
// demands that there is neither a violation nor a note.
std::vector<std::string> check(const DiagnosticCatalog& catalog, const std::vector<std::string>& arguments) {
  std::vector<std::string> lines;
  for (const auto& finding : checkArguments(catalog, arguments))
    lines.push_back((finding.violation ? "violation " : "note ") + finding.describe());
  return lines;
}

// A catalog of one test "t" with one argument "-a", shaped by the case.
struct OneArgument {
  DiagnosticCatalog catalog;
  // The shape runs last, on the argument inside the catalog, so it can override the defaults set
  // before it, as the UINT row does with the type.
  explicit OneArgument(const std::function<void(TestArgument&)>& shape) {
    DiagnosticTest& test = catalog.addTest();
    test.name = "t";
    TestArgument& argument = test.addArgument();
    argument.name = "-a";
    argument.type = "int";
    // Required is held as text, so rows can try spellings such as True. With false here, a command
    // line without -a gives no finding unless the shape asks for one.
    argument.required = "false";
    shape(argument);
  }
};

// A value that breaks a constraint is a violation, while a constraint that cannot be applied, such
// as the bound x or the type blob, gives just a note and does not fail the value.
TEST(ArgumentCheck, ChecksEachConstraintByArgumentName) {
  struct Case {
    const char* what;
    std::function<void(TestArgument&)> shape;
    std::vector<std::string> arguments;
    // Compared in order: for -a=3 with lessThan 0 and differentThan 3, the less-than violation
    // must come before the different-than one.
    std::vector<std::string> expected;
  };
  // Bounds are tried at their edge: 5 fails greaterThan 5 and lessThan 5 but passes
  // equalToOrGreaterThan 5. Numeric rows use values whose text would compare otherwise: 20 is
  // below 100 as a number but sorts after it as text, 010 equals 10, and 04 matches the list item
  // 4. On a string the list is matched with case, so Down is not down. Of -a=9 and -a=1 just the
  // later one is held against lessThan 5.
  const Case kCases[] = {
      {"int that fits", [](TestArgument&) {}, {"-a=12"}, {}},
      {"int with a letter", [](TestArgument&) {}, {"-a=12x"}, {"violation -a=12x: not an integer"}},
      {"int given a fraction", [](TestArgument&) {}, {"-a=1.5"}, {"violation -a=1.5: not an integer"}},
      {"empty int", [](TestArgument&) {}, {"-a="}, {"violation -a=: not an integer"}},
      {"negative uint", [](TestArgument& a) { a.type = "UINT"; }, {"-a=-1"}, {"violation -a=-1: not an unsigned integer"}},
      {"double", [](TestArgument& a) { a.type = "double"; }, {"-a=2.5e3"}, {}},
      {"bool in any case", [](TestArgument& a) { a.type = "bool"; }, {"-a=TRUE"}, {}},
      {"bool misspelt", [](TestArgument& a) { a.type = "boolean"; }, {"-a=yes"}, {"violation -a=yes: not true or false"}},
      {"text takes anything", [](TestArgument& a) { a.type = "string"; }, {"-a= x=y "}, {}},
      {"unknown type", [](TestArgument& a) { a.type = "blob"; }, {"-a=x"},
       {"note -a=x: type \"blob\" is not one vkt-run knows; checked as a text"}},
      {"equal to, numerically", [](TestArgument& a) { a.equalTo = "10"; }, {"-a=010"}, {}},
      {"equal to", [](TestArgument& a) { a.equalTo = "10"; }, {"-a=11"}, {"violation -a=11: must be equal to 10"}},
      {"different than", [](TestArgument& a) { a.differentThan = "0"; }, {"-a=0"}, {"violation -a=0: must be different than 0"}},
      {"greater than", [](TestArgument& a) { a.greaterThan = "5"; }, {"-a=5"}, {"violation -a=5: must be greater than 5"}},
      {"at least", [](TestArgument& a) { a.equalToOrGreaterThan = "5"; }, {"-a=5"}, {}},
      {"below the least", [](TestArgument& a) { a.equalToOrGreaterThan = "5"; }, {"-a=4"},
       {"violation -a=4: must be equal to or greater than 5"}},
      {"less than", [](TestArgument& a) { a.lessThan = "5"; }, {"-a=5"}, {"violation -a=5: must be less than 5"}},
      {"at most", [](TestArgument& a) { a.equalToOrLessThan = "5"; }, {"-a=6"},
       {"violation -a=6: must be equal to or less than 5"}},
      {"bound compared as number, not text", [](TestArgument& a) { a.lessThan = "100"; }, {"-a=20"}, {}},
      {"between, ends included", [](TestArgument& a) { a.low = "1"; a.high = "8"; }, {"-a=8"}, {}},
      {"outside the range", [](TestArgument& a) { a.low = "1"; a.high = "8"; }, {"-a=9"},
       {"violation -a=9: must be between 1 and 8"}},
      {"low without high is no range", [](TestArgument& a) { a.low = "1"; }, {"-a=0"}, {}},
      {"in the list", [](TestArgument& a) { a.type = "string"; a.list = "up, down"; }, {"-a=down"}, {}},
      {"list split at blanks", [](TestArgument& a) { a.type = "string"; a.list = "up down"; }, {"-a=down"}, {}},
      {"not in the list", [](TestArgument& a) { a.type = "string"; a.list = "up,down"; }, {"-a=Down"},
       {"violation -a=Down: must be one of the following: up,down"}},
      {"numeric list", [](TestArgument& a) { a.list = "1|2|4"; }, {"-a=04"}, {}},
      {"bound that is no number", [](TestArgument& a) { a.greaterThan = "x"; }, {"-a=1"},
       {"note -a=1: GreaterThan x is not checked: not a number"}},
      {"every violation is told", [](TestArgument& a) { a.lessThan = "0"; a.differentThan = "3"; }, {"-a=3"},
       {"violation -a=3: must be less than 0", "violation -a=3: must be different than 3"}},
      {"last occurrence wins", [](TestArgument& a) { a.lessThan = "5"; }, {"-a=9", "-a=1"}, {}},
      {"absent and optional", [](TestArgument& a) { a.lessThan = "5"; }, {}, {}},
      {"absent and required", [](TestArgument& a) { a.required = "True"; }, {}, {"violation -a: not given, but required"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new catalog for each row, so that one row's shape cannot leak into the next.
    OneArgument fixture(c.shape);
    // The subtest has to be chosen first. Without it checkArguments reports the missing subtest,
    // as the -dev=x check below shows, and the row would not reach the constraints of -a.
    std::vector<std::string> arguments = {"-subtest=t"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(check(fixture.catalog, arguments), c.expected);
  }
}

// Names are matched with case, so Walk does not find walk, and the message lists the catalog's
// tests in the order they were added.
TEST(ArgumentCheck, SubtestMustNameATest) {
  DiagnosticCatalog catalog;
  catalog.addTest().name = "walk";
  catalog.addTest().name = "random";
  EXPECT_EQ(check(catalog, {"-subtest=Walk"}),
            std::vector<std::string>{"violation -subtest=Walk: names no test of the catalog (walk random)"});
  // The single expected finding is the missing subtest; the argument -dev=x gets no finding of its
  // own.
  EXPECT_EQ(check(catalog, {"-dev=x"}),
            std::vector<std::string>{"violation -subtest: not given, so no test is chosen"});
  EXPECT_EQ(check(catalog, {"-subtest=random"}), std::vector<std::string>{});
}

// Sets the same defaults as OneArgument but without a catalog around them. The prefix tells an
// error in the entry from a warning.
std::vector<std::string> entryProblems(const std::function<void(TestArgument&)>& shape) {
  TestArgument argument;
  argument.name = "-a";
  argument.type = "int";
  argument.required = "false";
  shape(argument);
  std::vector<std::string> lines;
  for (const auto& problem : checkArgumentEntry(argument))
    lines.push_back((problem.error ? "error " : "warning ") + problem.text);
  return lines;
}

// These problems are found from the entry alone, before any value is given: constraints that
// contradict each other or the type, and a default Value that its own constraints refuse.
TEST(ArgumentCheck, EntryWhoseConstraintsCannotHold) {
  struct Case { const char* what; std::function<void(TestArgument&)> shape; std::vector<std::string> problems; };
  // Equal bounds are the delicate case. Low 5 with High 5 still allows 5 and is accepted, while
  // GreaterThan 5 with EqualToOrLessThan 5 leaves nothing; as neither number is the greater, that
  // row has a wording of its own. A bound must fit the argument's type, so 1.5 is refused on an
  // int and -5 on a uint, and on a string it must still be a number.
  const Case kCases[] = {
      {"plain entry", [](TestArgument&) {}, {}},
      {"range that holds", [](TestArgument& a) { a.low = "1"; a.high = "5"; a.value = "5"; }, {}},
      {"one-value range", [](TestArgument& a) { a.low = "5"; a.high = "5"; }, {}},
      {"low above high", [](TestArgument& a) { a.low = "10"; a.high = "5"; }, {"error Low 10 is greater than High 5"}},
      {"exclusive bounds meet", [](TestArgument& a) { a.greaterThan = "5"; a.equalToOrLessThan = "5"; },
       {"error GreaterThan 5 and EqualToOrLessThan 5 leave no value"}},
      {"bounds of different attributes", [](TestArgument& a) { a.equalToOrGreaterThan = "8"; a.lessThan = "3"; },
       {"error EqualToOrGreaterThan 8 is greater than LessThan 3"}},
      {"bound not a number", [](TestArgument& a) { a.lessThan = "ten"; }, {"error LessThan ten is not an integer"}},
      {"fraction on an int", [](TestArgument& a) { a.greaterThan = "1.5"; }, {"error GreaterThan 1.5 is not an integer"}},
      {"negative on a uint", [](TestArgument& a) { a.type = "uint"; a.low = "-5"; a.high = "5"; },
       {"error Low -5 is not an unsigned integer"}},
      {"bound on a string is compared as a number", [](TestArgument& a) { a.type = "string"; a.lessThan = "x"; },
       {"error LessThan x is not a number"}},
      {"default outside the range", [](TestArgument& a) { a.low = "1"; a.high = "5"; a.value = "99"; },
       {"error default Value 99: must be between 1 and 5"}},
      {"default not listed", [](TestArgument& a) { a.type = "string"; a.list = "up,down"; a.value = "left"; },
       {"error default Value left: must be one of the following: up,down"}},
      {"default not of the type", [](TestArgument& a) { a.value = "many"; }, {"error default Value many: not an integer"}},
      {"list item not of the type", [](TestArgument& a) { a.list = "1,two"; }, {"error List item two is not an integer"}},
      {"bool EqualTo", [](TestArgument& a) { a.type = "bool"; a.equalTo = "yes"; }, {"error EqualTo yes is not true or false"}},
      {"required yes", [](TestArgument& a) { a.required = "Yes"; }, {}},
      {"required maybe", [](TestArgument& a) { a.required = "maybe"; },
       {"error Required \"maybe\" is not a boolean (true or false)"}},
      {"unknown type", [](TestArgument& a) { a.type = "blob"; },
       {"warning type \"blob\" is not one vkt-run knows; checked as a text"}},
      {"half a range", [](TestArgument& a) { a.low = "1"; }, {"warning Low without High is no range and is not checked"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(entryProblems(c.shape), c.problems);
  }
}

}  // namespace
}  // namespace vkt::tools
