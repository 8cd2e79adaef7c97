// Big files load whole, with the memory a load costs bounded by a small multiple of the
// file's size; entity bombs are refused with little memory. The files are generated here,
// and each load runs in a process of its own (vkt_load_probe) so its peak can be measured.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver_folder.h"
#include "message_file_bytes.h"
#include "process.h"

namespace vkt::test {
namespace {

namespace fs = std::filesystem;

struct LoadOutcome {
  std::string summary;  // "locales=N messages=M", "tests=N arguments=M" or "error=TEXT"
  std::uint64_t peakBytes = 0;
};

LoadOutcome probe(const std::string& kind, const std::string& path) {
  const auto run = runProcess(executableDirectory() + "/vkt_load_probe", {"vkt_load_probe", kind, path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  LoadOutcome outcome;
  const auto lineEnd = run.out.find('\n');
  outcome.summary = run.out.substr(0, lineEnd);
  const auto peak = run.out.find("peak_kb=");
  if (peak != std::string::npos) outcome.peakBytes = std::stoull(run.out.substr(peak + 8)) * 1024;
  return outcome;
}

constexpr std::uint64_t kMegabyte = 1 << 20;

TEST(BigFiles, AMessageFileOf100MegabytesLoadsWithinTwiceItsSize) {
  DriverFolder folder;
  const fs::path path = folder.path() / "big.msg";
  constexpr int kEntriesPerLocale = 60000;
  int locales = 0, messages = 0;
  {
    std::ofstream out(path, std::ios::binary);
    out.write("\xFF\xFE", 2);
    for (int n = 0; static_cast<std::uint64_t>(out.tellp()) < 100 * kMegabyte; ++n) {
      if (n % kEntriesPerLocale == 0) {
        out << utf16le("[loc_" + std::to_string(locales++) + "]\r\n");
      } else {
        out << utf16le(std::to_string(n % kEntriesPerLocale) + "=message text number " + std::to_string(n) +
                       ", long enough to look like a real message about %s\r\n");
        ++messages;
      }
    }
  }
  const auto size = fs::file_size(path);
  const auto outcome = probe("messages", (folder.path() / "big.exe").string());
  EXPECT_EQ(outcome.summary, "locales=" + std::to_string(locales) + " messages=" + std::to_string(messages));
  EXPECT_LE(outcome.peakBytes, 2 * size + 32 * kMegabyte) << "file " << size;
  std::printf("message file: %llu bytes, peak %llu bytes\n", static_cast<unsigned long long>(size),
              static_cast<unsigned long long>(outcome.peakBytes));
}

// The XML parser's document model takes about 14 times an attribute-heavy file (measured
// with xmllint --noout); the catalog's own copy of the fields comes on top.
TEST(BigFiles, ACatalogOf50000TestsLoadsWithinTwentyTimesItsSize) {
  DriverFolder folder;
  const fs::path path = folder.path() / "big.catalog.xml";
  constexpr int kTests = 50000;
  {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DIAGNOSTIC Name=\"Big\" Version=\"1.0\" FileName=\"big\">\n";
    for (int t = 0; t < kTests; ++t) {
      out << "  <TEST Name=\"test" << t << "\" Description=\"Test number " << t << " of the big catalog\" FileName=\"big\">\n"
          << "    <ARGUMENT Name=\"-a" << t << "\" Description=\"First argument\" Type=\"Integer\" Required=\"true\" Low=\"0\" High=\""
          << t << "\"/>\n"
          << "    <ARGUMENT Name=\"-b" << t
          << "\" Description=\"Second argument\" Type=\"List\" Required=\"false\" List=\"x,y,z\" Value=\"x\"/>\n"
          << "  </TEST>\n";
    }
    out << "</DIAGNOSTIC>\n";
  }
  const auto size = fs::file_size(path);
  const auto outcome = probe("catalog", path.string());
  EXPECT_EQ(outcome.summary, "tests=50000 arguments=100000");
  EXPECT_LE(outcome.peakBytes, 20 * size) << "file " << size;
  std::printf("catalog: %llu bytes, peak %llu bytes\n", static_cast<unsigned long long>(size),
              static_cast<unsigned long long>(outcome.peakBytes));
}

TEST(BigFiles, EntityBombsAreRefusedWithLittleMemory) {
  DriverFolder folder;
  std::string laughs = "<!ENTITY lol0 \"lol\">";
  for (int level = 1; level < 10; ++level) {
    laughs += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) laughs += "&lol" + std::to_string(level - 1) + ";";
    laughs += "\">";
  }
  std::string references;
  for (int i = 0; i < 20000; ++i) references += "&big;";
  struct Case {
    const char* name;
    std::string doctype;
    std::string nameAttribute;
  };
  const Case kCases[] = {
      {"nested entities", laughs, "&lol9;"},
      {"quadratic blowup", "<!ENTITY big \"" + std::string(100000, 'x') + "\">", references},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder.path() / "bomb.catalog.xml").string();
    folder.writeFile("bomb.catalog.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE DIAGNOSTIC [" + c.doctype +
                                             "]>\n<DIAGNOSTIC Name=\"" + c.nameAttribute +
                                             "\" Version=\"1\" FileName=\"f\"/>\n");
    const auto outcome = probe("catalog", path);
    const std::string head = "error=Document " + path + " not parsed successfully: ";
    EXPECT_EQ(outcome.summary.substr(0, head.size()), head);
    EXPECT_LE(outcome.peakBytes, 64 * kMegabyte);
    std::printf("%s: %s, peak %llu bytes\n", c.name, outcome.summary.c_str(),
                static_cast<unsigned long long>(outcome.peakBytes));
  }
}

}  // namespace
}  // namespace vkt::test
