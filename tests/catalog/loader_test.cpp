/*
 * Checks how a DiagnosticCatalog is filled from an XML file: which elements and attributes are
 * read, which documents are refused and with what message, and how entities, encodings and
 * document type declarations are treated. Tests write a document or copy a fixture into a
 * ScratchFolder, then either load it and compare the fields or take the message from loadFailure.
 * Expectations that depend on the XML parser in use are guarded by the xmlLayer functions. The
 * last test joins writer and loader by reading back what writeXml produced.
 */
#include <gtest/gtest.h>


#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "catalog_load_failure.h"
#include "platform/text_encoding.h"
#include "scratch_folder.h"
#include "xml_layer_traits.h"

namespace vkt {
namespace {

using test::loadFailure;
using test::ScratchFolder;

// Checks a "not parsed successfully" message; the reason is compared where libxml2 words it.
void expectNotParsed(const std::string& message, const std::string& path, const std::string& libxml2Reason) {
  // The prefix is asserted, not just expected: on a mismatch the helper returns here, so the later
  // substr(head.size()) cannot be asked to start past the end of a shorter message and throw.
  // ASSERT_EQ also requires that this function return void.
  const std::string head = "Document " + path + " not parsed successfully: ";
  ASSERT_EQ(message.substr(0, head.size()), head) << message;
  EXPECT_GT(message.size(), head.size()) << "the reason is not empty";
  if (test::xmlLayerIsLibxml2()) {
    EXPECT_EQ(message.substr(head.size()), libxml2Reason);
  }
}

// Supplies the three attributes that DIAGNOSTIC must have, so a test can vary the content alone.
// The body is inserted as raw markup, and an empty body gives a valid catalog without tests.
std::string catalogWith(const std::string& body) {
  return "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\">" + body + "</DIAGNOSTIC>";
}

// Only the opening tag, so that a case can put children after it; each user must add "</TEST>"
// itself. As plain pointers, this and kArgument need a std::string on one side of a "+".
const char* const kTest = "<TEST Name=\"t\" Description=\"d\" FileName=\"t.dll\">";
// A complete element with the four required attributes and no optional one.
const char* const kArgument = "<ARGUMENT Name=\"a\" Description=\"ad\" Type=\"int\" Required=\"true\"/>";

TEST(CatalogLoading, ReadsEveryFieldInDocumentOrder) {
  ScratchFolder folder;
  DiagnosticCatalog catalog;
  catalog.loadFromXMLFile(folder.copyFixture("full.catalog.xml", "probe.catalog.xml"));
  EXPECT_EQ(catalog.name, "Probe diagnostic");
  EXPECT_EQ(catalog.version, "2,5,3,7");
  EXPECT_EQ(catalog.fileName, "probe.exe");
  // The size is asserted because the lines below index into the tests; going on with fewer would
  // read outside the vector.
  ASSERT_EQ(catalog.tests().size(), 3u);
  EXPECT_EQ(catalog.testNames(), "memory disk memory");  // duplicates kept

  const DiagnosticTest& memory = *catalog.tests()[0];
  EXPECT_EQ(memory.description, "Counts memory");
  EXPECT_EQ(memory.fileName, "memory.dll");
  ASSERT_EQ(memory.arguments().size(), 2u);
  const TestArgument& passes = *memory.arguments()[0];
  // The pairs refer to the fields in the catalog and do not copy them, so the table is only valid
  // while the catalog lives and is not loaded again.
  const std::pair<const std::string&, const char*> kFields[] = {
      {passes.name, "passes"}, {passes.description, "Passes"},
      {passes.type, "int"}, {passes.required, "true"},
      {passes.value, "2"}, {passes.equalTo, "4"},
      {passes.differentThan, "3"}, {passes.greaterThan, "0"},
      {passes.equalToOrLessThan, "9"}, {passes.lessThan, "10"},
      {passes.equalToOrGreaterThan, "1"}, {passes.list, "1,2,4"},
      {passes.low, "1"}, {passes.high, "9"},
  };
  for (const auto& [field, expected] : kFields) EXPECT_EQ(field, expected);
  const TestArgument& mode = *memory.arguments()[1];
  EXPECT_EQ(mode.name, "mode");
  EXPECT_EQ(mode.description, "");
  EXPECT_EQ(mode.required, "");
  EXPECT_EQ(mode.value, "");  // present but empty: the same as absent

  EXPECT_EQ(catalog.tests()[1]->name, "disk");
  EXPECT_TRUE(catalog.tests()[1]->arguments().empty());
  EXPECT_EQ(catalog.tests()[2]->description, "Second memory test");
  // Low without high loads as it is; the loader does not ask for a complete range.
  EXPECT_EQ(catalog.tests()[2]->arguments()[0]->low, "512");
  EXPECT_EQ(catalog.tests()[2]->arguments()[0]->high, "");
  // Two tests are named "memory". Comparing addresses, not names, proves that findTest returns the
  // first of them, and that it is the catalog's own object.
  EXPECT_EQ(catalog.findTest("memory"), catalog.tests()[0].get());
}

// DIAGNOSTIC may lie at any depth, but a TEST counts only as its direct child and an ARGUMENT only
// as a direct child of a TEST. Elements elsewhere, or spelled in another letter case, are skipped
// without an error.
TEST(CatalogLoading, ReadsOnlyTheElementsWhereTheyBelong) {
  // The arguments number is that of the first test. In rows without tests it is not compared.
  struct Case { const char* title; std::string document; const char* testNames; size_t arguments; };
  const Case kCases[] = {
      {"no tests", catalogWith(""), "", 0},
      {"a test without arguments", catalogWith(kTest + std::string("</TEST>")), "t", 0},
      {"DIAGNOSTIC below the root", "<root><group>" + catalogWith(kTest + std::string(kArgument) + "</TEST>") +
                                        "</group></root>", "t", 1},
      {"TEST nested deeper is not read",
       catalogWith("<group><TEST Name=\"deep\" Description=\"\" FileName=\"\"/></group>"), "", 0},
      {"TEST outside DIAGNOSTIC is not read",
       "<root>" + catalogWith("") + "<TEST Name=\"outside\" Description=\"\" FileName=\"\"/></root>", "", 0},
      {"ARGUMENT below DIAGNOSTIC is not read", catalogWith(kArgument), "", 0},
      {"ARGUMENT nested in a TEST's child is not read",
       catalogWith(kTest + std::string("<group>") + kArgument + "</group></TEST>"), "t", 0},
      {"other letter case is another element",
       catalogWith("<test Name=\"lower\" Description=\"\" FileName=\"\"/>" + std::string(kTest) +
                   "<argument Name=\"a\" Description=\"\" Type=\"\" Required=\"\"/></TEST>"), "t", 0},
      {"comments, text and processing instructions are ignored",
       "<?xml version=\"1.0\"?><!-- c --><?pi x?>" + catalogWith("text" + std::string(kTest) + "<!-- c -->" +
                                                                  kArgument + "more</TEST>"), "t", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    DiagnosticCatalog catalog;
    catalog.loadFromXMLFile(folder.write("c.xml", c.document));
    EXPECT_EQ(catalog.name, "n");
    EXPECT_EQ(catalog.testNames(), c.testNames);
    // Several rows expect no tests, and for them tests()[0] would not exist.
    if (!catalog.tests().empty()) {
      EXPECT_EQ(catalog.tests()[0]->arguments().size(), c.arguments);
    }
  }
}

TEST(CatalogLoading, NeedsExactlyOneDiagnosticElement) {
  // None, two side by side, and one inside another are all refused with the same message. The
  // lower-case element in the second row does not count, so that document has none.
  const std::string kCases[] = {
      "<root/>",
      "<root><diagnostic Name=\"n\" Version=\"v\" FileName=\"f\"/></root>",
      "<root>" + catalogWith("") + catalogWith("") + "</root>",
      "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\"><x>" + catalogWith("") + "</x></DIAGNOSTIC>",
  };
  for (const std::string& document : kCases) {
    SCOPED_TRACE(document);
    ScratchFolder folder;
    const std::string path = folder.write("c.xml", document);
    EXPECT_EQ(loadFailure(path), path + " must have one and only one DIAGNOSTIC element.");
  }
}

TEST(CatalogLoading, MissingRequiredAttributeNamesTheFileTheElementAndTheAttribute) {
  struct Case { std::string document; const char* element; const char* attribute; };
  // Each row lacks one attribute of one element. A name in the wrong letter case, such as
  // "Filename", counts as lacking. Attributes that are present but empty satisfy the check, which
  // is why the ARGUMENT rows can use empty values and still be reported only for the one left out.
  const Case kCases[] = {
      {"<DIAGNOSTIC Version=\"v\" FileName=\"f\"/>", "DIAGNOSTIC", "Name"},
      {"<DIAGNOSTIC name=\"n\" Version=\"v\" FileName=\"f\"/>", "DIAGNOSTIC", "Name"},  // letter case counts
      {"<DIAGNOSTIC Name=\"n\" FileName=\"f\"/>", "DIAGNOSTIC", "Version"},
      {"<DIAGNOSTIC Name=\"n\" Version=\"v\"/>", "DIAGNOSTIC", "FileName"},
      {catalogWith("<TEST Description=\"d\" FileName=\"f\"/>"), "TEST", "Name"},
      {catalogWith("<TEST Name=\"t\" FileName=\"f\"/>"), "TEST", "Description"},
      {catalogWith("<TEST Name=\"t\" Description=\"d\" Filename=\"f\"/>"), "TEST", "FileName"},
      {catalogWith(kTest + std::string("<ARGUMENT Description=\"\" Type=\"\" Required=\"\"/></TEST>")),
       "ARGUMENT", "Name"},
      {catalogWith(kTest + std::string("<ARGUMENT Name=\"a\" Type=\"\" Required=\"\"/></TEST>")),
       "ARGUMENT", "Description"},
      {catalogWith(kTest + std::string("<ARGUMENT Name=\"a\" Description=\"\" Required=\"\"/></TEST>")),
       "ARGUMENT", "Type"},
      {catalogWith(kTest + std::string("<ARGUMENT Name=\"a\" Description=\"\" Type=\"\"/></TEST>")),
       "ARGUMENT", "Required"},
      {catalogWith(kTest + std::string(kArgument) + "</TEST><TEST Name=\"u\" FileName=\"\"/>"), "TEST",
       "Description"},  // the second test
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.document);
    ScratchFolder folder;
    const std::string path = folder.write("probe.catalog.xml", c.document);
    EXPECT_EQ(loadFailure(path),
              path + ": " + c.element + " element lacks required attribute " + c.attribute);
  }
}

// The catalog is read as its document streams, yet what a load reports does not depend on
// where in the file each problem lies: a document that does not load first, then the count
// of DIAGNOSTIC elements, then DIAGNOSTIC's attributes, then the first TEST in file order.
TEST(CatalogLoading, ProblemsAreReportedInTheOrderOfTheChecksWhereverTheyLie) {
  // Lacks Description. It stands in every row, so the first three rows show which larger problem
  // is reported in its place.
  const std::string lacking = "<TEST Name=\"t\" FileName=\"f\"/>";
  ScratchFolder folder;
  // Only names the path, which the expected messages need before any document exists. All rows
  // share the folder, and each write replaces the file of the row before.
  const std::string path = folder.file("probe.catalog.xml");
  struct Case { const char* title; std::string document; std::string failure; };
  // In the last row the first TEST lacks Description and the second lacks Name. The message names
  // Description, which shows that position in the file decides and not which attribute is missing.
  const Case kCases[] = {
      {"an incomplete TEST before the end of a malformed document",
       "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\">" + lacking, ""},
      {"an incomplete TEST in one of two DIAGNOSTIC elements",
       "<root>" + catalogWith(lacking) + catalogWith("") + "</root>",
       path + " must have one and only one DIAGNOSTIC element."},
      {"an incomplete TEST inside an incomplete DIAGNOSTIC",
       "<DIAGNOSTIC Name=\"n\" FileName=\"f\">" + lacking + "</DIAGNOSTIC>",
       path + ": DIAGNOSTIC element lacks required attribute Version"},
      {"two incomplete TEST elements", catalogWith(lacking + "<TEST Description=\"d\" FileName=\"f\"/>"),
       path + ": TEST element lacks required attribute Description"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    folder.write("probe.catalog.xml", c.document);
    // An empty failure text marks the malformed document, whose reason is worded by the parser and
    // so needs the looser check.
    if (c.failure.empty()) {
      expectNotParsed(loadFailure(path), path, "Premature end of data in tag DIAGNOSTIC line 1");
    } else {
      EXPECT_EQ(loadFailure(path), c.failure);
    }
  }
}

// A misspelled optional attribute raises no error, unlike a required one: "value" and "LOW" are
// passed over and leave their fields empty, while "High" is read.
TEST(CatalogLoading, OptionalAttributeInAnotherLetterCaseIsAbsent) {
  ScratchFolder folder;
  DiagnosticCatalog catalog;
  catalog.loadFromXMLFile(folder.write(
      "c.xml", catalogWith(kTest + std::string("<ARGUMENT Name=\"a\" Description=\"\" Type=\"\" Required=\"\""
                                               " value=\"1\" LOW=\"2\" High=\"3\"/></TEST>"))));
  const TestArgument& argument = *catalog.tests()[0]->arguments()[0];
  EXPECT_EQ(argument.value, "");
  EXPECT_EQ(argument.low, "");
  EXPECT_EQ(argument.high, "3");
}

TEST(CatalogLoading, UnreadableOrMalformedDocumentIsNotParsed) {
  struct Case { const char* title; const char* bytes; const char* libxml2Reason; };
  // Null bytes stand for a file that is never created, and "" for one that exists with no content;
  // the two give different reasons.
  const Case kCases[] = {
      {"missing file", nullptr, "the file cannot be read: No such file or directory"},
      {"empty file", "", "Document is empty"},
      {"unclosed element", "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\">",
       "Premature end of data in tag DIAGNOSTIC line 1"},
      {"mismatched tags", "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\"></TEST>",
       "Opening and ending tag mismatch: DIAGNOSTIC line 1 and TEST"},
      {"undefined entity", "<DIAGNOSTIC Name=\"&nope;\" Version=\"v\" FileName=\"f\"/>",
       "Entity 'nope' not defined"},
      {"two root elements", "<a/><b/>", "Extra content at the end of the document"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    // file() names a path without creating anything, while write() creates the file, so this
    // choice is what makes the first row a missing file.
    const std::string path = c.bytes ? folder.write("probe.catalog.xml", c.bytes) : folder.file("probe.catalog.xml");
    expectNotParsed(loadFailure(path), path, c.libxml2Reason);
  }
}

TEST(CatalogLoading, ReferencesInValuesArriveResolved) {
  ScratchFolder folder;
  DiagnosticCatalog catalog;
  // Covers the five entities built into XML and both forms of character reference: decimal 233 is
  // U+00E9 and hexadecimal 3A9 is U+03A9.
  catalog.loadFromXMLFile(folder.write(
      "c.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<DIAGNOSTIC Name=\"Example &amp; Co\" Version=\"&lt;1&gt; &quot;q&quot; &apos;a&apos;\" FileName=\"&#233;&#x3A9;\"/>"));
  EXPECT_EQ(catalog.name, "Example & Co");
  EXPECT_EQ(catalog.version, "<1> \"q\" 'a'");
  // The expected text goes through encodeWide because narrow text depends on the platform's
  // encoding; a fixed byte string would hold on some systems only.
  EXPECT_EQ(catalog.fileName, platform::encodeWide(u"\u00E9\u03A9"));
  // Entities declared in the document's DTD: see ValidDocumentTypeDeclarationLoads.
}

TEST(CatalogLoading, DecodesTheDeclaredEncodingIntoNarrowText) {
  struct Case { const char* title; std::string bytes; };
  // The bytes C3 A9 are U+00E9 and CE A9 are U+03A9 in UTF-8.
  const std::string body = "<DIAGNOSTIC Name=\"\xC3\xA9t\xC3\xA9\" Version=\"\xCE\xA9\" FileName=\"f\"/>";
  // All rows describe the same two values. ISO-8859-1 holds U+00E9 as the single byte E9 but has
  // no U+03A9, so that row writes it as the reference 937, which is 3A9 in hexadecimal.
  const Case kCases[] = {
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body},
      {"UTF-8 by default", body},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                     "<DIAGNOSTIC Name=\"\xE9t\xE9\" Version=\"&#937;\" FileName=\"f\"/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    DiagnosticCatalog catalog;
    catalog.loadFromXMLFile(folder.write("c.xml", c.bytes));
    EXPECT_EQ(catalog.name, platform::encodeWide(u"\u00E9t\u00E9"));
    EXPECT_EQ(catalog.version, platform::encodeWide(u"\u03A9"));  // "?" outside the ANSI code page
  }
}

// Has no guard for the parser in use: a document that fits its own declarations must load whether
// or not they are checked.
TEST(CatalogLoading, ValidDocumentTypeDeclarationLoads) {
  ScratchFolder folder;
  DiagnosticCatalog catalog;
  catalog.loadFromXMLFile(folder.copyFixture("valid-dtd.catalog.xml", "probe.catalog.xml"));
  EXPECT_EQ(catalog.name, "Example & Sons probe");
  EXPECT_EQ(catalog.testNames(), "t");
  EXPECT_EQ(catalog.tests()[0]->arguments()[0]->name, "n");
}

TEST(CatalogLoading, DocumentInvalidAgainstItsOwnDtdIsNotParsedWhereTheParserValidates) {
  ScratchFolder folder;
  const std::string path = folder.copyFixture("invalid-dtd.catalog.xml", "probe.catalog.xml");
  // Without validation the document is merely well-formed XML and loads. loadFailure then returns
  // a summary in parentheses instead of a message, and the comparison proves that the load
  // succeeded.
  if (!test::xmlLayerValidatesAgainstDtd()) {
    EXPECT_EQ(loadFailure(path), "(loaded: probe 1)");
    return;
  }
  expectNotParsed(loadFailure(path), path, "No declaration for element UNDECLARED");
}

// The first document leaves three tests behind. If loading appended instead of replacing, their
// names would still stand beside "t".
TEST(CatalogLoading, LoadingReplacesWhatTheCatalogHeld) {
  ScratchFolder folder;
  DiagnosticCatalog catalog;
  catalog.loadFromXMLFile(folder.copyFixture("full.catalog.xml", "full.xml"));
  catalog.loadFromXMLFile(folder.write("small.xml", catalogWith(kTest + std::string("</TEST>"))));
  EXPECT_EQ(catalog.name, "n");
  EXPECT_EQ(catalog.testNames(), "t");
}

TEST(CatalogLoading, ConstructionFromTheProgramPathReadsTheFileBesideIt) {
  ScratchFolder folder;
  folder.copyFixture("full.catalog.xml", "probe.catalog.xml");
  // The extension is replaced, not extended: probe.exe leads to probe.catalog.xml. A path without
  // one, like "other" below, just gets the ending added.
  const DiagnosticCatalog catalog(folder.file("probe.exe"));
  EXPECT_EQ(catalog.name, "Probe diagnostic");
  const std::string missing = folder.file("other.catalog.xml");
  // The constructor reports a failed load by throwing. ADD_FAILURE is reached only if it does not,
  // and without it the test would pass when nothing was thrown.
  try {
    const DiagnosticCatalog none(folder.file("other"));
    ADD_FAILURE() << "loaded a missing catalog";
  } catch (const DiagnosticCatalogParseError& failure) {
    expectNotParsed(failure.what(), missing, "the file cannot be read: No such file or directory");
  }
}

// What -catalog prints reads back as the same values, whatever characters they hold.
TEST(CatalogLoading, WrittenXmlReadsBackUnchanged) {
  // Each value would be changed or break the document if it were written or read carelessly. A raw
  // line break would come back as a blank, "&amp; stays" would lose its "amp;" if its ampersand
  // were not escaped, and the outer blanks would vanish if values were trimmed.
  const std::string kValues[] = {"a & b", "<tag>", "say \"hi\"", "one\ntwo", "tab\there", "cr\rhere",
                                 "&amp; stays", "it's", "  blanks  "};
  DiagnosticCatalog written;
  written.name = "a & b";
  written.version = "1,\"2\",<3>,4";
  written.fileName = "one\ntwo";
  // One test with one argument per value, in the order of kValues, so the value's index is also
  // the test's index after reading back.
  for (const std::string& value : kValues) {
    DiagnosticTest& test = written.addTest();
    test.name = value;
    test.description = value;
    test.fileName = value;
    TestArgument& argument = test.addArgument();
    argument.name = argument.description = argument.type = argument.required = value;
    // The argument's value field is left unset on purpose; the check at the end needs it absent
    // from the XML.
    argument.list = argument.low = argument.high = value;
  }
  std::string xml;
  written.writeXml(xml);

  ScratchFolder folder;
  DiagnosticCatalog read;
  // Loads into a second catalog, so nothing from the written one can hide a value that was lost.
  read.loadFromXMLFile(folder.write("c.xml", xml));
  EXPECT_EQ(read.name, written.name);
  EXPECT_EQ(read.version, written.version);
  EXPECT_EQ(read.fileName, written.fileName);
  ASSERT_EQ(read.tests().size(), written.tests().size());
  // Relies on the loader keeping document order. The sizes were asserted equal just before, so
  // both this index and the one into kValues stay in range.
  for (size_t i = 0; i < read.tests().size(); ++i) {
    SCOPED_TRACE(kValues[i]);
    const DiagnosticTest& test = *read.tests()[i];
    EXPECT_EQ(test.name, kValues[i]);
    EXPECT_EQ(test.description, kValues[i]);
    EXPECT_EQ(test.fileName, kValues[i]);
    ASSERT_EQ(test.arguments().size(), 1u);
    const TestArgument& argument = *test.arguments()[0];
    for (const std::string* field : {&argument.name, &argument.description, &argument.type, &argument.required,
                                     &argument.list, &argument.low, &argument.high}) {
      EXPECT_EQ(*field, kValues[i]);
    }
    // A field that was empty is left out by the writer and comes back empty, so absent and empty
    // stay the same through a round trip.
    EXPECT_EQ(argument.value, "");
  }
}

}  // namespace
}  // namespace vkt
