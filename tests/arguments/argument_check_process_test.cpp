/*
 * Runs a driver program that has the library check its command line against a catalog, and
 * compares standard output, standard error and exit code with what is expected. The fixture puts
 * the catalog into the driver's folder, and a test passes arguments and a list of driver calls, in
 * which a tab separates a call from its operand. A check that finds nothing wrong is silent and
 * returns, so the calls after it show; one that finds violations reports them and ends the test
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_check_cases.h"
#include "driver_folder.h"
#include "message_file_bytes.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// A test that calls VKT_CheckArguments after start-up, then logs and ends with 99.
class CheckArgumentsTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test that needs another catalog writes its own under the same name
  // afterwards.
  void SetUp() override { folder_.copyFixture("arguments/check.catalog.xml", "probe.catalog.xml"); }

  ProcessResult run(const std::vector<std::string>& arguments) const {
    // The two calls after the check are markers: "ran" and exit code 99 appear only if the check
    // returned.
    return folder_.run(arguments, {"check-arguments", "string\tran", "end\t99"});
  }

  static std::vector<std::string> withTestParameters(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = kCheckedTestParameters;
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }

  static void expectRun(const ProcessResult& run, const std::string& out, const std::string& err, int exitCode) {
    EXPECT_EQ(run.out, platformLines(out));
    EXPECT_EQ(run.err, platformLines(err));
    EXPECT_EQ(run.exitCode, observedExitStatus(exitCode));
  }

  DriverFolder folder_;
};

const std::string kRan = "LogMessage 3 256 \"ran\" \"\" \"\"\nEndOfTest\n";

TEST_F(CheckArgumentsTest, EachRuleOfTheCatalogIsChecked) {
  for (const ArgumentCheckCase& c : kArgumentCheckCases) {
    SCOPED_TRACE(c.what);
    std::string out = kRan;
    int exitCode = 99;
    // With violations neither "ran" nor 99 may appear, because the check ends the run with 1. Two
    // violations give "Arguments not valid: 2 violations", then one category 8 line for each, in
    // the table's order. The 4101 of the first line and the 0x1005 of the others are the same
    // number.
    if (!c.violations.empty()) {
      const std::size_t count = c.violations.size();
      out = "TestFailed 4101 \"Arguments not valid: " + std::to_string(count) +
            (count == 1 ? " violation" : " violations") + "\"\n";
      for (const auto& violation : c.violations)
        out += "LogMessage 8 " + std::to_string(violation.message) + " \"" + violation.description +
               "\" \"\" \"0x1005\"\n";
      out += "EndOfTest\n";
      exitCode = 1;
    }
    expectRun(run(withTestParameters(c.arguments)), out, "", exitCode);
  }
}

// On Windows the driver then finds the function by its ordinal, 8; elsewhere the variable is
// not read.
TEST_F(CheckArgumentsTest, OrdinalEightIsTheCheck) {
  const ProcessResult result = folder_.run(withTestParameters({"-subtest=bounds", "-less=10"}),
                                           {"check-arguments", "end\t99"}, {{"VKT_DRIVER_BY_ORDINAL", "1"}});
  expectRun(result,
            "TestFailed 4101 \"Arguments not valid: 1 violation\"\n"
            "LogMessage 8 14 \"-less=10: must be less than 10\" \"\" \"0x1005\"\n"
            "EndOfTest\n",
            "", 1);
}

// A test that uses WMI has entered the multithreaded COM apartment before it asks for the check.
TEST_F(CheckArgumentsTest, TheCheckMayBeCalledFromAMultithreadedApartment) {
  const ProcessResult result =
      folder_.run(withTestParameters({"-subtest=bounds", "-less=10"}), {"in-mta\tcheck-arguments", "end\t99"});
  expectRun(result,
            "TestFailed 4101 \"Arguments not valid: 1 violation\"\n"
            "LogMessage 8 14 \"-less=10: must be less than 10\" \"\" \"0x1005\"\n"
            "EndOfTest\n",
            "", 1);
}

TEST_F(CheckArgumentsTest, ViolationIsTranslatedInDebugMode) {
  // The locale picks the second section, and %s takes the whole untranslated description. The
  // translated line has the category's name and no message number; the TestFailed line stays as it
  // is.
  folder_.writeFile("probe.msg", messageFileBytes("[en_US]\n14=Out of bounds: %s\n[fr_FR]\n14=Hors limites : %s\n"));
  expectRun(run(withTestParameters({"-subtest=bounds", "-less=10", "-debug=true", "-locale=fr_FR"})),
            "TestFailed 4101 \"Arguments not valid: 1 violation\"\n"
            "LogMessage ServiceErrors Hors limites : -less=10: must be less than 10 \"\" \"0x1005\"\n"
            "EndOfTest\n",
            "", 1);
}

TEST_F(CheckArgumentsTest, CatalogThatCannotBeLoadedEndsAsAtStartUp) {
  folder_.writeFile("probe.catalog.xml", "<root/>");
  const std::string path = (folder_.path() / "probe.catalog.xml").string();
  // Standard output stays empty, without even an EndOfTest line. POSIX hands a parent only the low
  // eight bits of an exit code, 2 for 4098, hence the comparison through observedExitStatus.
  expectRun(run(withTestParameters({"-subtest=bounds"})), "",
            "Error loading catalog file:\n\t" + path + " must have one and only one DIAGNOSTIC element.\n", 4098);
}

TEST_F(CheckArgumentsTest, CallWithoutStartUpEndsWith4099) {
  const ProcessResult result = folder_.run(withTestParameters({"-subtest=bounds"}), {"check-arguments", "end\t99"},
                                           {{"VKT_DRIVER_NO_STARTUP", "1"}});
  expectRun(result, "",
            "VKT_CheckArguments: VKT_HandleCommandLineOptions was not called: no command line to check\n", 4099);
}

TEST_F(CheckArgumentsTest, TestThatDoesNotCallItRunsUnchecked) {
  // -less=10 is a violation in the tests above, yet goes unreported here: start-up alone does not
  // check the arguments.
  const ProcessResult result =
      folder_.run(withTestParameters({"-subtest=bounds", "-less=10", "-nosuch=1"}), {"string\tran", "end\t99"});
  expectRun(result, kRan, "", 99);
}

}  // namespace
}  // namespace vkt::test
