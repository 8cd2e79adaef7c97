#include <gtest/gtest.h>

#include "platform/xml_document.h"
#include "scratch_folder.h"
#include "xml_layer_traits.h"

namespace vkt {
namespace {

using platform::XmlDocument;

// What the tools read besides values: every attribute's name, for unknown-attribute reports,
// and where an element or a parse error is, where the parser keeps lines.
TEST(XmlElement, NamesEveryAttributeInDocumentOrder) {
  test::ScratchFolder folder;
  const std::string path = folder.write("c.xml",
                                        "<?xml version=\"1.0\"?>\n"
                                        "<DIAGNOSTIC Name=\"d\" Minimum=\"3\" Version=\"1\">\n"
                                        "  <TEST/>\n"
                                        "</DIAGNOSTIC>\n");
  XmlDocument document;
  ASSERT_TRUE(document.load(path).loaded);
  const auto diagnostics = document.select("//DIAGNOSTIC");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics.item(0).attributeNames(), (std::vector<std::string>{"Name", "Minimum", "Version"}));
  const auto tests = document.select("//DIAGNOSTIC/TEST");
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests.item(0).attributeNames(), std::vector<std::string>{});
  // MSXML's DOM keeps no lines.
  EXPECT_EQ(diagnostics.item(0).line(), test::xmlLayerIsLibxml2() ? 2u : 0u);
  EXPECT_EQ(tests.item(0).line(), test::xmlLayerIsLibxml2() ? 3u : 0u);
}

TEST(XmlElement, AFailedLoadNamesTheLineOfItsFirstError) {
  test::ScratchFolder folder;
  const std::string path = folder.write("c.xml", "<DIAGNOSTIC>\n  <TEST>\n</DIAGNOSTIC>\n");
  XmlDocument document;
  const auto loaded = document.load(path);
  EXPECT_FALSE(loaded.loaded);
  // wine's msxml3 gives no line (0), as it gives no reason; MSXML itself names line 3.
  if (test::xmlLayerIsLibxml2()) {
    EXPECT_EQ(loaded.line, 3u);
  } else {
    EXPECT_TRUE(loaded.line == 0 || loaded.line == 3) << loaded.line;
  }
  const auto absent = document.load(folder.file("absent.xml"));
  EXPECT_FALSE(absent.loaded);
  EXPECT_EQ(absent.line, 0u);  // a file that cannot be read has no line
}

// A streamed read hands over each element once it is whole, children first, with its name
// and its parent's; what the visitor throws leaves the read.
TEST(XmlElement, AStreamedReadVisitsEachElementAtItsEnd) {
  test::ScratchFolder folder;
  const std::string path = folder.write("c.xml",
                                        "<?xml version=\"1.0\"?><!-- c -->\n"
                                        "<DIAGNOSTIC Name=\"d\"><TEST Name=\"t1\"><ARGUMENT Name=\"a\"/>"
                                        "<x:TEST xmlns:x=\"urn:x\"/></TEST>text<TEST Name=\"t2\"/></DIAGNOSTIC>\n");
  XmlDocument document;
  std::vector<std::string> seen;
  const auto visit = [&seen](const platform::XmlElement& element) {
    std::string name;
    element.attribute("Name", name);
    seen.push_back((element.named("TEST") ? "TEST " : element.named("DIAGNOSTIC") ? "DIAGNOSTIC " : "other ") + name +
                   (element.parentNamed("TEST") ? " in TEST" : "") + (element.parentNamed("DIAGNOSTIC") ? " in DIAGNOSTIC" : ""));
    // The element is whole: its children can be selected before it goes.
    if (element.named("TEST") && name == "t1") {
      EXPECT_EQ(element.select("ARGUMENT").size(), 1u);
    }
    return element.named("TEST");
  };
  const auto read = document.stream(path, {}, visit);
  EXPECT_TRUE(read.loaded) << read.reason;
  EXPECT_EQ(seen, (std::vector<std::string>{"other a in TEST", "other  in TEST", "TEST t1 in DIAGNOSTIC",
                                            "TEST t2 in DIAGNOSTIC", "DIAGNOSTIC d"}));

  struct Stop {};
  EXPECT_THROW(document.stream(path, {}, [](const platform::XmlElement&) -> bool { throw Stop{}; }), Stop);
  // The document can be read again afterwards.
  seen.clear();
  EXPECT_TRUE(document.stream(path, {}, visit).loaded);
  EXPECT_EQ(seen.size(), 5u);
}

// Text on both sides of an element the read lets go: the parser then appends text to text it
// stored in its own way (inside the node, shared, or allocated), which must stay whole.
TEST(XmlElement, AStreamedReadKeepsTextAroundTheElementsItLetsGo) {
  struct Case { std::string text; int tests; };
  const std::string kLong(100, 'x');
  const Case kCases[] = {
      {"<DIAGNOSTIC>l<TEST/>m</DIAGNOSTIC>", 1},
      {"<DIAGNOSTIC>l<TEST/>m<TEST/>n<TEST/></DIAGNOSTIC>", 3},
      {"<DIAGNOSTIC>\n  <TEST/>m\n  <TEST/>\n</DIAGNOSTIC>", 2},
      {"<DIAGNOSTIC>" + kLong + "<TEST/>" + kLong + "<TEST/>" + kLong + "</DIAGNOSTIC>", 2},
      {"<DIAGNOSTIC>a&amp;b<TEST/><![CDATA[c]]><TEST/>&#x41;</DIAGNOSTIC>", 2},
      {"<DIAGNOSTIC><TEST>t<TEST/>u</TEST>v<TEST/>w</DIAGNOSTIC>", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    test::ScratchFolder folder;
    const std::string path = folder.write("c.xml", c.text);
    XmlDocument document;
    int tests = 0;
    const auto read = document.stream(path, {}, [&tests](const platform::XmlElement& element) {
      tests += element.named("TEST") ? 1 : 0;
      return true;
    });
    EXPECT_TRUE(read.loaded) << read.reason;
    EXPECT_EQ(tests, c.tests);
  }
  // Cut off after such text: a failed read, nothing more.
  test::ScratchFolder folder;
  XmlDocument document;
  EXPECT_FALSE(document.stream(folder.write("c.xml", "<DIAGNOSTIC>l<TEST/>>"), {}, [](const platform::XmlElement&) {
    return true;
  }).loaded);
}

}  // namespace
}  // namespace vkt
