// Writes the files the load benchmarks read:
//
//   vkt_bench_generate catalog TESTS OUT            a catalog of TESTS tests, 10 arguments each
//   vkt_bench_generate messages LOCALES COUNT OUT   a message file, COUNT messages per locale
//   vkt_bench_generate hostile KIND BYTES OUT       a hostile file of about BYTES bytes:
//     attributes       a catalog whose one element has as many attributes as fit
//     blowup           a catalog with a 100,000-byte entity referenced as often as fits
//     empty-sections   a message file of nothing but empty sections, distinct names
//     empty-entries    a message file of one section of empty entries
//
// The texts vary with the numbers so that no parser can profit from repeats it would not
// meet in a real file; their lengths are those of real catalogs and message files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "message_file_bytes.h"

namespace {

using vkt::test::utf16le;

int writeCatalog(long tests, const char* out) {
  std::ofstream file(out, std::ios::binary);
  file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<DIAGNOSTIC Name=\"Storage\" Version=\"3.1.4\" FileName=\"storage.exe\">\n";
  std::string element;
  for (long t = 0; t < tests; ++t) {
    const std::string n = std::to_string(t);
    file << "  <TEST Name=\"Test" << n << "\" Description=\"Surface scan of region " << n
         << "\" FileName=\"test" << n << ".dll\">\n";
    for (int a = 0; a < 10; ++a) {
      const std::string k = std::to_string(a);
      file << "    <ARGUMENT Name=\"Arg" << k << "\" Description=\"Sector count for pass " << k
           << " of test " << n << "\" Type=\"Integer\" Required=\"" << (a % 3 ? "false" : "true")
           << "\" Low=\"0\" High=\"" << 1000 + t % 1000 << "\" Value=\"" << (a + 1) * 64 << "\"/>\n";
    }
    file << "  </TEST>\n";
  }
  file << "</DIAGNOSTIC>\n";
  return file ? 0 : 1;
}

int writeMessages(int locales, long count, const char* out) {
  static const char* const kLocales[] = {"en_US", "de_DE", "fr_FR", "ja_JP", "es_ES",
                                         "it_IT", "pt_BR", "zh_CN", "ko_KR", "nl_NL"};
  std::ofstream file(out, std::ios::binary);
  std::string bytes = "\xFF\xFE";
  for (int l = 0; l < locales; ++l) {
    bytes += utf16le(std::string("[") + kLocales[l % 10] + "]\r\n");
    for (long m = 0; m < count; ++m) {
      const std::string n = std::to_string(m);
      bytes += utf16le(n + "=Step " + n + ": %s\r\n");
      if (bytes.size() > (1 << 20)) {
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.clear();
      }
    }
  }
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file ? 0 : 1;
}

int writeHostile(const std::string& kind, long bytes, const char* out) {
  std::ofstream file(out, std::ios::binary);
  std::string text;
  if (kind == "attributes" || kind == "blowup") {
    const bool blowup = kind == "blowup";
    text = "<?xml version=\"1.0\"?>\n";
    if (blowup) text += "<!DOCTYPE DIAGNOSTIC [<!ENTITY big \"" + std::string(100000, 'x') + "\">]>\n";
    text += "<DIAGNOSTIC Version=\"1\" FileName=\"f\" Name=\"";
    if (blowup) {
      while (static_cast<long>(text.size()) < bytes) text += "&big;";
    } else {
      text += "n\"";
      for (long a = 0; static_cast<long>(text.size()) < bytes; ++a) text += " a" + std::to_string(a) + "=\"\"";
    }
    text += blowup ? "\"/>\n" : "/>\n";
  } else if (kind == "empty-sections" || kind == "empty-entries") {
    const bool sections = kind == "empty-sections";
    text = "\xFF\xFE";
    if (!sections) text += utf16le("[en_US]\r\n");
    for (long n = 0; static_cast<long>(text.size()) < bytes; ++n) {
      text += utf16le(sections ? "[" + std::to_string(n) + "]\r\n" : std::to_string(n) + "=\r\n");
    }
  } else {
    return 2;
  }
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "catalog") == 0) return writeCatalog(std::atol(argv[2]), argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "messages") == 0) {
    return writeMessages(std::atoi(argv[2]), std::atol(argv[3]), argv[4]);
  }
  if (argc == 5 && std::strcmp(argv[1], "hostile") == 0) {
    const int status = writeHostile(argv[2], std::atol(argv[3]), argv[4]);
    if (status != 2) return status;
  }
  std::fprintf(stderr, "usage: vkt_bench_generate catalog TESTS OUT | messages LOCALES COUNT OUT |"
                       " hostile attributes|blowup|empty-sections|empty-entries BYTES OUT\n");
  return 2;
}
