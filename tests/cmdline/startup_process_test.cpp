/*
 * Runs a probe program with different command lines and compares its standard output, standard
 * error and exit code with what start-up should give. Each StartupTest gets its own folder holding
 * the probe's catalog, which a test may overwrite or remove before it calls run() and expectRun().
 * The constants at the top are the full expected answers for the fixture catalog, so they must
 * change together with it. StartupFailureReport needs no process and calls describeStartupFailure
 * directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "catalog/diagnostic_catalog_parse_error.h"
#include "cmdline/startup.h"
#include "driver_folder.h"
#include "message_file_bytes.h"
#include "test_parameters.h"
#include "usage_text.h"
#include "xml_layer_traits.h"

namespace vkt::test {
namespace {

const std::string kProgramName = std::string("probe") + kExecutableSuffix;

// The names follow the catalog's order and are not made unique: "memory" is there twice because
// two TEST elements bear that name. kProgramName must stay defined above, since constants in one
// file are initialized in order.
const std::string kUsage = usageText(kProgramName, "memory disk memory");

// These are the arguments of the first "memory" test only; "size", which belongs to the second, is
// not listed, so the lookup by name ends at the first match. An attribute that is present but
// empty still gets its line, as with the Required of "mode".
const std::string kMemoryArguments =
    "passes=<int>   Passes\n"
    "     - Value must be equal to 4\n"
    "     - Value must be greater than 0\n"
    "     - Value must be equal to or greater than 1\n"
    "     - Value must be less than 10\n"
    "     - Value must be equal to or less than 9\n"
    "     - Value must be between 1 and 9\n"
    "     - Value must be different than 3\n"
    "     - Value must be one of the following: 1,2,4\n"
    "     * Default value: 2\n"
    "     * Required: true\n"
    "mode=<string>   \n"
    "     * Required: \n";

// Built from the Version attribute "2,5,3,7": the first two numbers share a line and the third and
// fourth get one each. A version of a single part prints the first line alone, as the "<1>" case
// further down shows.
const std::string kVersion = "Version: 2, 5\n   (vkt: 3)\n   (ms : 7)\n";

// Only descriptions come from the catalog; the name entries read TBC. Each test is followed by its
// own arguments, and the second "memory" gets its own block instead of being merged with the
// first. The empty description of "mode" leaves a space after the equals sign.
const std::string kDictionary =
    "[en_US]\nName = TBC\nDescription = TBC\n\n\n"
    "memory/Name = TBC\nmemory/Description = Counts memory\n\n"
    "memory/passes/Name = TBC\nmemory/passes/Description = Passes\n\n"
    "memory/mode/Name = TBC\nmemory/mode/Description = \n\n"
    "\n"
    "disk/Name = TBC\ndisk/Description = Reads the disk\n\n"
    "\n"
    "memory/Name = TBC\nmemory/Description = Second memory test\n\n"
    "memory/size/Name = TBC\nmemory/size/Description = Block size\n\n"
    "\n";

// The catalog is written anew from the loaded values, not echoed from the file, so layout and
// attribute order are the writer's own. Absent attributes are left out, as High is for "size",
// while empty ones stay, as Required="" does for "mode".
const std::string kCatalogXml =
    "<DIAGNOSTIC Name=\"Probe diagnostic\" Version=\"2,5,3,7\" FileName=\"probe.exe\">\n"
    "\t<TEST Name=\"memory\" FileName=\"memory.dll\" Description=\"Counts memory\" >\n"
    "\t\t<ARGUMENT Name=\"passes\" Type=\"int\" Value=\"2\" EqualTo=\"4\" DifferentThan=\"3\" GreaterThan=\"0\""
    " EqualToOrLessThan=\"9\" LessThan=\"10\" EqualToOrGreaterThan=\"1\" List=\"1,2,4\" Low=\"1\" High=\"9\""
    " Required=\"true\" Description=\"Passes\" />\n"
    "\t\t<ARGUMENT Name=\"mode\" Type=\"string\" Required=\"\" Description=\"\" />\n"
    "</TEST>\n"
    "\t<TEST Name=\"disk\" FileName=\"disk.dll\" Description=\"Reads the disk\" >\n"
    "</TEST>\n"
    "\t<TEST Name=\"memory\" FileName=\"memory2.dll\" Description=\"Second memory test\" >\n"
    "\t\t<ARGUMENT Name=\"size\" Type=\"int\" Low=\"512\" Required=\"false\" Description=\"Block size\" />\n"
    "</TEST>\n"
    "</DIAGNOSTIC>\n";

class StartupTest : public ::testing::Test {
 protected:
  // The probe looks for a catalog named after itself, so the fixture is copied under that name.
  // Tests that need another catalog write over this copy.
  void SetUp() override { folder_.copyFixture("catalog/full.catalog.xml", "probe.catalog.xml"); }

  // Runs the probe; a run that gets past start-up ends with the exit code 99.
  ProcessResult run(const std::vector<std::string>& arguments) const {
    // The first step produces the "ran" message of kRan, so output without it shows that start-up
    // ended the process before the test body.
    return folder_.run(arguments, {"string\tran", "end\t99"});
  }

  std::string catalogPath() const { return (folder_.path() / "probe.catalog.xml").string(); }

  void expectRun(const ProcessResult& run, const std::string& out, const std::string& err, int exitCode) const {
    // The expected texts are written with plain \n and converted here. The exit code is converted
    // too, because a POSIX parent sees only its low eight bits: 4099 arrives as 3.
    EXPECT_EQ(run.out, platformLines(out));
    EXPECT_EQ(run.err, platformLines(err));
    EXPECT_EQ(run.exitCode, observedExitStatus(exitCode));
  }

  DriverFolder folder_;
};

// Without -debug=true the message keeps its numbers. With it, the locale test at the end sees the
// same message with Subtests in place of 3 and the text of message 256 around "ran".
const std::string kRan = "LogMessage 3 256 \"ran\" \"\" \"\"\nEndOfTest\n";

// An unknown subtest is an answer and not a failure: the exit code stays 0. The two wordings
// differ by a full stop, "nope not found" after the help and "nope not found." after the
// description. An empty -subtest is looked up like any name, unlike an absent one. The last row
// gives all four test parameters as well, and the test still does not run.
TEST_F(StartupTest, EachInformationalOptionPrintsItsAnswerAndEndsWithZero) {
  struct Case { std::vector<std::string> arguments; std::string out; };
  const Case kCases[] = {
      {{"-help=true"}, kUsage},
      {{"-help=TRUE"}, kUsage},
      {{"-help=true", "-subtest=memory"}, kUsage + kMemoryArguments},
      {{"-help=true", "-subtest=disk"}, kUsage},
      {{"-help=true", "-subtest=nope"}, kUsage + "nope not found\n"},
      {{"-help=true", "-subtest="}, kUsage + " not found\n"},
      {{"-description=true", "-subtest=disk"}, kVersion + "Reads the disk\n"},
      {{"-description=true", "-subtest=memory"}, kVersion + "Counts memory\n"},
      {{"-description=true", "-subtest=nope"}, kVersion + "nope not found.\n"},
      {{"-description=true"}, kVersion},
      {{"-version=true"}, kVersion},
      {{"-dictionary=true"}, kDictionary},
      {{"-catalog=true"}, kCatalogXml},
      {{"-version=true", "-dev=d", "-quick=q", "-percent=1", "-subtest=disk"}, kVersion},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    expectRun(run(c.arguments), c.out, "", 0);
  }
}

// The order is help, description, version, dictionary, catalog. The version text comes twice in
// the second run because the description prints it too, and "disk" has no arguments to add to the
// help.
TEST_F(StartupTest, SeveralOptionsAnswerInAFixedOrderWhateverTheCommandLineOrder) {
  expectRun(run({"-catalog=true", "-help=true"}), kUsage + kCatalogXml, "", 0);
  expectRun(run({"-catalog=true", "-dictionary=true", "-version=true", "-description=true", "-help=true",
                 "-subtest=disk"}),
            kUsage + kVersion + "Reads the disk\n" + kVersion + kDictionary + kCatalogXml, "", 0);
}

TEST_F(StartupTest, OptionsSetToFalseAreLikeAbsentOnes) {
  std::vector<std::string> arguments = kTestParameters;
  for (const char* option : {"-help=false", "-description=FALSE", "-version=False", "-dictionary=false",
                             "-catalog=false", "-debug=false"}) {
    arguments.push_back(option);
  }
  // The output must equal that of the next run, which has none of these options.
  expectRun(run(arguments), kRan, "", 99);
  expectRun(run(kTestParameters), kRan, "", 99);
}

TEST_F(StartupTest, AnyValueOfTheFourTestParametersLetsTheTestRun) {
  // Only presence is checked at start-up: three empty values and an empty subtest name are enough
  // to reach the test body.
  expectRun(run({"-dev=", "-quick=", "-percent=", "-subtest=", "-locale=xx"}), kRan, "", 99);
}

// The parameters are checked in the order -dev, -quick, -percent, -subtest, and only the first
// missing one is reported, whatever else is absent. The name must match in case, so -Subtest does
// not count. The report goes to standard output as test messages; its 4097 and 0x1001 are the same
// number, yet the process ends with 1.
TEST_F(StartupTest, FirstMissingTestParameterIsReported) {
  struct Case { std::vector<std::string> arguments; const char* missing; };
  const Case kCases[] = {
      {{}, "-dev"},
      {{"-quick=1", "-subtest=a"}, "-dev"},
      {{"-dev=d", "-subtest=a"}, "-quick"},
      {{"-dev=d", "-quick=q", "-subtest=a"}, "-percent"},
      {{"-dev=d", "-quick=q", "-percent=1"}, "-subtest"},
      {{"-dev=d", "-quick=q", "-percent=1", "-Subtest=a"}, "-subtest"},
      {{"-dev", "-quick", "-percent"}, "-subtest"},  // a bare word is present with itself as value
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.missing);
    const std::string name = c.missing;
    expectRun(run(c.arguments),
              "TestFailed 4097 \"Required parameter not found: " + name + "\"\n"
              "LogMessage 8 10 \"" + name + "\" \"\" \"0x1001\"\n"
              "EndOfTest\n",
              "", 1);
  }
}

// Each option is read only when its turn comes. With "-help=true -version=maybe" the usage is
// already out when -version fails, and it stays in the output; with "-help=1" the failure comes
// first and nothing is printed.
TEST_F(StartupTest, ValueThatIsNotABooleanEndsWith4099) {
  struct Case { std::vector<std::string> arguments; std::string out; const char* message; };
  const Case kCases[] = {
      {{"-help"}, "", "-help value is not boolean: -help"},
      {{"-catalog=yes"}, "", "-catalog value is not boolean: yes"},
      {{"-help=true", "-version=maybe"}, kUsage, "-version value is not boolean: maybe"},  // after what came before
      {{"-help=1", "-version=maybe"}, "", "-help value is not boolean: 1"},
      {{"-debug=maybe", "-dev=d", "-quick=q", "-percent=1", "-subtest=s"}, "", "-debug value is not boolean: maybe"},
      {{"-debug=on"}, "", "-debug value is not boolean: on"},  // before the test parameters are checked
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    expectRun(run(c.arguments), c.out,
              std::string("Unexpected exception in parseDirectExeParameters(): ") + c.message + "\n", 4099);
  }
}

TEST_F(StartupTest, DebugIsNotReadWhenAnInformationalOptionWasAnswered) {
  // The same -debug=maybe ends with 4099 when no informational option is given, so the 0 here
  // shows that the answer ended start-up before -debug was read.
  expectRun(run({"-version=true", "-debug=maybe"}), kVersion, "", 0);
}

TEST_F(StartupTest, CatalogThatCannotBeLoadedEndsWith4098) {
  struct Case { const char* title; const char* catalog; std::string message; };
  // The messages contain the catalog's full path, so the expected texts are built at run time.
  const std::string path = catalogPath();
  const Case kCases[] = {
      {"no DIAGNOSTIC element", "<root/>", path + " must have one and only one DIAGNOSTIC element."},
      {"two DIAGNOSTIC elements",
       "<r><DIAGNOSTIC Name=\"a\" Version=\"1\" FileName=\"f\"/><DIAGNOSTIC Name=\"b\" Version=\"1\" FileName=\"f\"/></r>",
       path + " must have one and only one DIAGNOSTIC element."},
      {"missing attribute", "<DIAGNOSTIC Name=\"a\" Version=\"1\" FileName=\"f\"><TEST Name=\"t\" FileName=\"\"/></DIAGNOSTIC>",
       path + ": TEST element lacks required attribute Description"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    folder_.writeFile("probe.catalog.xml", c.catalog);
    // Each option fails alike and with empty standard output. Even -help prints nothing, because
    // the usage lists the test names and so needs a loaded catalog first.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"-version=true"}, {"-help=true"}, {"-description=true", "-subtest=t"}, {"-dictionary=true"},
             {"-catalog=true"}, {"-catalog=true", "-help=true"}}) {
      SCOPED_TRACE(arguments[0]);
      expectRun(run(arguments), "", "Error loading catalog file:\n\t" + c.message + "\n", 4098);
    }
  }
}

TEST_F(StartupTest, MissingOrMalformedCatalogIsNotParsed) {
  const std::string head = "Error loading catalog file:\n\tDocument " + catalogPath() + " not parsed successfully: ";
  // A null pointer stands for "no file at all". The cast gives both list elements the type const
  // char*; a bare nullptr would keep the list's type from being deduced.
  for (const char* catalog : {static_cast<const char*>(nullptr), "<DIAGNOSTIC"}) {
    SCOPED_TRACE(catalog ? catalog : "missing");
    if (catalog) {
      folder_.writeFile("probe.catalog.xml", catalog);
    } else {
      std::filesystem::remove(folder_.path() / "probe.catalog.xml");
    }
    const auto result = run({"-version=true"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, observedExitStatus(4098));
    // The reason is the parser's own text, one line.
    const std::string lineEnd = platformLines("\n");
    // Requires at least one character of reason between the fixed start and the line end. It must
    // stop the test when it fails, since the substr calls below would otherwise start out of range
    // on a short text.
    ASSERT_GT(result.err.size(), platformLines(head).size() + lineEnd.size()) << result.err;
    EXPECT_EQ(result.err.substr(0, platformLines(head).size()), platformLines(head));
    EXPECT_EQ(result.err.substr(result.err.size() - lineEnd.size()), lineEnd);
    if (xmlLayerIsLibxml2()) {
      // The exact wording is libxml2's, so it is compared only there; the plain \n is enough
      // because that layer is the POSIX one.
      EXPECT_EQ(result.err, head + (catalog ? "Couldn't find end of Start Tag DIAGNOSTIC line 1"
                                            : "the file cannot be read: No such file or directory") + "\n");
    }
  }
}

TEST_F(StartupTest, DescriptionWithoutSubtestDoesNotReadTheCatalogASecondTime) {
  // The version line needs the catalog; the description without -subtest does not.
  expectRun(run({"-description=true"}), kVersion, "", 0);
  std::filesystem::remove(folder_.path() / "probe.catalog.xml");
  const auto result = run({"-description=true"});
  EXPECT_EQ(result.exitCode, observedExitStatus(4098));
}

// The probe is started by its bare name, so the catalog path has no folder part, which the error
// message shows. The usage repeats the name as it was typed, without the executable suffix that
// kUsage carries.
TEST_F(StartupTest, RelativeProgramPathFindsTheCatalogInTheCurrentFolder) {
  expectRun(folder_.runAs("probe", {"-version=true"}, {"end\t99"}), kVersion, "", 0);
  expectRun(folder_.runAs("probe", {"-help=true"}, {"end\t99"}),
            usageText("probe", "memory disk memory"), "", 0);
  folder_.writeFile("probe.catalog.xml", "<root/>");
  expectRun(folder_.runAs("probe", {"-version=true"}, {"end\t99"}), "",
            "Error loading catalog file:\n\tprobe.catalog.xml must have one and only one DIAGNOSTIC element.\n", 4098);
}

// The XML output stays well-formed whatever the values hold; the dictionary is not XML and
// shows them as they are.
TEST_F(StartupTest, CatalogXmlEscapesValuesTheDictionaryDoesNot) {
  // The line break is given as &#10; because a parser turns a literal one inside an attribute
  // value into a space. The catalog output must write &#10; again for the same reason, or reading
  // it back would lose the break. Description stands before FileName here but after it in the
  // output, which shows the writer's own attribute order.
  folder_.writeFile("probe.catalog.xml",
                    "<DIAGNOSTIC Name=\"a &amp; b\" Version=\"&lt;1&gt;\" FileName=\"f\">"
                    "<TEST Name=\"t\" Description=\"say &quot;hi&quot;&#10;twice\" FileName=\"t.dll\"/>"
                    "</DIAGNOSTIC>");
  expectRun(run({"-catalog=true"}),
            "<DIAGNOSTIC Name=\"a &amp; b\" Version=\"&lt;1&gt;\" FileName=\"f\">\n"
            "\t<TEST Name=\"t\" FileName=\"t.dll\" Description=\"say &quot;hi&quot;&#10;twice\" >\n"
            "</TEST>\n"
            "</DIAGNOSTIC>\n",
            "", 0);
  // The same description now takes two lines, with its quotes and line break unescaped.
  expectRun(run({"-dictionary=true"}),
            "[en_US]\nName = TBC\nDescription = TBC\n\n\nt/Name = TBC\nt/Description = say \"hi\"\ntwice\n\n\n", "", 0);
  expectRun(run({"-version=true"}), "Version: <1>\n", "", 0);
}

// Failures while answering informational options, as start-up reports them.
TEST(StartupFailureReport, EachKindHasItsStreamTextAndExitCode) {
  const auto missing = describeStartupFailure(std::out_of_range("-subtest was not received in command line"));
  EXPECT_FALSE(missing.onStandardError);
  EXPECT_EQ(missing.text, "Required parameter not found: -subtest was not received in command line\n");
  EXPECT_EQ(missing.exitCode, 4097);

  const auto catalog = describeStartupFailure(DiagnosticCatalogParseError("x.catalog.xml must have one"));
  EXPECT_TRUE(catalog.onStandardError);
  EXPECT_EQ(catalog.text, "Error loading catalog file:\n\tx.catalog.xml must have one\n");
  EXPECT_EQ(catalog.exitCode, 4098);

  const auto other = describeStartupFailure(std::invalid_argument("-help value is not boolean: -help"));
  EXPECT_TRUE(other.onStandardError);
  EXPECT_EQ(other.text, "Unexpected exception in parseDirectExeParameters(): -help value is not boolean: -help\n");
  EXPECT_EQ(other.exitCode, 4099);
}

// Translated output shows which locale start-up asked for: "-locale", en_US without it.
TEST_F(StartupTest, LocaleOptionNamesTheMessagesWithEnUsAsDefault) {
  // Message 256 has a different text in each section, so the word in the output tells which locale
  // was used.
  folder_.writeFile("probe.msg", messageFileBytes("[en_US]\n256=English %s\n[de_DE]\n256=Deutsch %s\n"
                                                  "[]\n256=Unnamed %s\n"));
  struct Case { std::vector<std::string> options; std::string message; };
  const Case kCases[] = {
      {{}, "English"},
      {{"-locale=de_DE", "-help=false"}, "Deutsch"},
      {{"-locale="}, "Unnamed"},  // an empty locale is a name like any other
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    // Each case starts from a fresh copy, so the options of one do not carry over to the next.
    std::vector<std::string> arguments = kTestParameters;
    // Translation happens only with this option; without it the output would be kRan, which names
    // no locale.
    arguments.push_back("-debug=true");
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    expectRun(run(arguments), "LogMessage Subtests " + c.message + " ran \"\" \"\"\nEndOfTest\n", "", 99);
  }
}

}  // namespace
}  // namespace vkt::test
