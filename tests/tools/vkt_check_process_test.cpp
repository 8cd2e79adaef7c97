/*
 * Runs vkt-check and vkt-msg as child processes and compares standard output, standard error and
 * exit code with expected text. A test writes or copies its input into the folder its fixture
 * holds, starts the tool there through runTool and checks the ProcessResult. Catalog findings
 * mostly pass through asTheXmlLayerTellsIt on both the actual and the expected side, so that one
 * table of expectations serves both XML layers; findings about message files are compared as they
 * are. The second fixture repeats the main paths in folders whose names lie outside ASCII.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "message_file_bytes.h"
#include "tool_runner.h"
#include "xml_layer_traits.h"

namespace vkt::test {
namespace {

const std::string kFixtures = VKT_TOOLS_FIXTURES;

// Catalog findings as far as this platform's XML layer lets vkt-check tell them: libxml2 gives
// everything. MSXML's DOM keeps no lines, so the line after the file name, "(first at line N)"
// and the order by line go; wine's MSXML words no reasons ("error"), so only a reason's
// presence is compared.
std::string asTheXmlLayerTellsIt(const std::string& findings) {
  // With libxml2 the comparison stays exact, line numbers and order included. The reductions below
  // apply to the other layer alone.
  if (xmlLayerIsLibxml2()) return findings;
  // Cuts the number but keeps the file name: "a.catalog.xml:4: error: x" becomes "a.catalog.xml:
  // error: x". A finding without a line, as for a file that cannot be read, passes unchanged.
  static const std::regex kLine("(\\.xml):[0-9]+: ");
  static const std::regex kFirstAt(" \\(first at line [0-9]+\\)");
  // The dot does not match a line break, so the replacement ends with the finding's own line. It
  // needs at least one character after the colon, so a finding that gives no reason does not
  // become "<reason>" and still differs from one that does.
  static const std::regex kReason("(not parsed successfully: ).+");
  std::string text = std::regex_replace(findings, kLine, "$1: ");
  text = std::regex_replace(text, kFirstAt, "");
  text = std::regex_replace(text, kReason, "$1<reason>");
  // Without line numbers the order of the findings carries no meaning, so both sides are sorted as
  // whole lines. Splitting with getline also hides whether the last line ended in a line break.
  std::vector<std::string> each;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) each.push_back(line);
  std::sort(each.begin(), each.end());
  return lines(each);
}

// GoogleTest builds a new fixture object for each test, so each test has its own DriverFolder. The
// helpers return dir() plus the name, and the tools run with dir() as working directory, so a test
// can name a file by its full path or by its bare name.
class VktCheckTest : public ::testing::Test {
 protected:
  std::string dir() const { return folder_.path().string(); }
  // A message file made from UTF-8 text by vkt-msg.
  std::string messageFile(const std::string& name, const std::string& source) {
    // The source keeps the full target name in front of ".txt": "one.msg" is made from
    // "one.msg.txt". The two files therefore never share a name.
    folder_.writeFile(name + ".txt", source);
    const auto made = runTool(VKT_MSG, {name + ".txt", name}, dir());
    // ASSERT_EQ needs a function that returns void, so a failure is recorded here and the caller
    // goes on with the path. Warnings from vkt-msg do not fail this check, which lets the lint
    // cases build files with skipped lines.
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return dir() + "/" + name;
  }
  // A message file written directly as UTF-16LE from ASCII text, for contents that vkt-msg
  // refuses to write.
  std::string rawMessageFile(const std::string& name, const std::string& ascii) {
    folder_.writeFile(name, messageFileBytes(ascii));
    return dir() + "/" + name;
  }
  DriverFolder folder_;
};

TEST_F(VktCheckTest, CatalogPrintsTestsAndArgumentsAsTheirUsageShowsThem) {
  const auto run = runTool(VKT_CHECK, {"catalog", kFixtures + "/small.catalog.xml"}, dir());
  // The whole listing is compared, so spacing, the blank line between tests and the order of the
  // arguments count. The wording also fixes the bounds: a limit of 1 is allowed, 100 is not.
  EXPECT_EQ(run.out, lines({
                         "Diagnostic: small",
                         "Version:    2,5,3,7",
                         "FileName:   small.exe",
                         "Tests:      2",
                         "",
                         "Test count",
                         "  FileName:    small.exe",
                         "  Description: Counts to a limit",
                         "  Arguments:   2",
                         "    -limit=<int>   Where to stop",
                         "         - Value must be equal to or greater than 1",
                         "         - Value must be less than 100",
                         "         * Default value: 10",
                         "         * Required: true",
                         "    -mode=<string>   How to count",
                         "         - Value must be one of the following: up,down",
                         "         * Required: false",
                         "",
                         "Test idle",
                         "  FileName:    small.exe",
                         "  Description: Does nothing",
                         "  Arguments:   0",
                     }));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(VktCheckTest, BrokenCatalogGivesTheLoadersError) {
  struct Case { std::string file; std::string error; };
  const std::string missing = kFixtures + "/missing-attribute.catalog.xml";
  const std::string malformed = kFixtures + "/malformed.catalog.xml";
  // The malformed case has its path twice, once as the prefix of the finding and once inside the
  // loader's own sentence. The strings carry no line break; it is added at the comparison.
  const Case kCases[] = {
      {missing, missing + ":4: error: ARGUMENT element lacks required attribute Type"},
      {malformed, malformed + ":4: error: Document " + malformed +
                      " not parsed successfully: Opening and ending tag mismatch: TEST line 3 and DIAGNOSTIC"},
      // A file that cannot be read has no line.
      {"absent.catalog.xml", "absent.catalog.xml: error: Document absent.catalog.xml not parsed successfully: "
                             "the file cannot be read: No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const auto run = runTool(VKT_CHECK, {"catalog", c.file}, dir());
    // A catalog that does not load prints no part of the listing, only the finding on standard
    // error.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(asTheXmlLayerTellsIt(run.err), asTheXmlLayerTellsIt(c.error + "\n"));
    EXPECT_EQ(run.exitCode, 1);
  }
}

// Each fault once, at its line, in small catalogs that differ from good.catalog.xml in it.
TEST_F(VktCheckTest, CatalogLintReportsEachFaultWithFileAndLine) {
  // err is the finding from the colon after the file name onwards; the loop puts the name in
  // front. An empty err means that nothing at all may be reported.
  struct Case { const char* file; int exitCode; std::string err; };
  // All rows but two are errors with exit code 1. "good" must stay silent, and "misspelt" gives a
  // warning, which leaves the exit code at 0.
  const Case kCases[] = {
      {"good", 0, ""},
      {"not-well-formed", 1,
       ":5: error: Document lint/not-well-formed.catalog.xml not parsed successfully: Opening and ending tag "
       "mismatch: TEST line 3 and DIAGNOSTIC"},
      {"missing-type", 1, ":4: error: ARGUMENT element lacks required attribute Type"},
      {"low-above-high", 1, ":4: error: -a: Low 10 is greater than High 5"},
      {"bound-not-a-number", 1, ":4: error: -a: Low abc is not an integer"},
      {"negative-uint", 1, ":4: error: -a: Low -5 is not an unsigned integer"},
      {"default-outside", 1, ":4: error: -a: default Value 99: must be between 1 and 5"},
      {"default-not-listed", 1, ":4: error: -a: default Value sideways: must be one of the following: up,down"},
      {"duplicate-test", 1,
       ":6: error: test \"t\" is defined twice (first at line 3); -subtest finds only the first"},
      {"duplicate-argument", 1, ":5: error: argument -a is defined twice in test \"t\" (first at line 4)"},
      {"required-maybe", 1, ":4: error: -a: Required \"maybe\" is not a boolean (true or false)"},
      {"misspelt", 0, ":4: warning: unknown attribute Minimum on ARGUMENT is ignored (nearest known: Name)"},
  };
  // Copying the folder into the working directory lets the tool be given the short relative name,
  // and the findings must repeat it just so, as in "lint/good.catalog.xml". Without options, copy
  // takes the files directly in the folder but does not descend further.
  std::filesystem::copy(kFixtures + "/lint", dir() + "/lint");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string file = std::string("lint/") + c.file + ".catalog.xml";
    const auto run = runTool(VKT_CHECK, {"catalog", file}, dir());
    // A clean row must compare with the empty string, not with a bare file name, so the name and
    // line break are added only when a finding is expected.
    EXPECT_EQ(asTheXmlLayerTellsIt(run.err), asTheXmlLayerTellsIt(c.err.empty() ? "" : file + c.err + "\n"));
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// The same file exits with 0 in the lint table above. The option changes the exit code alone: the
// text still says "warning".
TEST_F(VktCheckTest, WerrorMakesAWarningFail) {
  const std::string file = kFixtures + "/lint/misspelt.catalog.xml";
  const auto run = runTool(VKT_CHECK, {"catalog", "--werror", file}, dir());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(asTheXmlLayerTellsIt(run.err),
            asTheXmlLayerTellsIt(file + ":4: warning: unknown attribute Minimum on ARGUMENT is ignored (nearest known: "
                                        "Name)\n"));
}

// The shipped DTD beside a catalog that names it: the documented format passes, each fault
// the DTD is there for fails the load at its line. Without the declaration, extra elements
// and attributes still load, as warnings.
TEST_F(VktCheckTest, CatalogsValidateAgainstTheShippedDtd) {
  // The target folder already exists, so the files land directly in it, beside the DTD copied
  // next. That position matters, because a catalog whose DOCTYPE names the DTD does not load under
  // a validating layer when the DTD is not beside it.
  std::filesystem::copy(kFixtures + "/dtd", dir());
  std::filesystem::copy_file(VKT_CATALOG_DTD, dir() + "/vkt-catalog.dtd");
  std::filesystem::copy_file(VKT_EXAMPLE_CATALOG, dir() + "/memtest.catalog.xml");
  // byDtd: a fault that only validation against the DTD finds.
  struct Case { const char* file; int exitCode; std::string err; bool byDtd = true; };
  // The rows marked false give the same result with or without validation: the two clean catalogs
  // and the one whose extras are warnings. The others rely on the default of true. Here
  // missing-type fails with the DTD's wording, whereas the lint catalog of that name gets the
  // loader's "lacks required attribute".
  const Case kCases[] = {
      {"memtest", 0, "", false},
      {"every-construct", 0, "", false},
      {"unknown-element", 1, ":5: error: Document unknown-element.catalog.xml not parsed successfully: "
                             "No declaration for attribute Name of element OPTION"},
      {"test-outside-diagnostic", 1, ":6: error: Document test-outside-diagnostic.catalog.xml not parsed "
                                     "successfully: Element TEST content does not follow the DTD, expecting "
                                     "(ARGUMENT)*, got (TEST)"},
      {"argument-outside-test", 1, ":5: error: Document argument-outside-test.catalog.xml not parsed "
                                   "successfully: Element DIAGNOSTIC content does not follow the DTD, expecting "
                                   "(TEST)*, got (ARGUMENT)"},
      {"missing-name", 1, ":4: error: Document missing-name.catalog.xml not parsed successfully: Element TEST "
                          "does not carry attribute Name"},
      {"missing-description", 1, ":4: error: Document missing-description.catalog.xml not parsed successfully: "
                                 "Element TEST does not carry attribute Description"},
      {"missing-type", 1, ":5: error: Document missing-type.catalog.xml not parsed successfully: Element "
                          "ARGUMENT does not carry attribute Type"},
      {"undeclared-extras", 0,
       lines({"undeclared-extras.catalog.xml:2: warning: element is not one of DIAGNOSTIC, TEST, ARGUMENT and is "
              "ignored",
              "undeclared-extras.catalog.xml:3: warning: unknown attribute Vendor on DIAGNOSTIC is ignored "
              "(nearest known: Version)",
              "undeclared-extras.catalog.xml:4: warning: unknown attribute Owner on TEST is ignored (nearest "
              "known: Name)",
              "undeclared-extras.catalog.xml:5: warning: element is not one of DIAGNOSTIC, TEST, ARGUMENT and is "
              "ignored",
              "undeclared-extras.catalog.xml:6: warning: unknown attribute Unit on ARGUMENT is ignored (nearest "
              "known: List)"}),
       false},
  };
  for (const Case& c : kCases) {
    // Under a layer that does not validate, these faults are not found as expected here, so the
    // row is passed over instead of failing.
    if (c.byDtd && !xmlLayerValidatesAgainstDtd()) continue;
    SCOPED_TRACE(c.file);
    const std::string file = std::string(c.file) + ".catalog.xml";
    const auto run = runTool(VKT_CHECK, {"catalog", file}, dir());
    // err comes in two forms, told apart by its last character. The text built with lines() ends
    // in a line break and is used whole; "missing-name" ends in "Name" and becomes
    // "missing-name.catalog.xml:4: error: ..." with a line break added.
    const bool whole = c.err.empty() || c.err.back() == '\n';
    EXPECT_EQ(asTheXmlLayerTellsIt(run.err), asTheXmlLayerTellsIt(whole ? c.err : file + c.err + "\n"));
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// A catalog that names the DTD: an undeclared attribute fails the load, and the finding gets
// the nearest known name as the warning without the DTD does; a DTD that is not beside it is
// the one finding, with the place of the shipped one.
TEST_F(VktCheckTest, ADoctypeCatalogGetsTheHintsItsAuthorNeeds) {
  const std::string catalog =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE DIAGNOSTIC SYSTEM \"vkt-catalog.dtd\">\n"
      "<DIAGNOSTIC Name=\"d\" Version=\"1\" FileName=\"d\">\n"
      "  <TEST Name=\"t\" Description=\"x\" FileName=\"d\">\n"
      "    <ARGUMENT Name=\"-n\" Description=\"x\" Type=\"int\" Required=\"false\" Lwo=\"1\"/>\n"
      "  </TEST>\n</DIAGNOSTIC>\n";
  folder_.writeFile("d.catalog.xml", catalog);
  const auto withoutDtd = runTool(VKT_CHECK, {"catalog", "d.catalog.xml"}, dir());
  // This finding is compared unreduced under either XML layer, its line number included. The 4098
  // is part of the message; the exit code of vkt-check itself is 1.
  EXPECT_EQ(withoutDtd.err, "d.catalog.xml:2: error: the DTD vkt-catalog.dtd that the DOCTYPE names is not beside "
                            "the catalog (vkt-catalog.dtd): copy the one vkt ships, " VKT_SHIPPED_DTD ", there "
                            "(vkt_add_diagnostic in CMake does it at build time); without it the catalog does not "
                            "load (exit 4098)\n");
  // Wine's MSXML loads a catalog without its DTD, and vkt-check then lists what it read.
  if (xmlLayerValidatesAgainstDtd()) {
    EXPECT_EQ(withoutDtd.out, "");
  }
  // The exit code is 1 even where the layer loads the catalog and a listing is printed.
  EXPECT_EQ(withoutDtd.exitCode, 1);

  // The second half needs a layer that rejects undeclared attributes.
  if (!xmlLayerValidatesAgainstDtd()) return;
  // The catalog stays untouched and only the DTD is added, so the change from the first finding to
  // the second comes from the DTD alone.
  std::filesystem::copy_file(VKT_CATALOG_DTD, dir() + "/vkt-catalog.dtd");
  const auto withDtd = runTool(VKT_CHECK, {"catalog", "d.catalog.xml"}, dir());
  EXPECT_EQ(withDtd.err, "d.catalog.xml:5: error: Document d.catalog.xml not parsed successfully: No declaration "
                         "for attribute Lwo of element ARGUMENT (nearest known: Low)\n");
  EXPECT_EQ(withDtd.exitCode, 1);
}

// Several files, like other linters: each is checked under its name, the exit code is the worst.
TEST_F(VktCheckTest, SeveralFilesAreCheckedInTurn) {
  folder_.writeFile("bad.catalog.xml", "<DIAGNOSTIC Name=\"b\" Version=\"1\"/>\n");
  const std::string good = kFixtures + "/small.catalog.xml";
  const auto catalogs = runTool(VKT_CHECK, {"catalog", good, "bad.catalog.xml"}, dir());
  EXPECT_EQ(asTheXmlLayerTellsIt(catalogs.err),
            asTheXmlLayerTellsIt("bad.catalog.xml:1: error: DIAGNOSTIC element lacks required attribute FileName\n"));
  // The extra 2 covers the colon and the line break after the name, so the output must open with
  // the heading of the first file.
  EXPECT_EQ(catalogs.out.substr(0, good.size() + 2), good + ":\n");
  // The leading line break ties the heading to the start of a line. It is printed although this
  // catalog fails to load.
  EXPECT_NE(catalogs.out.find("\nbad.catalog.xml:\n"), std::string::npos) << catalogs.out;
  // The good catalog comes first and the bad one last; the exit code is that of the bad one.
  EXPECT_EQ(catalogs.exitCode, 1);

  const std::string one = messageFile("one.msg", "[en_US]\n1=One\n");
  const std::string two = messageFile("two.msg", "[en_US]\n1=One\n2=Two\n");
  const auto messages = runTool(VKT_CHECK, {"messages", one, two}, dir());
  // A blank line separates the files and none follows the last. With a single file there is no
  // heading, as the next test shows.
  EXPECT_EQ(messages.out, lines({one + ":", "Locales: 1", "  [en_US] 1 message(s)", "", two + ":", "Locales: 1",
                                 "  [en_US] 2 message(s)"}));
  EXPECT_EQ(messages.err, "");
  EXPECT_EQ(messages.exitCode, 0);
}

TEST_F(VktCheckTest, MessagesPrintsLocalesAndCounts) {
  // The sections are written in the order en_US, de_DE, empty but expected sorted by name. A
  // section without messages is still listed, with a count of 0.
  const std::string path = messageFile("t.msg", "[en_US]\n1=One\n2=Two %s\n[de_DE]\n1=Eins\n[empty]\n");
  const auto run = runTool(VKT_CHECK, {"messages", path}, dir());
  EXPECT_EQ(run.out, lines({"Locales: 3", "  [de_DE] 1 message(s)", "  [empty] 0 message(s)", "  [en_US] 2 message(s)"}));
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(VktCheckTest, BrokenMessageFileGivesEachErrorOnceWithFileAndLine) {
  const std::string duplicate = rawMessageFile("dup.msg", "[en_US]\n1=a\n1=b\n");
  // Plain ASCII without a byte-order mark. This gives two findings, the error and a hint with the
  // command to run; since the name already ends in .msg, the hint has the same path as source and
  // target.
  folder_.writeFile("plain.msg", "1=a\n");
  const std::string plain = dir() + "/plain.msg";
  const std::string number = rawMessageFile("number.msg", "[en_US]\n\n12abc=x\n");
  struct Case { std::string file; std::string err; };
  const Case kCases[] = {
      {duplicate, duplicate + ":3: error: Duplicated msgId in localization file\n"},
      {plain, plain + ":1: error: File is not UNICODE\n" + plain +
                  ":1: warning: the file is UTF-8 text; a message file is UTF-16LE with a byte-order mark: make "
                  "it with \"vkt-msg " + plain + " " + plain + "\"\n"},
      {number, number + ":3: error: msgId is not a number\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const auto run = runTool(VKT_CHECK, {"messages", c.file}, dir());
    // Once: the library's trace entry is not written besides vkt-check's own line.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 1);
  }
}

// Message files as vkt-msg writes them (except the UTF-8 one): what the parser takes silently
// is a warning, at the line of the source.
TEST_F(VktCheckTest, MessagesLintTable) {
  // viaVktMsg chooses how the file is made: through vkt-msg as UTF-16LE, or written as it stands.
  // As in the catalog table, err starts after the file name; a further finding in the same string
  // marks the name's place with <f>.
  struct Case { const char* name; std::string source; bool viaVktMsg; int exitCode; std::string err; };
  const Case kCases[] = {
      {"good", "Free text before the first section\n[en_US]\n# a comment = with an equals sign\n1=One\n", true, 0, ""},
      {"non-numeric", "[en_US]\n1=One\nabc=hello\n", true, 0,
       ":3: warning: line is skipped as free text: \"abc\" is not a message number (0 to 2147483647)\n"},
      {"negative", "[en_US]\n-5=negative\n", true, 0,
       ":2: warning: line is skipped as free text: \"-5\" is not a message number (0 to 2147483647)\n"},
      {"duplicate-section", "[en_US]\n1=One\n[de_DE]\n1=Eins\n[en_US]\n2=Two\n", true, 0,
       ":5: warning: section [en_US] appears again (first at line 1): only this one is kept\n"},
      {"utf8", "[en_US]\n1=One\n", false, 1,
       ":1: error: File is not UNICODE\n<f>:1: warning: the file is UTF-8 text; a message file is UTF-16LE with "
       "a byte-order mark: make it with \"vkt-msg utf8.txt utf8.msg\"\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The file written directly is called utf8.txt, and the hint then proposes utf8.msg as the
    // target. A name that already ends in .msg gets the same name twice, as in the test above.
    const std::string name = std::string(c.name) + (c.viaVktMsg ? ".msg" : ".txt");
    if (c.viaVktMsg) {
      messageFile(name, c.source);
    } else {
      folder_.writeFile(name, c.source);
    }
    const auto run = runTool(VKT_CHECK, {"messages", name}, dir());
    std::string expected = c.err.empty() ? "" : name + c.err;
    // Each pass replaces one mark, so "\n<f>:1: warning" becomes "\nutf8.txt:1: warning". The loop
    // ends because no name contains the mark itself.
    for (auto at = expected.find("<f>"); at != std::string::npos; at = expected.find("<f>")) expected.replace(at, 3, name);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Rows with warnings alone run a second time with --werror and must then fail. "good" has
    // nothing to raise and "utf8" fails already.
    if (!c.err.empty() && c.exitCode == 0) {
      EXPECT_EQ(runTool(VKT_CHECK, {"messages", "--werror", name}, dir()).exitCode, 1);
    }
  }
}

TEST_F(VktCheckTest, VktMsgRefusesAStructuralErrorAtItsSourceLineAndWritesNothing) {
  folder_.writeFile("dup.txt", "[en_US]\n1=a\nabc=skipped\n\n1=b\n");
  // An existing target with known content shows whether a refused conversion touches it; the last
  // check reads it back.
  folder_.writeFile("dup.msg", "old");
  const auto run = runTool(VKT_MSG, {"dup.txt", "dup.msg"}, dir());
  EXPECT_EQ(run.err, lines({"dup.txt:3: warning: line is skipped as free text: \"abc\" is not a message number (0 "
                            "to 2147483647)",
                            "dup.txt:5: error: Duplicated msgId in localization file"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(readFile(dir() + "/dup.msg"), "old");
}

TEST_F(VktCheckTest, UsageErrorsAndVersion) {
  // Wrong usage has its own exit code, 120, apart from the 1 that stands for a finding or an
  // unusable input. Standard error is not compared, so the wording of the usage text is free to
  // change.
  struct Case { const char* tool; std::vector<std::string> arguments; int exitCode; std::string out; };
  const Case kCases[] = {
      {VKT_CHECK, {"--version"}, 0, "vkt-check " VKT_PROJECT_VERSION "\n"},
      {VKT_MSG, {"--version"}, 0, "vkt-msg " VKT_PROJECT_VERSION "\n"},
      {VKT_CHECK, {"frobnicate"}, 120, ""},
      {VKT_CHECK, {"catalog", "--bogus", "x"}, 120, ""},
      {VKT_MSG, {"only-one"}, 120, ""},
  };
  for (const Case& c : kCases) {
    // The trace takes the first argument, so a row needs at least one.
    SCOPED_TRACE(c.arguments[0]);
    const auto run = runTool(c.tool, c.arguments, dir());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// The command line is well formed here, so the exit code is 1 and not 120. The message repeats the
// name as it was given, without the working directory.
TEST_F(VktCheckTest, AMissingInputFileIsNamed) {
  struct Case { const char* tool; std::vector<std::string> arguments; std::string err; };
  const Case kCases[] = {
      {VKT_CHECK, {"messages", "absent.msg"}, "vkt-check: cannot open absent.msg\n"},
      {VKT_MSG, {"absent.txt", "absent.msg"}, "vkt-msg: cannot read absent.txt\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tool);
    const auto run = runTool(c.tool, c.arguments, dir());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitCode, 1);
  }
}

TEST_F(VktCheckTest, CompareListsWhatEachLocaleLacksOrAdds) {
  // Against en_US, de_DE has no message 3, has an extra message 4, and its message 2 lacks the
  // "%s". fr_FR has the same numbers and the same count of "%s" and matches, although its texts
  // differ: the wording is not compared.
  const std::string path = messageFile(
      "c.msg", "[en_US]\n1=a\n2=b %s\n3=c\n[de_DE]\n1=A\n2=B\n4=D\n[fr_FR]\n1=A\n2=B %s\n3=C\n");
  const auto run = runTool(VKT_CHECK, {"messages", "--compare", "en_US", path}, dir());
  EXPECT_EQ(run.out, lines({
                         "de_DE: lacks 3 (en_US has them)",
                         "de_DE: has 4 (en_US lacks them)",
                         "de_DE: message 2 has 0 \"%s\", en_US has 1",
                         "fr_FR: matches en_US (3 message(s))",
                     }));
  // One locale that differs is enough for exit code 1, even though fr_FR matches.
  EXPECT_EQ(run.exitCode, 1);

  // A reference locale that the file does not have is an error on standard error, not a list in
  // which every locale differs.
  const auto absent = runTool(VKT_CHECK, {"messages", "--compare", "it_IT", path}, dir());
  EXPECT_EQ(absent.err, "vkt-check: " + path + " has no section [it_IT]\n");
  EXPECT_EQ(absent.exitCode, 1);
}

TEST_F(VktCheckTest, VktMsgRefusesTextThatIsNotUtf8) {
  // The two bytes are u-umlaut and sharp s in Latin-1, which is no valid UTF-8 sequence. Eight
  // bytes make up the first line and four more precede the first bad one, so it is byte 13,
  // counted from 1 over the whole file.
  folder_.writeFile("bad.txt", "[en_US]\n1=gr\xFC\xDF\n");
  const auto run = runTool(VKT_MSG, {"bad.txt", "bad.msg"}, dir());
  EXPECT_EQ(run.err, "vkt-msg: bad.txt: line 2: not UTF-8 (byte 13)\n");
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace vkt::test

namespace vkt::test {
namespace {

// Folders named outside ASCII, named so on the command line: each tool opens and writes the
// files there and gives the path, and the catalog's own text, as UTF-8. U+00FC is in the
// Windows code page of the tests, U+03A9 is not.
const char* const kFolderNames[] = {"Gr\xC3\xBC\xC3\x9F" "e", "\xCE\xA9 mega"};

// Paths are kept as UTF-8 strings throughout and go through u8path and u8string. On Windows a path
// built from a plain std::string is read in the code page, which cannot hold every name used here.
class VktToolsNonAsciiTest : public ::testing::Test {
 protected:
  // The folder's path as UTF-8.
  std::string folderNamed(const std::string& name) const {
    const std::string path = folder_.path().u8string() + "/" + name;
    // create_directory accepts a folder that exists already, so a test may ask for the same name
    // twice, as the catalog test does after its loop.
    std::filesystem::create_directory(std::filesystem::u8path(path));
    return path;
  }
  static std::string write(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line breaks as given, also on Windows. The temporary stream closes at the
    // end of the statement, so the bytes are in the file before a tool opens it.
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
    return path;
  }
  ProcessResult run(const char* tool, const std::vector<std::string>& arguments) const {
    return runTool(tool, arguments, folder_.path().u8string());
  }
  DriverFolder folder_;
};

TEST_F(VktToolsNonAsciiTest, VktCheckReadsTheCatalogAndSpeaksUtf8) {
  for (const char* name : kFolderNames) {
    SCOPED_TRACE(name);
    const std::string folder = folderNamed(name);
    // The literals are split before "e" because a hex escape takes in all hex digits that follow:
    // \x9Fe would be read as one escape.
    const std::string path = write(folder + "/g.catalog.xml",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<DIAGNOSTIC Name=\"g\" Version=\"1\" FileName=\"g.exe\">\n"
                                   "  <TEST Name=\"t\" Description=\"Gr\xC3\xB6\xC3\x9F" "e\" FileName=\"g.exe\"/>\n"
                                   "</DIAGNOSTIC>\n");
    const auto good = run(VKT_CHECK, {"catalog", path});
    EXPECT_EQ(good.out, lines({"Diagnostic: g", "Version:    1", "FileName:   g.exe", "Tests:      1", "", "Test t",
                               "  FileName:    g.exe", "  Description: Gr\xC3\xB6\xC3\x9F" "e", "  Arguments:   0"}));
    EXPECT_EQ(good.err, "");
    EXPECT_EQ(good.exitCode, 0);
  }
  // The library names the file in its message: in its code page, which holds this folder.
  const std::string broken = write(folderNamed(kFolderNames[0]) + "/b.catalog.xml", "<DIAGNOSTIC>\n<TEST>\n</DIAGNOSTIC>\n");
  const auto bad = run(VKT_CHECK, {"catalog", broken});
  EXPECT_EQ(asTheXmlLayerTellsIt(bad.err),
            asTheXmlLayerTellsIt(broken + ":3: error: Document " + broken +
                                 " not parsed successfully: Opening and ending tag mismatch: TEST line 2 and "
                                 "DIAGNOSTIC\n"));
  EXPECT_EQ(bad.exitCode, 1);
}

TEST_F(VktToolsNonAsciiTest, VktMsgWritesTheSameBytesThere) {
  // The length must be given, since the text is full of zero bytes. It is the two-byte mark plus
  // 20 UTF-16 units, low byte first: the euro sign is AC 20. The literal is split before "1"
  // because \01 would be an octal escape.
  const std::string expected("\xFF\xFE[\0d\0e\0_\0D\0E\0]\0\r\0\n\0" "1\0=\0G\0r\0\xFC\0\xDF\0e\0 \0\xAC\x20\r\0\n\0", 42);
  for (const char* name : kFolderNames) {
    SCOPED_TRACE(name);
    const std::string folder = folderNamed(name);
    const std::string source = write(folder + "/m.txt", "[de_DE]\n1=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n");
    const std::string target = folder + "/m.msg";
    // The source ends its lines with LF only; the CR LF pairs in the expected bytes come from
    // --crlf.
    const auto made = run(VKT_MSG, {"--crlf", source, target});
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(made.exitCode, 0);
    std::ifstream written(std::filesystem::u8path(target), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), expected);

    const auto checked = run(VKT_CHECK, {"messages", target});
    EXPECT_EQ(checked.out, lines({"Locales: 1", "  [de_DE] 1 message(s)"}));
    EXPECT_EQ(checked.exitCode, 0);
  }
}

// A section named outside ASCII is found by its name on the command line.
TEST_F(VktToolsNonAsciiTest, CompareFindsALocaleNamedOutsideAscii) {
  // The folder with the name outside the code page is used, so the path and the section name are
  // both put to the test.
  const std::string folder = folderNamed(kFolderNames[1]);
  const std::string source = write(folder + "/l.txt", "[fran\xC3\xA7" "ais]\n1=un\n[en_US]\n1=one\n");
  const std::string target = folder + "/l.msg";
  // An assertion rather than an expectation: without the converted file the comparison below has
  // nothing to read.
  ASSERT_EQ(run(VKT_MSG, {source, target}).exitCode, 0);
  const auto compared = run(VKT_CHECK, {"messages", "--compare", "fran\xC3\xA7" "ais", target});
  // The reference section gets no line of its own, and when all others match the exit code is 0.
  EXPECT_EQ(compared.out, "en_US: matches fran\xC3\xA7" "ais (1 message(s))\n");
  EXPECT_EQ(compared.err, "");
  EXPECT_EQ(compared.exitCode, 0);
}

}  // namespace
}  // namespace vkt::test
