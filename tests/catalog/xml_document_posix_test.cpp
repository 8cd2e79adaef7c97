/*
 * Pins down how loading a catalog behaves on top of libxml2: how far entities may expand, which
 * files besides the document are opened, how a DTD's rules and defaults apply, and what state of
 * the parser is put back. Most cases write a document into a ScratchFolder, hand its path to
 * loadFailure and compare the whole result with notParsed; a result that begins with "(loaded"
 * means that the load succeeded. Reasons are compared word for word, so other wording, from the
 * library or from libxml2, fails here.
 */
#include <arpa/inet.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "catalog_load_failure.h"
#include "scratch_folder.h"
#include "stderr_capture.h"

namespace vkt {
namespace {

using test::loadFailure;
using test::ScratchFolder;

// The content of the file that no document may pull in. It is unlikely to turn up by chance, so
// finding it in a message shows that the file was read.
const char* const kSecret = "SECRET-MARKER-7f3a";

// With an empty reason this is just the fixed head of the message, which serves as a prefix where
// the reason itself is not compared.
std::string notParsed(const std::string& path, const std::string& reason) {
  return "Document " + path + " not parsed successfully: " + reason;
}

TEST(XmlDocumentPosix, EntityExpansionBombsAreRefused) {
  // Each level refers ten times to the one below. l0 has 3 characters, l5 has 300000 and l6 has
  // 3000000, so l6 is the first to pass the limit of 1048576 and the one the reason names. l9
  // would come to three thousand million.
  std::string laughs = "<!DOCTYPE DIAGNOSTIC [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><DIAGNOSTIC Name=\"&l9;\" Version=\"v\" FileName=\"f\"/>";
  // This entity stays below the limit for a single one, so only the sum can stop the document: 168
  // references of 100000 characters already pass 16777216, and there are 20000 of them.
  const std::string big(100000, 'x');
  std::string quadratic = "<!DOCTYPE DIAGNOSTIC [<!ENTITY b \"" + big + "\">]><DIAGNOSTIC Name=\"";
  for (int i = 0; i < 20000; ++i) quadratic += "&b;";
  quadratic += "\" Version=\"v\" FileName=\"f\"/>";
  struct Case { const char* title; std::string document; const char* reason; };
  const Case kCases[] = {
      // The library's own look at the bytes refuses both before libxml2 expands anything.
      {"exponential", laughs, "entity \"l6\" expands to more than 1048576 characters"},
      {"quadratic", quadratic, "entity references and attribute defaults expand to more than 16777216 characters in all"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    const std::string path = folder.write("c.xml", c.document);
    EXPECT_EQ(loadFailure(path), notParsed(path, c.reason));
  }
}

// No file other than the document and its own DTD is read, so no other file's content can
// reach a field, however the entity is declared or used.
TEST(XmlDocumentPosix, ExternalEntitiesAreNotRead) {
  // The reference stands in Name, so an entity that was read would put its content into a field of
  // the catalog.
  const std::string diagnostic = "<DIAGNOSTIC Name=\"&x;\" Version=\"v\" FileName=\"f\"/>";
  // Either the parser's own refusal, or the library's for the entity it was asked to read.
  struct Case { const char* title; std::string document; std::string evilDtd; const char* refused; const char* parserReason = nullptr; };
  // A row with refused expects the message that gives the full path of that file; a null there
  // selects parserReason. The first row needs the parser's own reason because XML forbids
  // references to external entities in attribute values. In the last row evil.dtd is read, being
  // the document's own DTD, but the file that it names in turn is not.
  const Case kCases[] = {
      {"general entity in an attribute",
       "<!DOCTYPE DIAGNOSTIC [<!ENTITY x SYSTEM \"secret.txt\">]>" + diagnostic, "", nullptr,
       "Attribute references external entity 'x'"},
      {"general entity in content",
       "<!DOCTYPE DIAGNOSTIC [<!ENTITY x SYSTEM \"secret.txt\">]>"
       "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\">&x;</DIAGNOSTIC>", "", "secret.txt"},
      {"parameter entity in the internal subset",
       "<!DOCTYPE DIAGNOSTIC [<!ENTITY % p SYSTEM \"secret.txt\"> %p;]>"
       "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\"/>", "", "secret.txt"},
      {"parameter entity pulled in by the external DTD",
       "<!DOCTYPE DIAGNOSTIC SYSTEM \"evil.dtd\">" + diagnostic,
       "<!ENTITY % p SYSTEM \"secret.txt\"><!ENTITY % q \"<!ENTITY x '%p;'>\">%q;", "secret.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    folder.write("secret.txt", kSecret);
    if (!c.evilDtd.empty()) folder.write("evil.dtd", c.evilDtd);
    const std::string path = folder.write("c.xml", c.document);
    const std::string message = loadFailure(path);
    // This check and the next tell which rule broke, content getting through or the document
    // loading at all; the comparison after them settles the exact text.
    EXPECT_EQ(message.find(kSecret), std::string::npos) << message;
    EXPECT_EQ(message.find("(loaded"), std::string::npos) << message;
    EXPECT_EQ(message, notParsed(path, c.refused ? "external entity \"" + folder.file(c.refused) + "\" is not read"
                                                 : std::string(c.parserReason)));
  }
}

TEST(XmlDocumentPosix, TheDocumentsOwnExternalDtdIsReadAndValidatedAgainst) {
  ScratchFolder folder;
  // The document names its DTD by a relative path, which is resolved against the document's own
  // folder, so the two have to lie side by side.
  folder.copyFixture("catalog.dtd", "catalog.dtd");
  DiagnosticCatalog catalog;
  catalog.loadFromXMLFile(folder.copyFixture("external-dtd.catalog.xml", "probe.catalog.xml"));
  EXPECT_EQ(catalog.name, "Example probe");  // an entity of the external DTD

  // Well-formed, but it uses an ARGUMENT that the DTD does not declare. That ARGUMENT also lacks
  // its required attributes, and it is the validation error that gets reported.
  const std::string invalid = folder.write(
      "invalid.xml",
      "<!DOCTYPE DIAGNOSTIC SYSTEM \"catalog.dtd\"><DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\">"
      "<TEST Name=\"t\" Description=\"\" FileName=\"\"><ARGUMENT/></TEST></DIAGNOSTIC>");
  EXPECT_EQ(loadFailure(invalid),
            notParsed(invalid, "No declaration for element ARGUMENT"));
}

// Defaults are read from their declarations, internal or external, never copied into each
// element: a long default on many elements loads in the memory of the file.
TEST(XmlDocumentPosix, DtdDefaultsAreReadFromTheirDeclarations) {
  ScratchFolder folder;
  folder.write("catalog.dtd",
               "<!ELEMENT DIAGNOSTIC (TEST*)><!ELEMENT TEST (ARGUMENT*)><!ELEMENT ARGUMENT EMPTY>"
               "<!ATTLIST DIAGNOSTIC Name CDATA #REQUIRED Version CDATA \"external\" FileName CDATA #REQUIRED>"
               "<!ATTLIST TEST Name CDATA #REQUIRED Description CDATA #REQUIRED FileName CDATA #REQUIRED>"
               "<!ATTLIST ARGUMENT Name CDATA #REQUIRED Description CDATA #REQUIRED Type CDATA #REQUIRED"
               " Required CDATA \"false\" Low CDATA #IMPLIED High CDATA \"9\">");
  // DIAGNOSTIC leaves out Version, and the first ARGUMENT leaves out Required, Low and High, so
  // these can come only from the declarations. The second ARGUMENT gives Required and High itself,
  // and its own values must win over the defaults.
  const std::string path = folder.write(
      "c.xml",
      "<!DOCTYPE DIAGNOSTIC SYSTEM \"catalog.dtd\" [<!ATTLIST ARGUMENT High CDATA \"internal\">]>"
      "<DIAGNOSTIC Name=\"n\" FileName=\"f\"><TEST Name=\"t\" Description=\"d\" FileName=\"f\">"
      "<ARGUMENT Name=\"a\" Description=\"x\" Type=\"Integer\"/>"
      "<ARGUMENT Name=\"b\" Description=\"x\" Type=\"Integer\" Required=\"true\" High=\"3\"/>"
      "</TEST></DIAGNOSTIC>");
  DiagnosticCatalog catalog;
  catalog.loadFromXMLFile(path);
  // Version is required in a catalog, yet its absence from the element is no failure, because a
  // default from the DTD counts as present.
  EXPECT_EQ(catalog.version, "external");
  ASSERT_EQ(catalog.tests().size(), 1u);
  const auto& arguments = catalog.tests()[0]->arguments();
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0]->required, "false");
  EXPECT_EQ(arguments[0]->high, "internal");  // the internal subset's declaration comes first
  // #IMPLIED declares the attribute without a default, so it stays empty like any absent optional
  // one.
  EXPECT_EQ(arguments[0]->low, "");
  EXPECT_EQ(arguments[1]->required, "true");
  EXPECT_EQ(arguments[1]->high, "3");
}

// Each TEST's nodes are freed once it is read, but not where the DTD gives IDs or
// references: the document's tables of them point into the elements, and duplicates and
// references are checked against them (the last at the end of the document).
TEST(XmlDocumentPosix, IdsOfReadTestsStillCount) {
  // Name is an ID here, which must be unique within the document, and After is an IDREF, which
  // must match some ID. Both rules need the names of tests that have already been read.
  const std::string dtd =
      "<!DOCTYPE DIAGNOSTIC [<!ELEMENT DIAGNOSTIC (TEST*)><!ELEMENT TEST EMPTY>"
      "<!ATTLIST DIAGNOSTIC Name CDATA #REQUIRED Version CDATA #REQUIRED FileName CDATA #REQUIRED>"
      "<!ATTLIST TEST Name ID #REQUIRED Description CDATA #REQUIRED FileName CDATA #REQUIRED"
      " After IDREF #IMPLIED>]>";
  const std::string diagnostic = "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\">";
  const std::string first = "<TEST Name=\"t1\" Description=\"d\" FileName=\"f\"/>";
  struct Case { const char* title; std::string document; const char* reason; };
  const Case kCases[] = {
      {"a reference to an earlier test", dtd + diagnostic + first +
           "<TEST Name=\"t2\" Description=\"d\" FileName=\"f\" After=\"t1\"/></DIAGNOSTIC>", nullptr},
      {"a name given twice", dtd + diagnostic + first + first + "</DIAGNOSTIC>", "ID t1 already defined"},
      {"a reference to no test, in a catalog of references only",
       "<!DOCTYPE DIAGNOSTIC [<!ELEMENT DIAGNOSTIC (TEST*)><!ELEMENT TEST EMPTY>"
       "<!ATTLIST DIAGNOSTIC Name CDATA #REQUIRED Version CDATA #REQUIRED FileName CDATA #REQUIRED>"
       "<!ATTLIST TEST Name CDATA #REQUIRED Description CDATA #REQUIRED FileName CDATA #REQUIRED"
       " After IDREF #IMPLIED>]>" + diagnostic +
           "<TEST Name=\"t1\" Description=\"d\" FileName=\"f\" After=\"t9\"/></DIAGNOSTIC>",
       "IDREF attribute After references an unknown ID \"t9\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    const std::string path = folder.write("c.xml", c.document);
    // Without a reason the document must load, and the text then holds the catalog's name and
    // version, "n" and "v".
    EXPECT_EQ(loadFailure(path), c.reason ? notParsed(path, c.reason) : "(loaded: n v)");
  }
}

TEST(XmlDocumentPosix, NothingIsFetchedOverTheNetwork) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  // The zeroed port lets the system choose a free one at bind. getsockname reads it back further
  // down, and only then can the URL be formed.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening has to start before the load: the system then completes a connection by itself and
  // keeps it waiting, so an attempt leaves a trace although nothing here accepts it.
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  ScratchFolder folder;
  const std::string path = folder.write(
      "c.xml", "<!DOCTYPE DIAGNOSTIC SYSTEM \"" + url + "/catalog.dtd\">"
               "<DIAGNOSTIC Name=\"n\" Version=\"v\" FileName=\"f\"/>");
  // Only the head is compared. The load has to fail for want of its DTD, but the wording of the
  // reason is left open.
  EXPECT_EQ(loadFailure(path).substr(0, notParsed(path, "").size()), notParsed(path, ""));
  // A timeout of zero makes poll answer at once with the number of ready sockets; 0 means that no
  // connection is waiting. This has to follow the load and come before the listener is closed.
  pollfd pending{listener, POLLIN, 0};
  EXPECT_EQ(poll(&pending, 1, 0), 0) << "the parser connected to " << url;
  close(listener);
}

// Stands in for an error handler of the host program: it counts the reports, taking the context as
// the int that was registered along with it.
void recordError(void* context, xmlErrorPtr) { ++*static_cast<int*>(context); }

// libxml2 would write its own reports on standard error; the library keeps them as reason
// texts, and gives the thread's error handler and the entity loader back afterwards.
TEST(XmlDocumentPosix, ParserReportsNeverReachStandardErrorAndHandlersAreRestored) {
  ScratchFolder folder;
  // Five ways to fail: invalid against the DTD, malformed, a DTD that does not exist, an external
  // entity, and no file at all. Each can make the parser report through a different route, and
  // none may leak.
  const std::string documents[] = {
      folder.copyFixture("invalid-dtd.catalog.xml", "invalid.xml"),
      folder.write("malformed.xml", "<DIAGNOSTIC"),
      folder.write("missing-dtd.xml", "<!DOCTYPE DIAGNOSTIC SYSTEM \"nowhere.dtd\"><DIAGNOSTIC/>"),
      folder.write("entity.xml", "<!DOCTYPE DIAGNOSTIC [<!ENTITY x SYSTEM \"nowhere.txt\">]><DIAGNOSTIC>&x;</DIAGNOSTIC>"),
      folder.file("absent.xml"),
  };
  int hostErrors = 0;
  // The host's handler is in place before the first load, so the checks below can tell a handler
  // that was given back from one that was merely cleared.
  xmlSetStructuredErrorFunc(&hostErrors, recordError);
  const xmlExternalEntityLoader hostLoader = xmlGetExternalEntityLoader();

  test::StderrCapture stderrCapture;
  // rfind from position 0 can match only at the start, so this asks whether the message begins
  // with "Document ", that is, whether each load failed as not parsed.
  for (const std::string& document : documents) EXPECT_EQ(loadFailure(document).rfind("Document ", 0), 0u);
  EXPECT_EQ(stderrCapture.finish(), "");
  EXPECT_EQ(hostErrors, 0) << "the host's handler saw the catalog's errors";
  EXPECT_EQ(xmlStructuredError, recordError);
  // The context is compared as well as the function: recordError with any other pointer would
  // count into the wrong memory.
  EXPECT_EQ(xmlStructuredErrorContext, &hostErrors);
  EXPECT_EQ(xmlGetExternalEntityLoader(), hostLoader);
  // hostErrors is a local variable, so the handler has to be taken out before the test returns; a
  // later libxml2 error would otherwise write through a dangling pointer.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

}  // namespace
}  // namespace vkt
