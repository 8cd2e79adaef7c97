// Catalogs and message files made to hurt: entity bombs, external entities that name a local
// file or a network address, deep nesting, and message files with broken UTF-16. Each ends
// with its ordinary result or the loader's clear error; nothing crashes, hangs, reads the
// network, or lets another file's content out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_folder.h"
#include "local_listener.h"
#include "localization/localization_file.h"
#include "localization/localization_file_error.h"
#include "message_file_bytes.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// Every output that reads the catalog.
const std::vector<std::string> kEveryCatalogOutput = {"-help=true", "-catalog=true", "-dictionary=true",
                                                      "-description=true", "-subtest=t"};
// Compared through observedExitStatus, since a POSIX parent sees only the low eight bits of an
// exit code: 4098 would arrive as 2.
constexpr int kCatalogError = 4098;

// Zero times gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The doctype is whatever follows the root's name: an internal subset in brackets, or SYSTEM with
// a quoted identifier. Both arguments are pasted in as they are, so the caller supplies quotes and
// escapes. The one test is named t to match -subtest=t.
std::string catalogWithDoctype(const std::string& doctype, const std::string& diagnosticAttributes) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE DIAGNOSTIC " + doctype + ">\n<DIAGNOSTIC " + diagnosticAttributes +
         "><TEST Name=\"t\" Description=\"d\" FileName=\"f\"/></DIAGNOSTIC>\n";
}

// Nine levels of ten references each: a thousand million "lol"s if expanded.
std::string laughs() {
  std::string entities = "<!ENTITY lol0 \"lol\">";
  // Level 1 defines lol1 as ten references to lol0, and so on up to lol9, the entity the Name
  // attribute refers to. The last level and that reference must change together. The file itself
  // stays under a kilobyte.
  for (int level = 1; level < 10; ++level) {
    entities += "<!ENTITY lol" + std::to_string(level) + " \"" +
                repeated("&lol" + std::to_string(level - 1) + ";", 10) + "\">";
  }
  return catalogWithDoctype("[" + entities + "]", "Name=\"&lol9;\" Version=\"1\" FileName=\"f\"");
}

// One entity of 100,000 bytes referenced 20,000 times: two thousand million bytes.
std::string quadraticBlowup() {
  // Nothing is nested here, so a limit on entity depth alone would not catch it. The file is only
  // about 200,000 bytes: 100,000 for the entity and 20,000 references of five bytes.
  return catalogWithDoctype("[<!ENTITY big \"" + std::string(100000, 'x') + "\">]",
                            "Name=\"" + repeated("&big;", 20000) + "\" Version=\"1\" FileName=\"f\"");
}

// The DIAGNOSTIC element sits inside depth levels of a foreign element, so it is not the root
// unless depth is zero.
std::string nested(int depth) {
  return repeated("<a>", depth) + "<DIAGNOSTIC Name=\"n\" Version=\"1\" FileName=\"f\"/>" + repeated("</a>", depth);
}

class HostileCatalogTest : public ::testing::Test {
 protected:
  std::string catalogPath() const { return (folder_.path() / "probe.catalog.xml").string(); }

  // One run asks for every output that reads the catalog, so a single result covers them all.
  ProcessResult runWithCatalog(const std::string& content) {
    folder_.writeFile("probe.catalog.xml", content);
    return folder_.run(kEveryCatalogOutput);
  }

  // A refusal means three things together: the catalog error code, nothing at all on standard
  // output, and an error that names the file and goes on to give a reason.
  void expectRefused(const ProcessResult& run) {
    EXPECT_EQ(run.exitCode, observedExitStatus(kCatalogError));
    EXPECT_EQ(run.out, "");
    const std::string head =
        platformLines("Error loading catalog file:\n\tDocument ") + catalogPath() + " not parsed successfully: ";
    EXPECT_EQ(run.err.substr(0, head.size()), head);
    // The error must be longer than its head plus one line end, whose length depends on the
    // platform; otherwise the text stops after the colon.
    EXPECT_GT(run.err.size(), head.size() + platformLines("\n").size()) << "no reason given";
  }

  DriverFolder folder_;
};

TEST_F(HostileCatalogTest, NestedEntitiesAreRefused) { expectRefused(runWithCatalog(laughs())); }

// MSXML would expand the entities when the attribute is read, without a limit; the
// library's look at the bytes refuses the file before either parser sees it.
TEST_F(HostileCatalogTest, AQuadraticBlowupIsRefused) { expectRefused(runWithCatalog(quadraticBlowup())); }

// A default value is copied into every element that lacks the attribute: a megabyte on ten
// thousand elements would be ten gigabytes.
TEST_F(HostileCatalogTest, ALongDefaultOnManyElementsIsRefused) {
  // The file is about 1.5 megabytes: one for the default value and 45 bytes for each of the 10,000
  // elements. It uses no entity, so a check on entities alone would let it through.
  expectRefused(runWithCatalog("<?xml version=\"1.0\"?>\n<!DOCTYPE DIAGNOSTIC [<!ATTLIST TEST Extra CDATA \"" +
                               std::string(1 << 20, 'x') + "\">]>\n<DIAGNOSTIC Name=\"n\" Version=\"1\" FileName=\"f\">" +
                               repeated("<TEST Name=\"t\" Description=\"d\" FileName=\"f\"/>", 10000) +
                               "</DIAGNOSTIC>\n"));
}

TEST_F(HostileCatalogTest, ADirectoryInPlaceOfTheCatalogIsRefused) {
  // The folder is run directly, because runWithCatalog would try to write a file at this path. On
  // POSIX systems opening a directory for reading can succeed and only the read fail, so both
  // steps have to lead to the refusal.
  std::filesystem::create_directory(folder_.path() / "probe.catalog.xml");
  expectRefused(folder_.run(kEveryCatalogOutput));
}

// Both parsers are quadratic in the attributes of one start tag.
TEST_F(HostileCatalogTest, AHundredThousandAttributesAreRefused) {
  std::string tag = "<DIAGNOSTIC Name=\"n\" Version=\"1\" FileName=\"f\"";
  // The names a0 to a99999 all differ, so the tag breaks no XML rule against repeated attributes
  // and only their number can be the reason.
  for (int i = 0; i < 100000; ++i) tag += " a" + std::to_string(i) + "=\"\"";
  const auto run = runWithCatalog("<?xml version=\"1.0\"?>\n" + tag + "/>\n");
  expectRefused(run);
  // The general check accepts any reason; this one makes sure the limit was what refused the file.
  EXPECT_NE(run.err.find("a start tag has more than 256 attributes"), std::string::npos) << run.err;
}

// The second half guards against a limit set too low: 200 levels must still load, and the inner
// DIAGNOSTIC must still be found and printed.
TEST_F(HostileCatalogTest, DeepNestingIsRefusedAndModestNestingLoads) {
  expectRefused(runWithCatalog(nested(100000)));
  const auto run = runWithCatalog(nested(200));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("<DIAGNOSTIC Name=\"n\" Version=\"1\" FileName=\"f\">"), std::string::npos);
}

// An external entity may name any file the test can read; none of it may reach the output.
TEST_F(HostileCatalogTest, ALocalFileNamedByAnEntityStaysUnread) {
  // Taken from the clock, so the text is new in each run and cannot turn up in the output by
  // chance.
  const std::string secret = "secret-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  // Placed beside the catalog, since a relative system identifier is resolved against the document
  // that holds it.
  folder_.writeFile("secret.txt", secret);
  struct Case {
    const char* name;
    std::string content;
  };
  // The cases cover each place an external identifier can act from: an attribute value, element
  // content, the internal subset and the DTD itself.
  const Case kCases[] = {
      {"general entity", catalogWithDoctype("[<!ENTITY s SYSTEM \"secret.txt\">]",
                                            "Name=\"&s;\" Version=\"1\" FileName=\"f\"")},
      {"file URL", catalogWithDoctype("[<!ENTITY p SYSTEM \"file:///etc/passwd\"><!ENTITY s SYSTEM \"secret.txt\">]",
                                      "Name=\"&p;\" Version=\"&s;\" FileName=\"f\"")},
      {"entity in content", "<?xml version=\"1.0\"?>\n<!DOCTYPE DIAGNOSTIC [<!ENTITY s SYSTEM \"secret.txt\">]>\n"
                            "<DIAGNOSTIC Name=\"n\" Version=\"1\" FileName=\"f\">&s;</DIAGNOSTIC>\n"},
      {"parameter entity", catalogWithDoctype("[<!ENTITY % s SYSTEM \"secret.txt\"> %s;]",
                                              "Name=\"n\" Version=\"1\" FileName=\"f\"")},
      {"as the external DTD", catalogWithDoctype("SYSTEM \"secret.txt\"", "Name=\"n\" Version=\"1\" FileName=\"f\"")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto run = runWithCatalog(c.content);
    // Either outcome is accepted. XML forbids a reference to an external entity in an attribute
    // value, so some cases may well be refused, while others may load with the entity left out.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == observedExitStatus(kCatalogError)) << run.exitCode;
    // Standard error is searched as well, because a parser's message could quote the text it
    // stopped at.
    for (const std::string* stream : {&run.out, &run.err}) {
      EXPECT_EQ(stream->find(secret), std::string::npos) << *stream;
      // The passwd file of a POSIX system normally has an entry that starts this way, which would
      // betray the file URL case.
      EXPECT_EQ(stream->find("root:"), std::string::npos) << *stream;
    }
  }
}

TEST_F(HostileCatalogTest, ANetworkAddressIsNeverContacted) {
  // Opened before the cases are built, because its port goes into their addresses. One listener
  // serves all the cases.
  LocalListener listener;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port());
  struct Case {
    const char* name;
    std::string content;
  };
  const Case kCases[] = {
      {"external DTD", catalogWithDoctype("SYSTEM \"" + url + "/catalog.dtd\"", "Name=\"n\" Version=\"1\" FileName=\"f\"")},
      {"general entity", catalogWithDoctype("[<!ENTITY n SYSTEM \"" + url + "/name\">]",
                                            "Name=\"&n;\" Version=\"1\" FileName=\"f\"")},
      {"parameter entity", catalogWithDoctype("[<!ENTITY % n SYSTEM \"" + url + "/more.dtd\"> %n;]",
                                              "Name=\"n\" Version=\"1\" FileName=\"f\"")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto run = runWithCatalog(c.content);
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == observedExitStatus(kCatalogError)) << run.exitCode;
    // Asked after the run has returned, when an attempt made by the probe would already be waiting
    // in the backlog.
    EXPECT_FALSE(listener.connectionArrived());
  }
}

TEST(HostileMessageFile, BrokenUtf16GivesItsLineOrAClearError) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string file;
    int exitCode;
    std::string out;  // after the start-up; the probe logs the debug string, then ends
  };
  // A lone surrogate becomes one question mark and its neighbours stay: a, D800, z gives "a?z". A
  // last byte that makes no whole code unit is dropped. The NUL case needs the s suffix on both
  // literals, or they would end at the NUL. The unclosed name is the only case that must fail.
  const Case kCases[] = {
      {"lone high surrogate", messageFileBytes(u"[en_US]\n1=a\xD800z\n"), 0, "LogMessage Subtests a?z \"\" \"\"\nEndOfTest\n"},
      {"lone low surrogate at the end", messageFileBytes(u"[en_US]\n1=a\xDC00"), 0, "LogMessage Subtests a? \"\" \"\"\nEndOfTest\n"},
      {"NUL code unit", messageFileBytes(u"[en_US]\n1=a\0z\n"s), 0, "LogMessage Subtests a\0z \"\" \"\"\nEndOfTest\n"s},
      {"odd byte count", messageFileBytes(u"[en_US]\n1=az") + "z", 0, "LogMessage Subtests az \"\" \"\"\nEndOfTest\n"},
      {"a locale name of a million units, never closed", messageFileBytes(u"[" + std::u16string(1 << 20, u'x')), 4100, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DriverFolder folder;
    folder.writeFile("probe.msg", c.file);
    // A copy, so that adding an option leaves the shared parameters as they are for the other
    // tests.
    auto arguments = kTestParameters;
    arguments.push_back("-debug=true");
    const auto run = folder.run(arguments, {"debug", "end\t0"});
    EXPECT_EQ(run.exitCode, observedExitStatus(c.exitCode)) << run.err;
    EXPECT_EQ(run.out, platformLines(c.out));
    if (c.exitCode != 0) {
      EXPECT_NE(run.err.find("LocaleName has an invalid format: <" + folder.programPath().substr(
                                 0, folder.programPath().size() - std::string(kExecutableSuffix).size()) + ".msg:1>"),
                std::string::npos)
          << run.err.substr(0, 300);
    }
  }
}

TEST(HostileMessageFile, ADirectoryInPlaceOfTheMessageFileIsRefused) {
  DriverFolder folder;
  std::filesystem::create_directory(folder.path() / "probe.msg");
  auto arguments = kTestParameters;
  arguments.push_back("-debug=true");
  const auto run = folder.run(arguments, {"debug", "end\t0"});
  EXPECT_EQ(run.exitCode, observedExitStatus(4100)) << run.err;
  EXPECT_EQ(run.out, "");
  // A directory has to count as a file that cannot be opened, not as one that fails while being
  // read.
  EXPECT_NE(run.err.find("Could not open messages file: <"), std::string::npos) << run.err;
}

TEST(HostileMessageFile, ALocaleNameOfAMillionUnitsIsALocaleLikeAnyOther) {
  const std::string name(1 << 20, 'x');
  const std::string path = "huge.msg";
  // The same length of name as in the unclosed case above, but with its bracket closed, so length
  // alone is no reason to refuse. The letters are ASCII, so widening them one by one is exact.
  const auto file = localization::LocalizationFile::fromBytes(
      messageFileBytes(u"[" + std::u16string(name.begin(), name.end()) + u"]\n7=seven\n[en_US]\n7=en\n"), path);
  EXPECT_TRUE(file.supportsLocale(name));
  // One unit shorter but otherwise alike, so a comparison that ignored the length would wrongly
  // match.
  EXPECT_FALSE(file.supportsLocale(name.substr(1)));
  // Both sections define message 7, so this also shows that the long name does not fall back to
  // en_US.
  EXPECT_EQ(file.getMessage(name, 7, ""), u"seven");
}

TEST(HostileMessageFile, NulCodeUnitsInNamesAndTextsAreKept) {
  using namespace std::string_literals;
  const auto file = localization::LocalizationFile::fromBytes(messageFileBytes(u"[en\0US]\n1=a\0\0b\n"s), "nul.msg");
  EXPECT_TRUE(file.supportsLocale("en\0US"s));
  // This is the part before the NUL; a match would mean the name had been cut like a C string.
  EXPECT_FALSE(file.supportsLocale("en"));
  EXPECT_EQ(file.getMessage("en\0US"s, 1, ""), u"a\0\0b"s);
}

}  // namespace
}  // namespace vkt::test
