// Test executables are installed in folders with blanks, "#", "%" and letters outside ASCII
// in their names. Whatever the folder, the catalog beside the executable and its relative
// DTD beside the catalog are the files read; a DTD of the same name in the current folder,
// or a sibling folder that the name would become with its escapes decoded, never is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driver_folder.h"
#include "platform/file_reading.h"
#include "platform/text_encoding.h"
#include "platform_traits.h"
#include "xml_layer_traits.h"

namespace vkt::test {
namespace {

namespace fs = std::filesystem;

const std::string kDeclarations =
    "<!ELEMENT DIAGNOSTIC (TEST*)>\n"
    "<!ATTLIST DIAGNOSTIC Name CDATA #REQUIRED Version CDATA #REQUIRED FileName CDATA #REQUIRED>\n"
    "<!ELEMENT TEST EMPTY>\n"
    "<!ATTLIST TEST Name CDATA #REQUIRED Description CDATA #REQUIRED FileName CDATA #REQUIRED>\n";

void write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << file;
}

// A catalog whose version is its own text followed by an entity its relative DTD declares.
void writeCatalogWithDtd(const fs::path& folder, const std::string& own, const std::string& fromDtd) {
  fs::create_directories(folder);
  write(folder / "probe.catalog.xml",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE DIAGNOSTIC SYSTEM \"catalog.dtd\">\n"
        "<DIAGNOSTIC Name=\"n\" Version=\"" + own + "&dtd;\" FileName=\"f\"/>\n");
  write(folder / "catalog.dtd", kDeclarations + "<!ENTITY dtd \"" + fromDtd + "\">\n");
}

TEST(InstallFolders, EveryFolderNameReadsItsOwnCatalogAndDtd) {
  struct Case {
    const char* title;
    std::u16string name;
    bool posixOnly;
  };
  const Case kCases[] = {
      {"blank", u"with space", false},
      {"letter outside ASCII", u"\u00FCml", false},
      {"number sign", u"a#b", false},
      {"question mark", u"q?x", true},
      {"percent escape beside the folder it would decode to", u"p%41", false},
  };
  // wine's msxml3 reads no external DTD, so the entity stays empty there; no decoy either way.
  const std::string expected = std::string("Version: right") + (xmlLayerIsLibxml2() ? "-dtd" : "") + "\n";
  for (const Case& c : kCases) {
    if (c.posixOnly && !kPlatform.fileNamesTakeAnyByte) continue;
    SCOPED_TRACE(c.title);
    DriverFolder folder;
    // Decoys: a DTD in the current folder and a catalog with its DTD in "pA".
    write(folder.path() / "catalog.dtd", kDeclarations + "<!ENTITY dtd \"-decoy\">\n");
    writeCatalogWithDtd(folder.path() / "pA", "decoy", "-decoy");
    const std::string name = platform::encodeWide(c.name);
    writeCatalogWithDtd(folder.path() / platform::pathFromNarrow(name), "right", "-dtd");

    const std::string relative = name + "/probe" + kExecutableSuffix;
    for (const std::string& argv0 : {folder.path().string() + "/" + relative, relative}) {
      SCOPED_TRACE(argv0);
      const auto run = folder.runAs(argv0, {"-version=true"});
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, platformLines(expected)) << run.err;
    }
  }
}

}  // namespace
}  // namespace vkt::test
