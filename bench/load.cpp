// The loads that the process-level benchmarks time, one per run:
//
//   vkt_bench_load catalog PROGRAM    DiagnosticCatalog construction: PROGRAM's .catalog.xml
//   vkt_bench_load messages PROGRAM   LocalizationFile construction: PROGRAM's .msg
//   vkt_bench_load decode FILE        the floor for a message file: one block read, then
//                                     every byte pair decoded to a UTF-16 code unit
//   vkt_bench_load nothing            the process alone, whose peak memory is subtracted
//
// With a last argument --either, a load the library refuses ends with status 0 too, its
// reason on standard output: hostile files are timed whether they load or not.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/diagnostic_catalog.h"
#include "localization/localization_file.h"
#include "localization/localization_file_error.h"

namespace {

int decode(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 1;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  std::string bytes(static_cast<size_t>(size), '\0');
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::u16string units(got / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  // The decoded text must count, or the loop could go.
  std::printf("%zu\n", units.size() + (units.empty() ? 0 : units.back()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool either = argc > 1 && std::strcmp(argv[argc - 1], "--either") == 0;
  if (either) --argc;
  const int failed = either ? 0 : 1;
  const std::string what = argc > 1 ? argv[1] : "";
  try {
    if (what == "catalog" && argc == 3) {
      // Construction is what is timed: the catalog is not taken apart again.
      const auto* catalog = new vkt::DiagnosticCatalog(argv[2]);
      std::printf("%zu tests\n", catalog->tests().size());
      std::fflush(stdout);
      std::_Exit(0);
    }
    if (what == "messages" && argc == 3) {
      const auto* file = new vkt::localization::LocalizationFile(argv[2]);
      std::printf("%zu locales\n", file->locales.size());
      std::fflush(stdout);
      std::_Exit(0);
    }
  } catch (const std::exception& failure) {
    std::fprintf(either ? stdout : stderr, "vkt_bench_load: %s\n", failure.what());
    return failed;
  } catch (const vkt::localization::LocalizationFileError& failure) {
    std::fprintf(either ? stdout : stderr, "vkt_bench_load: %s\n", failure.message.c_str());
    return failed;
  } catch (...) {
    std::fprintf(either ? stdout : stderr, "vkt_bench_load: the load failed\n");
    return failed;
  }
  if (what == "decode" && argc == 3) return decode(argv[2]);
  if (what == "nothing") return 0;
  std::fprintf(stderr, "usage: vkt_bench_load catalog|messages PROGRAM [--either] | decode FILE | nothing\n");
  return 2;
}
