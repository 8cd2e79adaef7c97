/*
 * Exercises the catalog records in memory, without loading a document, and the rule that turns a
 * program path into a catalog path. addTest and addArgument append a record and return a reference
 * to it, which the cases fill in afterwards; tests() and arguments() then show the records in the
 * order they were added. findTest and testNames are checked against names set this way.
 */
#include <gtest/gtest.h>

#include "catalog/diagnostic_catalog.h"

namespace vkt {
namespace {

// Appends one test per name, in the order given, and sets nothing but the name. Calls add to what
// the catalog holds already.
void addTests(DiagnosticCatalog& catalog, std::initializer_list<const char*> names) {
  for (const char* name : names) catalog.addTest().name = name;
}

TEST(DiagnosticCatalog, NewCatalogIsEmpty) {
  const DiagnosticCatalog catalog;
  EXPECT_EQ(catalog.name, "");
  EXPECT_EQ(catalog.version, "");
  EXPECT_EQ(catalog.fileName, "");
  EXPECT_TRUE(catalog.tests().empty());
  // With no tests there is no match even for the empty name; once a test has an empty name, the
  // same call finds it.
  EXPECT_EQ(catalog.findTest(""), nullptr);
  EXPECT_EQ(catalog.testNames(), "");
}

// The number of blanks is one less than the number of names, so "a", "" and "b" give two in a row.
// The result cannot be split again with certainty: "x y" and "z" read like three names.
TEST(DiagnosticCatalog, TestNamesAreJoinedBySingleBlanks) {
  struct Case { std::initializer_list<const char*> names; const char* joined; };
  const Case kCases[] = {
      {{"a"}, "a"},
      {{"a", "b"}, "a b"},
      {{"a", "", "b"}, "a  b"},  // an empty name still takes its place
      {{"x y", "z"}, "x y z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.joined);
    DiagnosticCatalog catalog;
    addTests(catalog, c.names);
    EXPECT_EQ(catalog.testNames(), c.joined);
  }
}

TEST(DiagnosticCatalog, FindTestMatchesTheWholeNameExactly) {
  DiagnosticCatalog catalog;
  addTests(catalog, {"memory", "Disk", "", "memory"});
  // Fifth in the list, after the four above; with its blank at the end it must match neither
  // "disk" nor "Disk ".
  catalog.addTest().name = "disk ";
  EXPECT_EQ(catalog.findTest("memory"), catalog.tests()[0].get());  // the first of two
  EXPECT_EQ(catalog.findTest("Disk"), catalog.tests()[1].get());
  EXPECT_EQ(catalog.findTest(""), catalog.tests()[2].get());
  EXPECT_EQ(catalog.findTest("disk ")->name, "disk ");
  // Each is a near miss of a name in the list: other letter case, one letter short, or a blank too
  // many at either end.
  for (const char* other : {"disk", "DISK", "Disk ", "memor", "memory ", " memory"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(catalog.findTest(other), nullptr);
  }
}

TEST(DiagnosticCatalog, RecordsKeepTheirAddressWhileOthersAreAppended) {
  DiagnosticCatalog catalog;
  DiagnosticTest& first = catalog.addTest();
  TestArgument& firstArgument = first.addArgument();
  // A hundred more records make a growing vector move its elements. If the records lay in it
  // directly, the two references taken above would dangle.
  for (int i = 0; i < 100; ++i) {
    catalog.addTest();
    first.addArgument();
  }
  first.name = "filled afterwards";
  firstArgument.name = "n";
  EXPECT_EQ(catalog.tests()[0].get(), &first);
  EXPECT_EQ(catalog.tests()[0]->name, "filled afterwards");
  EXPECT_EQ(first.arguments()[0].get(), &firstArgument);
  EXPECT_EQ(first.arguments()[0]->name, "n");
  EXPECT_EQ(first.arguments().size(), 101u);
}

// clear also empties the catalog's own three fields, so nothing from the first filling shows up in
// the second.
TEST(DiagnosticCatalog, ClearEmptiesEverythingAndTheCatalogCanBeFilledAgain) {
  DiagnosticCatalog catalog;
  catalog.name = "n";
  catalog.version = "1,2,3,4";
  catalog.fileName = "f.exe";
  catalog.addTest().addArgument().name = "a";
  catalog.clear();
  EXPECT_EQ(catalog.name, "");
  EXPECT_EQ(catalog.version, "");
  EXPECT_EQ(catalog.fileName, "");
  EXPECT_TRUE(catalog.tests().empty());
  catalog.addTest().name = "again";
  EXPECT_EQ(catalog.testNames(), "again");
}

TEST(DiagnosticCatalog, NewArgumentHasEveryFieldEmpty) {
  DiagnosticTest test;
  const TestArgument& argument = test.addArgument();
  // Fourteen fields, listed by hand: a field added to TestArgument is checked only once it is
  // added here.
  for (const std::string* field :
       {&argument.name, &argument.description, &argument.type, &argument.required, &argument.value,
        &argument.equalTo, &argument.differentThan, &argument.greaterThan, &argument.equalToOrLessThan,
        &argument.lessThan, &argument.equalToOrGreaterThan, &argument.list, &argument.low, &argument.high}) {
    EXPECT_EQ(*field, "");
  }
}

// Only a dot after the last separator starts an extension, and both "/" and "\" separate.
// "probe.tar.exe" loses just ".exe", "probe." loses its bare dot, and an empty path yields the
// suffix alone.
TEST(CatalogPath, IsTheProgramPathLessItsExtension) {
  struct Case { const char* programPath; const char* catalogPath; };
  const Case kCases[] = {
      {"probe.exe", "probe.catalog.xml"},
      {"probe", "probe.catalog.xml"},
      {"tools\\probe.exe", "tools\\probe.catalog.xml"},
      {"tools/probe.exe", "tools/probe.catalog.xml"},
      {"probe.tar.exe", "probe.tar.catalog.xml"},
      {"dir.old\\probe", "dir.old\\probe.catalog.xml"},  // a dot before the last separator is kept
      {"dir.old/probe", "dir.old/probe.catalog.xml"},
      {"probe.", "probe.catalog.xml"},
      {".\\probe", ".\\probe.catalog.xml"},
      {"C:\\a b\\probe.exe", "C:\\a b\\probe.catalog.xml"},
      {"", ".catalog.xml"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.programPath);
    EXPECT_EQ(catalogPathFor(c.programPath), c.catalogPath);
  }
}

}  // namespace
}  // namespace vkt
