/*
 * Checks how command line words become named values and how each lookup reports what it finds. The
 * tests build a CommandLineParameters from literal words, mostly through parse(), and then query
 * it. Failing lookups go through failureMessage(), which turns the expected exception into text
 * that can be compared. Word 0 is the program path throughout, so parameters start at the second
 * word.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cmdline/command_line_parameters.h"

namespace vkt {
namespace {

// The words are taken by value because argv needs writable char pointers, which data() gives only
// on non-const strings. They are destroyed when this returns, so the tests rely on the result not
// pointing into them.
CommandLineParameters parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  return CommandLineParameters(static_cast<int>(argv.size()), argv.data());
}

// Failure is named by the caller and Call is deduced. Another exception type is not caught here
// and fails the test by itself, while a call that throws nothing yields a text that matches no
// expected message.
template <typename Failure, typename Call>
std::string failureMessage(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(CommandLineParameters, SplitsAtTheFirstEqualsSign) {
  struct Case { const char* arg; const char* name; const char* value; };
  const Case kCases[] = {
      {"-a=b=c", "-a", "b=c"},
      {"-a=", "-a", ""},
      {"=x", "", "x"},
      {"-help", "-help", "-help"},  // no equals sign: name and value are the whole word
      {"plain", "plain", "plain"},
      {"-s= a b ", "-s", " a b "},  // nothing trimmed
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arg);
    // Looking up by the expected name checks both halves of the split: a wrong name makes
    // getRequired throw, a wrong value fails the comparison.
    EXPECT_EQ(parse({"probe.exe", c.arg}).getRequired(c.name), c.value);
  }
}

TEST(CommandLineParameters, LastOccurrenceWinsAndNamesAreCaseSensitive) {
  const auto params = parse({"probe.exe", "-help=false", "-Help=true", "-help=true"});
  // The default is false and so is the first -help, so true can only come from the last word.
  EXPECT_TRUE(params.getBoolean("-help", false));
  EXPECT_EQ(params.getRequired("-Help"), "true");
  EXPECT_EQ(parse({"p", "-Help=true"}).getOptional("-help", "absent"), "absent");
}

TEST(CommandLineParameters, RequiredAndOptionalLookups) {
  const auto params = parse({"probe.exe", "-quick=", "-dev=d"});
  EXPECT_EQ(params.getRequired("-quick"), "");
  EXPECT_EQ(params.getOptional("-quick", "default"), "");  // empty still counts as present
  EXPECT_EQ(params.getOptional("-locale", "en_US"), "en_US");
  EXPECT_EQ(failureMessage<std::out_of_range>([&] { params.getRequired("-percent"); }),
            "-percent was not received in command line");
}

// Presence without a failure: an empty value is there, an absent one is nullopt.
TEST(CommandLineParameters, FindTellsPresence) {
  const auto params = parse({"probe.exe", "-quick=", "-dev=d"});
  // Comparing with an optional that holds "" keeps an empty value apart from nullopt.
  EXPECT_EQ(params.find("-quick"), std::optional<std::string>(""));
  EXPECT_EQ(params.find("-dev"), std::optional<std::string>("d"));
  EXPECT_EQ(params.find("-percent"), std::nullopt);
  EXPECT_EQ(params.find("probe.exe"), std::nullopt);  // the program path is no parameter
}

TEST(CommandLineParameters, BooleanValues) {
  struct Case { const char* value; bool expected; };
  const Case kTrue[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"tRuE", true},
                        {"false", false}, {"FALSE", false}};
  for (const Case& c : kTrue) {
    SCOPED_TRACE(c.value);
    // The default passed is the opposite of the expected value, so falling back to it cannot pass
    // for a parsed value.
    EXPECT_EQ(parse({"p", std::string("-x=") + c.value}).getBoolean("-x", !c.expected), c.expected);
  }
  const char* kNotBoolean[] = {" true", "true ", "yes", "1", ""};
  for (const char* value : kNotBoolean) {
    SCOPED_TRACE(value);
    const auto params = parse({"p", std::string("-x=") + value});
    EXPECT_EQ(failureMessage<std::invalid_argument>([&] { params.getBoolean("-x", false); }),
              std::string("-x value is not boolean: ") + value);
  }
  // A bare word has itself as value, so it counts as present and fails; the default stands in only
  // for an absent name.
  EXPECT_EQ(failureMessage<std::invalid_argument>([] { parse({"p", "-help"}).getBoolean("-help", false); }),
            "-help value is not boolean: -help");
  EXPECT_EQ(failureMessage<std::invalid_argument>([] { parse({"p", "-x=TrUe!"}).getBoolean("-x", false); }),
            "-x value is not boolean: TrUe!");  // the stored value, not the lowered one
}

// argv may hold null elements and argc may be 0; the words form reads what remains alike.
TEST(CommandLineParameters, ArgvAndWordsAgree) {
  std::string program = "probe", dev = "-dev=d";
  // The null sits between two real words, so reading must skip it and go on to -dev rather than
  // stop there.
  char* argv[] = {program.data(), nullptr, dev.data()};
  const CommandLineParameters fromArgv(3, argv);
  const CommandLineParameters fromWords(std::vector<std::string>{"probe", "-dev=d"});
  EXPECT_EQ(fromArgv.programPath(), fromWords.programPath());
  EXPECT_EQ(fromArgv.find("-dev"), fromWords.find("-dev"));
  const CommandLineParameters noWords(std::vector<std::string>{});
  // The array still holds words, but an argc of 0 means none of them may be read.
  EXPECT_EQ(CommandLineParameters(0, argv).programPath(), noWords.programPath());
  EXPECT_EQ(CommandLineParameters(0, argv).find("-dev"), std::nullopt);
}

TEST(CommandLineParameters, OnlyTheProgramPath) {
  const auto params = parse({"C:\\tools\\probe.exe"});
  EXPECT_THROW(params.getRequired("-dev"), std::out_of_range);
  EXPECT_EQ(params.getOptional("-locale", "en_US"), "en_US");
  // Both defaults are tried, so each result must come from the argument and not from a fixed
  // answer.
  EXPECT_FALSE(params.getBoolean("-help", false));
  EXPECT_TRUE(params.getBoolean("-help", true));
}

// Both slashes separate folders on every platform, and the later one counts: "dir/sub\t.exe" gives
// "t.exe". A path that ends in a separator has an empty name.
TEST(CommandLineParameters, ProgramName) {
  struct Case { const char* path; const char* name; };
  const Case kCases[] = {
      {"C:\\Tests\\sub\\t.exe", "t.exe"}, {"/opt/tests/t", "t"}, {"dir/sub\\t.exe", "t.exe"},
      {"t.exe", "t.exe"}, {"dir\\", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const auto params = parse({c.path});
    EXPECT_EQ(params.programName(), c.name);
    EXPECT_EQ(params.programPath(), c.path);
  }
}

}  // namespace
}  // namespace vkt
