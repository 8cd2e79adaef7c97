/*
 * Checks, character for character, the text that the catalog's writers append to a string: usage,
 * argument constraints, version, description, XML and dictionary. A test builds its input in
 * memory, hands written() a lambda that calls one writer, and compares the complete result with a
 * literal, so a changed blank, tab or line order fails. Tables of cases put the row at fault into
 * the failure message through SCOPED_TRACE. No file is read, and each test builds its own objects,
 * so the tests can run in any order.
 */
#include <gtest/gtest.h>


#include "catalog/catalog_writers.h"
#include "usage_text.h"

namespace vkt {
namespace {

// An argument with the given name, type, description and required text, nothing else set.
TestArgument& addArgument(DiagnosticTest& test, const char* name, const char* type, const char* description,
                          const char* required) {
  // The argument lives in the test. The returned reference lets a caller set more fields on it, as
  // the XML test does with value and high.
  TestArgument& argument = test.addArgument();
  argument.name = name;
  argument.type = type;
  argument.description = description;
  argument.required = required;
  return argument;
}

// No two fields get the same text, so a writer that swapped two of them would change the output.
// The blank in "1,2, 3" shows that a list is copied as it stands. The signature must stay as it
// is, because the Describe table stores this function as a plain function pointer.
void setEveryOptionalField(TestArgument& argument) {
  argument.value = "5";
  argument.equalTo = "e";
  argument.differentThan = "d";
  argument.greaterThan = "g";
  argument.equalToOrLessThan = "ele";
  argument.lessThan = "l";
  argument.equalToOrGreaterThan = "ege";
  argument.list = "1,2, 3";
  argument.low = "1";
  argument.high = "9";
}

// Starts the writer on an empty string, so the comparison covers everything it appended, from the
// first character to the last line end.
template <typename Write>
std::string written(Write write) {
  std::string out;
  write(out);
  return out;
}

// Names are joined by one blank with none at the end. std::nullopt means that no subtest was asked
// for, so nothing follows the usage text.
TEST(Usage, ListsTheOptionsAndTheTestNames) {
  DiagnosticCatalog catalog;
  catalog.addTest().name = "a";
  catalog.addTest().name = "b";
  EXPECT_EQ(written([&](std::string& out) { writeUsage(out, catalog, "t.exe", std::nullopt); }),
            test::usageText("t.exe", "a b"));
  const DiagnosticCatalog empty;
  EXPECT_EQ(written([&](std::string& out) { writeUsage(out, empty, "t.exe", std::nullopt); }),
            test::usageText("t.exe", ""));
}

TEST(Usage, EndsWithTheArgumentsOfTheSubtestOrItsNotFoundLine) {
  DiagnosticCatalog catalog;
  DiagnosticTest& test = catalog.addTest();
  test.name = "a";
  addArgument(test, "n", "int", "Count", "true");
  addArgument(test, "m", "string", "Mode", "false");
  catalog.addTest().name = "bare";
  struct Case { const char* subtest; const char* tail; };
  // The tail is what comes after the usage text. For "a" it holds both arguments in the order they
  // were added. The lookup is exact, so "A" does not find "a".
  const Case kCases[] = {
      {"a", "n=<int>   Count\n     * Required: true\nm=<string>   Mode\n     * Required: false\n"},
      {"bare", ""},  // a test without arguments adds nothing
      {"x", "x not found\n"},
      {"A", "A not found\n"},
      {"", " not found\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.subtest);
    // The std::string makes the optional hold a value even for "". An empty name is therefore
    // looked up and reported as " not found", unlike std::nullopt, which adds no line.
    EXPECT_EQ(written([&](std::string& out) { writeUsage(out, catalog, "t.exe", std::string(c.subtest)); }),
              test::usageText("t.exe", "a bare") + c.tail);
  }
}

// The order of the lines is the writer's own and differs from the order in which
// setEveryOptionalField assigns the fields: "different than" comes second there but after the
// range here.
TEST(Describe, WritesOneLinePerGivenConstraintInAFixedOrder) {
  struct Case {
    const char* title;
    // Changes one fresh argument n, int, Count, true before it is described. Lambdas without
    // captures convert to this pointer type, so a row's lambda must not capture anything.
    void (*set)(TestArgument&);
    const char* lines;
  };
  // Lines with "-" are constraints and appear only for fields that are set; the range needs both
  // low and high. The Required line appears even when its text is empty. Low 9 with high 1 still
  // prints "between 9 and 1", since the bounds are not compared.
  const Case kCases[] = {
      {"nothing optional", [](TestArgument&) {},
       "n=<int>   Count\n"
       "     * Required: true\n"},
      {"every field, in table order", setEveryOptionalField,
       "n=<int>   Count\n"
       "     - Value must be equal to e\n"
       "     - Value must be greater than g\n"
       "     - Value must be equal to or greater than ege\n"
       "     - Value must be less than l\n"
       "     - Value must be equal to or less than ele\n"
       "     - Value must be between 1 and 9\n"
       "     - Value must be different than d\n"
       "     - Value must be one of the following: 1,2, 3\n"
       "     * Default value: 5\n"
       "     * Required: true\n"},
      {"low alone gives no range", [](TestArgument& a) { a.low = "1"; },
       "n=<int>   Count\n"
       "     * Required: true\n"},
      {"high alone gives no range", [](TestArgument& a) { a.high = "9"; },
       "n=<int>   Count\n"
       "     * Required: true\n"},
      {"empty required keeps its line", [](TestArgument& a) { a.required.clear(); },
       "n=<int>   Count\n"
       "     * Required: \n"},
      {"empty name, type and description", [](TestArgument& a) { a.name.clear(), a.type.clear(), a.description.clear(); },
       "=<>   \n"
       "     * Required: true\n"},
      {"values are not interpreted", [](TestArgument& a) { a.low = "9", a.high = "1", a.value = "<\"&>"; },
       "n=<int>   Count\n"
       "     - Value must be between 9 and 1\n"
       "     * Default value: <\"&>\n"
       "     * Required: true\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    DiagnosticTest test;
    c.set(addArgument(test, "n", "int", "Count", "true"));
    EXPECT_EQ(written([&](std::string& out) { test.arguments()[0]->describe(out); }), c.lines);
  }
}

TEST(Version, SplitsAtEveryComma) {
  struct Case { const char* version; std::vector<std::string> pieces; };
  // Only one empty piece is dropped, the one after the last comma: ",," has three empty pieces and
  // gives two, "," has two and gives one. The empty string gives no piece at all.
  const Case kCases[] = {
      {"", {}},
      {"2", {"2"}},
      {"2,5,3,7", {"2", "5", "3", "7"}},
      {"2,5,3,7,", {"2", "5", "3", "7"}},  // an empty last piece does not count
      {"2,,3,7", {"2", "", "3", "7"}},
      {",5,3,7", {"", "5", "3", "7"}},
      {",", {""}},
      {",,", {"", ""}},
      {"2, 5, 3, 7", {"2", " 5", " 3", " 7"}},  // nothing trimmed
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(splitVersion(c.version), c.pieces);
  }
}

TEST(Version, FourPiecesGiveThreeLinesAnythingElseOne) {
  struct Case { const char* version; const char* lines; };
  // The four-piece form puts its own blank after "2,", so a piece " 5" that brings one along
  // prints with two. "2,5,3,7," counts as four pieces because the empty last one is dropped, while
  // three or five pieces print the text unchanged.
  const Case kCases[] = {
      {"2,5,3,7", "Version: 2, 5\n   (vkt: 3)\n   (ms : 7)\n"},
      {"2, 5, 3, 7", "Version: 2,  5\n   (vkt:  3)\n   (ms :  7)\n"},
      {"2,5,3,7,", "Version: 2, 5\n   (vkt: 3)\n   (ms : 7)\n"},
      {"2,,3,7", "Version: 2, \n   (vkt: 3)\n   (ms : 7)\n"},
      {"1.0", "Version: 1.0\n"},
      {"2,5,3", "Version: 2,5,3\n"},
      {"2,5,3,7,9", "Version: 2,5,3,7,9\n"},
      {"", "Version: \n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(written([&](std::string& out) { writeVersion(out, c.version); }), c.lines);
  }
}

TEST(Description, IsTheTestsDescriptionAloneOrANotFoundLine) {
  DiagnosticCatalog catalog;
  DiagnosticTest& test = catalog.addTest();
  test.name = "a";
  test.description = "Checks \"a\" & more";
  // The argument is here to show that it leaves no trace in the description. The not-found line
  // ends with a period, unlike the one in the usage text.
  addArgument(test, "n", "int", "Count", "true");
  EXPECT_EQ(written([&](std::string& out) { writeDescription(out, catalog, "a"); }), "Checks \"a\" & more\n");
  EXPECT_EQ(written([&](std::string& out) { writeDescription(out, catalog, "x"); }), "x not found.\n");
  EXPECT_EQ(written([&](std::string& out) { writeDescription(out, catalog, ""); }), " not found.\n");
}

TEST(CatalogXml, CatalogWithoutTestsIsTwoLines) {
  DiagnosticCatalog catalog;
  catalog.name = "Probe";
  catalog.version = "1,0,0,1";
  catalog.fileName = "probe.exe";
  EXPECT_EQ(written([&](std::string& out) { catalog.writeXml(out); }),
            "<DIAGNOSTIC Name=\"Probe\" Version=\"1,0,0,1\" FileName=\"probe.exe\">\n</DIAGNOSTIC>\n");
}

// Optional attributes are written only when they are not empty, between Type and Required.
// Required and Description are written even when empty, because the loader rejects an ARGUMENT
// without them. A test without arguments still gets a separate closing tag.
TEST(CatalogXml, ElementsAndAttributesInTheirFixedOrder) {
  DiagnosticCatalog catalog;
  catalog.name = "Probe";
  catalog.version = "1";
  catalog.fileName = "probe.exe";
  DiagnosticTest& test = catalog.addTest();
  test.name = "t";
  test.fileName = "t.dll";
  test.description = "T";
  addArgument(test, "plain", "int", "P", "true");
  setEveryOptionalField(addArgument(test, "all", "int", "A", "false"));
  // High without low is written to the XML, although describe prints no range for it.
  TestArgument& some = addArgument(test, "some", "string", "", "");
  some.value = "v";
  some.high = "h";
  DiagnosticTest& bare = catalog.addTest();
  bare.name = "bare";
  EXPECT_EQ(written([&](std::string& out) { catalog.writeXml(out); }),
            "<DIAGNOSTIC Name=\"Probe\" Version=\"1\" FileName=\"probe.exe\">\n"
            "\t<TEST Name=\"t\" FileName=\"t.dll\" Description=\"T\" >\n"
            "\t\t<ARGUMENT Name=\"plain\" Type=\"int\" Required=\"true\" Description=\"P\" />\n"
            "\t\t<ARGUMENT Name=\"all\" Type=\"int\" Value=\"5\" EqualTo=\"e\" DifferentThan=\"d\""
            " GreaterThan=\"g\" EqualToOrLessThan=\"ele\" LessThan=\"l\" EqualToOrGreaterThan=\"ege\""
            " List=\"1,2, 3\" Low=\"1\" High=\"9\" Required=\"false\" Description=\"A\" />\n"
            "\t\t<ARGUMENT Name=\"some\" Type=\"string\" Value=\"v\" High=\"h\" Required=\"\" Description=\"\" />\n"
            "</TEST>\n"
            "\t<TEST Name=\"bare\" FileName=\"\" Description=\"\" >\n"
            "</TEST>\n"
            "</DIAGNOSTIC>\n");
}

// The output is well-formed XML: markup and line-structure characters in a value become
// references; everything else, non-ASCII bytes included, stays as it is.
TEST(CatalogXml, ValuesAreEscapedForXml) {
  struct Case { const char* field; const char* written; };
  // A parser turns a raw line break or tab in an attribute value into a blank, so these must be
  // written as references to survive a reload. A field that already holds "&amp;" is taken as
  // literal text, and its ampersand is escaped again.
  const Case kCases[] = {
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it's"},
      {"one\ntwo", "one&#10;two"},
      {"a\tb\rc", "a&#9;b&#13;c"},
      {"&amp;", "&amp;amp;"},
      {"\xC3\xA9t\xC3\xA9 \xE9", "\xC3\xA9t\xC3\xA9 \xE9"},
      {"plain text, 1/2", "plain text, 1/2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    DiagnosticCatalog catalog;
    catalog.name = c.field;
    DiagnosticTest& test = catalog.addTest();
    test.description = c.field;
    // The same text goes into the catalog, the test and the argument, so escaping is checked at
    // all three levels in one comparison.
    addArgument(test, "n", "t", c.field, "r").list = c.field;
    const std::string w = c.written;
    EXPECT_EQ(written([&](std::string& out) { catalog.writeXml(out); }),
              "<DIAGNOSTIC Name=\"" + w + "\" Version=\"\" FileName=\"\">\n"
              "\t<TEST Name=\"\" FileName=\"\" Description=\"" + w + "\" >\n"
              "\t\t<ARGUMENT Name=\"n\" Type=\"t\" List=\"" + w + "\" Required=\"r\" Description=\"" + w +
              "\" />\n</TEST>\n</DIAGNOSTIC>\n");
  }
}

// The name "Probe" does not show up: the Name entry reads TBC whatever the catalog is called.
TEST(Dictionary, CatalogWithoutTestsIsFiveLines) {
  DiagnosticCatalog catalog;
  catalog.name = "Probe";
  EXPECT_EQ(written([&](std::string& out) { catalog.writeDictionary(out); }),
            "[en_US]\nName = TBC\nDescription = TBC\n\n\n");
}

// An argument's key is the test name, a slash and the argument name. A slash inside a name is not
// escaped, so "b/c" reads like one more level, and an empty test name leaves a key that starts
// with a slash. Every block ends with an empty line, and each test adds one more after its
// arguments.
TEST(Dictionary, KeysArePathsOfNames) {
  DiagnosticCatalog catalog;
  DiagnosticTest& t = catalog.addTest();
  t.name = "t";
  t.description = "Test T";
  addArgument(t, "a", "int", "Arg A", "true");
  addArgument(t, "b/c", "int", "", "true");
  DiagnosticTest& bare = catalog.addTest();
  bare.name = "bare";
  bare.description = "Says \"<&>\"";
  DiagnosticTest& unnamed = catalog.addTest();
  addArgument(unnamed, "x", "int", "X", "true");
  EXPECT_EQ(written([&](std::string& out) { catalog.writeDictionary(out); }),
            "[en_US]\nName = TBC\nDescription = TBC\n\n\n"
            "t/Name = TBC\nt/Description = Test T\n\n"
            "t/a/Name = TBC\nt/a/Description = Arg A\n\n"
            "t/b/c/Name = TBC\nt/b/c/Description = \n\n"
            "\n"
            "bare/Name = TBC\nbare/Description = Says \"<&>\"\n\n"  // not XML: nothing escaped
            "\n"
            "/Name = TBC\n/Description = \n\n"
            "/x/Name = TBC\n/x/Description = X\n\n"
            "\n");
}

}  // namespace
}  // namespace vkt
