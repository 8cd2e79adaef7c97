/*
 * Runs a driver program that calls the argument getters and logs each answer, and compares the
 * whole standard output with the expected lines. A test gives command line arguments and driver
 * calls to the fixture's run, which adds the call that ends the test and, for the by-ordinal
 * variant, an environment variable. The driver logs a status and the value it then holds, so one
 * line shows both the answer and whether the output variable was touched. The cases cover given
 * values, defaults, failures to convert, a missing start-up or catalog, COM apartments and the C
 * locale.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver_folder.h"
#include "platform_traits.h"
#include "process.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// The driver's test "s" (kTestParameters) with an argument of each type, a required one
// without a default, one whose Value is empty, and an argument of another test.
const std::string kCatalog =
    "<?xml version=\"1.0\"?>\n"
    "<DIAGNOSTIC Name=\"Getters\" Version=\"1.0\" FileName=\"probe.exe\">\n"
    "  <TEST Name=\"s\" Description=\"\" FileName=\"probe.exe\">\n"
    "    <ARGUMENT Name=\"-iterations\" Description=\"\" Type=\"uint\" Required=\"false\" Value=\"3\"/>\n"
    "    <ARGUMENT Name=\"-offset\" Description=\"\" Type=\"int\" Required=\"false\" Value=\"-12\"/>\n"
    "    <ARGUMENT Name=\"-ratio\" Description=\"\" Type=\"double\" Required=\"false\" Value=\"0.25\"/>\n"
    "    <ARGUMENT Name=\"-verbose\" Description=\"\" Type=\"Boolean\" Required=\"false\" Value=\"TRUE\"/>\n"
    "    <ARGUMENT Name=\"-pattern\" Description=\"\" Type=\"string\" Required=\"false\" Value=\"0x55aa\"/>\n"
    "    <ARGUMENT Name=\"-device\" Description=\"\" Type=\"text\" Required=\"true\"/>\n"
    "    <ARGUMENT Name=\"-label\" Description=\"\" Type=\"string\" Required=\"false\" Value=\"\"/>\n"
    "  </TEST>\n"
    "  <TEST Name=\"other\" Description=\"\" FileName=\"probe.exe\">\n"
    "    <ARGUMENT Name=\"-elsewhere\" Description=\"\" Type=\"int\" Required=\"false\" Value=\"1\"/>\n"
    "  </TEST>\n"
    "</DIAGNOSTIC>\n";

// Builds the line VKT_LogString writes: category 3, message number 256, and two empty texts at the
// end.
std::string logged(const std::string& text) { return "LogMessage 3 256 \"" + text + "\" \"\" \"\"\n"; }

// The whole standard output of a run whose calls logged these texts and then ended with 0.
std::string loggedThenEnded(const std::vector<std::string>& texts) {
  // The closing EndOfTest belongs to the "end\t0" call that finishes each list of calls, so a run
  // that stops early fails the comparison.
  std::string out;
  for (const auto& text : texts) out += logged(text);
  return platformLines(out + "EndOfTest\n");
}

std::vector<std::string> withTestParameters(const std::vector<std::string>& arguments) {
  // Copies the shared parameters before adding to them; the case's arguments come last.
  std::vector<std::string> all = kTestParameters;
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

// One row of the table below: a command line, one getter call and the answer to it. A new rule of
// the getters can be covered by a new row alone.
struct GetterCase {
  const char* what;
  std::vector<std::string> arguments;  // after the four test parameters
  // The fields are separated by tabs: the getter, the argument's name and, for get-text, the size
  // of the buffer. That size counts the terminating null: "abc" fits in 4 bytes, while 3 gives
  // TOO_LONG with the length 3 still reported, so a caller can learn the size it needs.
  std::string call;                    // one driver call (see tests/driver/driver.cpp)
  // The status comes first, then the value. In "WRONG_TYPE 7" the 7 is the driver's starting
  // value, so the row also checks that a failed getter leaves the caller's variable alone.
  std::string logged;                  // what the driver logs of the getter's answer
};

// The driver's values start as 7 (a boolean as 2, a text's length as 99): a row that shows
// them shows a value left as it was.
const GetterCase kGetterCases[] = {
    {"given", {"-iterations=10"}, "get-unsigned\t-iterations", "GIVEN 10"},
    {"default", {}, "get-unsigned\t-iterations", "DEFAULT 3"},
    {"the last of a name given", {"-iterations=1", "-iterations=0"}, "get-unsigned\t-iterations", "GIVEN 0"},
    {"absent without a default", {}, "get-text\t-device\t8", "ABSENT length=99 text="},
    {"an empty Value is no default", {}, "get-integer\t-label", "ABSENT 7"},
    {"an argument of another test", {"-elsewhere=2"}, "get-integer\t-elsewhere", "UNKNOWN 7"},
    {"a name given but in no test", {"-bogus=1"}, "get-integer\t-bogus", "UNKNOWN 7"},
    {"a harness parameter", {}, "get-text\t-dev\t8", "UNKNOWN length=99 text="},
    {"names are case-sensitive", {}, "get-unsigned\t-Iterations", "UNKNOWN 7"},
    {"not a number", {"-iterations=many"}, "get-unsigned\t-iterations", "WRONG_TYPE 7"},
    {"a default not of the asked type", {}, "get-integer\t-pattern", "WRONG_TYPE 7"},
    {"given without an equals sign", {"-iterations"}, "get-unsigned\t-iterations", "WRONG_TYPE 7"},
    {"given empty", {"-iterations="}, "get-unsigned\t-iterations", "WRONG_TYPE 7"},
    {"a plus sign", {"-offset=+5"}, "get-integer\t-offset", "WRONG_TYPE 7"},
    {"a blank", {"-offset= 5"}, "get-integer\t-offset", "WRONG_TYPE 7"},
    {"a hexadecimal integer", {"-offset=0x10"}, "get-integer\t-offset", "WRONG_TYPE 7"},
    {"integer default", {}, "get-integer\t-offset", "DEFAULT -12"},
    {"integer at its upper limit", {"-offset=9223372036854775807"}, "get-integer\t-offset",
     "GIVEN 9223372036854775807"},
    {"integer one past it", {"-offset=9223372036854775808"}, "get-integer\t-offset", "WRONG_TYPE 7"},
    {"integer at its lower limit", {"-offset=-9223372036854775808"}, "get-integer\t-offset",
     "GIVEN -9223372036854775808"},
    {"integer one past it", {"-offset=-9223372036854775809"}, "get-integer\t-offset", "WRONG_TYPE 7"},
    {"unsigned at its upper limit", {"-iterations=18446744073709551615"}, "get-unsigned\t-iterations",
     "GIVEN 18446744073709551615"},
    {"unsigned one past it", {"-iterations=18446744073709551616"}, "get-unsigned\t-iterations", "WRONG_TYPE 7"},
    {"unsigned below 0", {"-iterations=-1"}, "get-unsigned\t-iterations", "WRONG_TYPE 7"},
    {"an integer read as a number", {"-iterations=5"}, "get-number\t-iterations", "GIVEN 5"},
    {"number given", {"-ratio=2.5"}, "get-number\t-ratio", "GIVEN 2.5"},
    {"number default", {}, "get-number\t-ratio", "DEFAULT 0.25"},
    {"number with an exponent", {"-ratio=-1e3"}, "get-number\t-ratio", "GIVEN -1000"},
    {"number with a decimal comma", {"-ratio=2,5"}, "get-number\t-ratio", "WRONG_TYPE 7"},
    {"number out of range", {"-ratio=1e400"}, "get-number\t-ratio", "WRONG_TYPE 7"},
    {"number not finite", {"-ratio=inf"}, "get-number\t-ratio", "WRONG_TYPE 7"},
    {"boolean default in capitals", {}, "get-boolean\t-verbose", "DEFAULT 1"},
    {"boolean given", {"-verbose=False"}, "get-boolean\t-verbose", "GIVEN 0"},
    {"boolean not true or false", {"-verbose=1"}, "get-boolean\t-verbose", "WRONG_TYPE 2"},
    {"boolean asked as an integer", {}, "get-integer\t-verbose", "WRONG_TYPE 7"},
    {"text default", {}, "get-text\t-pattern\t16", "DEFAULT length=6 text=0x55aa"},
    {"text that exactly fits", {"-pattern=abc"}, "get-text\t-pattern\t4", "GIVEN length=3 text=abc"},
    {"text one byte too long", {"-pattern=abc"}, "get-text\t-pattern\t3", "TOO_LONG length=3 text="},
    {"text length alone", {"-pattern=abc"}, "get-text\t-pattern\t0", "TOO_LONG length=3 text="},
    {"text given empty", {"-pattern="}, "get-text\t-pattern\t1", "GIVEN length=0 text="},
    {"text keeps what follows the first equals sign", {"-pattern=a=b c"}, "get-text\t-pattern\t16",
     "GIVEN length=5 text=a=b c"},
};

// Each case runs twice on Windows: through the import library (by name) and by ordinal.
class ArgumentGettersTest : public ::testing::TestWithParam<bool> {
 protected:
  // The catalog has to be in place before the driver starts. Each test has a fixture object of its
  // own and so a fresh folder.
  ArgumentGettersTest() { folder_.writeFile("probe.catalog.xml", kCatalog); }

  // The calls and the environment are taken by value because both are added to here; the caller's
  // lists stay as they were.
  ProcessResult run(const std::vector<std::string>& arguments, std::vector<std::string> calls,
                    std::vector<std::pair<std::string, std::string>> environment = {}) {
    // The parameter says whether the driver finds the functions by ordinal. The variable is added
    // to the test's own environment, so both variants run the same calls.
    if (GetParam()) environment.emplace_back("VKT_DRIVER_BY_ORDINAL", "1");
    calls.push_back("end\t0");
    return folder_.run(arguments, calls, environment);
  }

  DriverFolder folder_;
};

// The rows fix which answer wins. A name that the test's catalog entry lacks is UNKNOWN even when
// given, as with -elsewhere=2. A given value that does not convert is WRONG_TYPE and does not fall
// back: -iterations=many gives that, not the default 3. Only an argument that is not given takes
// the default, and without a usable one it is ABSENT.
TEST_P(ArgumentGettersTest, ReadsTheCommandLineOrElseTheCatalogsDefault) {
  for (const GetterCase& c : kGetterCases) {
    SCOPED_TRACE(c.what);
    // The "this->" is needed: the variable being declared has the method's name and hides it
    // within its own initializer.
    const auto run = this->run(withTestParameters(c.arguments), {c.call});
    EXPECT_EQ(run.out, loggedThenEnded({c.logged}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
  }
}

TEST_P(ArgumentGettersTest, WithoutStartUpNothingIsRead) {
  // -offset=5 is on the command line, yet without start-up the getter has no command line to look
  // in, so even a given argument is answered with NO_STARTUP.
  const auto run = this->run(withTestParameters({"-offset=5"}), {"get-integer\t-offset", "get-text\t-pattern\t8"},
                             {{"VKT_DRIVER_NO_STARTUP", "1"}});
  EXPECT_EQ(run.out, loggedThenEnded({"NO_STARTUP 7", "NO_STARTUP length=99 text="}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

// Read once: the second call finds the same, whatever happened to the file since.
TEST_P(ArgumentGettersTest, ACatalogThatCannotBeReadIsToldEveryTime) {
  struct Case {
    const char* what;
    const char* catalog;  // nullptr: no file
  };
  // An empty file and a missing one are separate cases: "" is a non-null pointer and writes a file
  // of no bytes, while nullptr writes none.
  const Case kCases[] = {{"missing", nullptr}, {"not well-formed", "<DIAGNOSTIC Name=\"x\""}, {"empty", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A folder of its own is needed, since the fixture's already holds a good catalog. The
    // fixture's run uses that one, so the environment and the end call are put together here
    // again.
    DriverFolder folder;
    if (c.catalog) folder.writeFile("probe.catalog.xml", c.catalog);
    std::vector<std::pair<std::string, std::string>> environment;
    if (GetParam()) environment.emplace_back("VKT_DRIVER_BY_ORDINAL", "1");
    const auto run = folder.run(withTestParameters({"-offset=5"}),
                                {"get-integer\t-offset", "get-boolean\t-verbose", "end\t0"}, environment);
    // The given -offset=5 is not returned either: without a catalog its declaration cannot be
    // looked up. The failure is only a status, so the test goes on and ends with 0 and nothing on
    // standard error.
    EXPECT_EQ(run.out, loggedThenEnded({"NO_CATALOG 7", "NO_CATALOG 2"}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
  }
}

TEST_P(ArgumentGettersTest, ATestTheCatalogLacksHasNoArguments) {
  // The parameters are written out because the shared ones select the test "s", which the catalog
  // has. -offset is declared there and given here, but only the selected test's arguments count,
  // so the answer is UNKNOWN.
  std::vector<std::string> arguments = {"-dev=d", "-quick=true", "-percent=10", "-subtest=missing", "-offset=5"};
  const auto run = this->run(arguments, {"get-integer\t-offset"});
  EXPECT_EQ(run.out, loggedThenEnded({"UNKNOWN 7"}));
}

// The catalog is read once, by the first getter, whose thread may have entered the
// multithreaded COM apartment (a test that uses WMI has); where there is no COM, on a thread.
TEST_P(ArgumentGettersTest, TheFirstGetterMayBeCalledFromAMultithreadedApartment) {
  // Only the first call is made from the apartment, as that is the one that reads the catalog. The
  // second shows that what was read remains usable: -12 can come only from the catalog.
  const auto run = this->run(withTestParameters({"-iterations=9"}),
                             {"in-mta\tget-unsigned\t-iterations", "get-integer\t-offset"});
  EXPECT_EQ(run.out, loggedThenEnded({"GIVEN 9", "DEFAULT -12"}));
  EXPECT_EQ(run.err, "");
}

// A locale whose decimal point is a comma: Windows has German; POSIX systems have what is
// installed, so the test builds one of its own with localedef where the C library needs it.
std::pair<std::string, std::vector<std::pair<std::string, std::string>>> commaDecimalLocale(
    const DriverFolder& folder) {
  if (kPlatform.windowsLayer) return {"German", {}};
  const std::string locales = (folder.path() / "locales").string();
  std::filesystem::create_directory(locales);
  const auto fixtures = fixturesDirectory() / "arguments";
  // Compiles the locale from its source (-i) and character map (-f) into the folder "comma"; -c
  // has localedef write it in spite of warnings.
  runProcess("/usr/bin/localedef", {"localedef", "-c", "-i", (fixtures / "comma-decimal.locale").string(), "-f",
                                    (fixtures / "comma-decimal.charmap").string(), locales + "/comma"});
  // The C library looks for a locale's name as a folder under LOCPATH, so "comma" here must match
  // the output folder above. The variable goes to the driver's process alone.
  return {"comma", {{"LOCPATH", locales}}};
}

TEST_P(ArgumentGettersTest, NumbersAreReadWhateverTheCLocale) {
  auto [locale, environment] = commaDecimalLocale(folder_);
  // The locale is set before the getters are called, so a conversion that followed it would stop
  // at the point in "2.5".
  const auto run = this->run(withTestParameters({"-ratio=2.5", "-offset=-3"}),
                             {"numeric-locale\t" + locale, "get-number\t-ratio", "get-number\t-offset"},
                             environment);
  // The first line shows that the test's printf now writes a comma.
  EXPECT_EQ(run.out, loggedThenEnded({"2,5", "GIVEN 2.5", "GIVEN -3"}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

// Where functions are not exported by ordinal only the by-name variant exists, so no test there
// claims to cover ordinals.
INSTANTIATE_TEST_SUITE_P(Exports, ArgumentGettersTest,
                         ::testing::ValuesIn(kPlatform.exportsByOrdinal ? std::vector<bool>{false, true}
                                                                        : std::vector<bool>{false}),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "ByOrdinal" : "ByName"; });

}  // namespace
}  // namespace vkt::test
